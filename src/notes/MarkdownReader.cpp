#include "notes/MarkdownReader.h"

#include "notes/editor/InlineContent.h"
#include "notes/editor/PasteMapper.h"

#include <QRegularExpression>
#include <array>
#include <cmark.h>
#include <memory>

namespace kavro {

namespace {

// cmark resolves `\~` and `\=` into plain text, after which nothing tells an escaped delimiter from a
// real one. They are swapped for two noncharacters before parsing and back afterwards: in text they
// stand for the bare character, in literal text (code, HTML) for the two characters as written.
constexpr QChar kEscapedTilde(0xFDD0);
constexpr QChar kEscapedEquals(0xFDD1);

QString protectEscapes(const QString& markdown)
{
    QString out;
    out.reserve(markdown.size());
    for (int i = 0; i < markdown.size(); ++i) {
        const QChar c = markdown[i];
        if (c == '\\' && i + 1 < markdown.size()) {
            const QChar next = markdown[++i];
            if (next == '~') {
                out += kEscapedTilde;
            } else if (next == '=') {
                out += kEscapedEquals;
            } else {
                out += c;
                out += next; // an escaped backslash must not escape what follows it
            }
            continue;
        }
        out += c;
    }
    return out;
}

QString restoreLiteral(QString text)
{
    text.replace(kEscapedTilde, QStringLiteral("\\~"));
    text.replace(kEscapedEquals, QStringLiteral("\\="));
    return text;
}

QString restoreText(QString text)
{
    text.replace(kEscapedTilde, QLatin1Char('~'));
    text.replace(kEscapedEquals, QLatin1Char('='));
    return text;
}

QString literalOf(cmark_node* node)
{
    const char* literal = cmark_node_get_literal(node);
    return literal ? QString::fromUtf8(literal) : QString();
}

// `~~…~~` and `==…==` over a block's whole inline content (code text and hard breaks never match).
void applyDelimiterMarks(inl::Inline& content)
{
    static const QString blank = QStringLiteral("[\\s\\x{00A0}\\x{3000}]");
    static const std::array<std::pair<QRegularExpression, Mark>, 2> rules { {
        { QRegularExpression(QStringLiteral("(?:^|(?<=%1))~~[^~]+~~").arg(blank)), MarkStrike },
        { QRegularExpression(QStringLiteral("(?:^|(?<=%1))==[^=~]+==").arg(blank)), MarkHighlight },
    } };
    for (const auto& [pattern, mark] : rules) {
        QString flat;
        for (const Node& node : content) {
            if (node.type == NodeType::Text && !(node.marks & MarkCode)) {
                flat += node.text;
            } else {
                flat += QString(inl::unitSize(node), inl::kBreakChar);
            }
        }
        std::vector<std::pair<int, int>> runs;
        for (auto it = pattern.globalMatch(flat); it.hasNext();) {
            const auto m = it.next();
            runs.emplace_back(static_cast<int>(m.capturedStart()), static_cast<int>(m.capturedEnd()));
        }
        // From the last run back, so that the offsets of the earlier ones stay valid.
        for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
            const auto [from, to] = *it;
            content = inl::changeMark(content, from + 2, to - 2, mark, true);
            content = inl::replace(content, to - 2, to, {});
            content = inl::replace(content, from, from + 2, {});
        }
    }
}

int markBit(Mark mark)
{
    int bit = 0;
    while ((1 << bit) != mark) {
        ++bit;
    }
    return bit;
}

Marks marksFrom(const std::array<int, kMarkCount>& depth)
{
    if (depth[markBit(MarkCode)] > 0) {
        return MarkCode; // code carries no other mark
    }
    Marks marks = 0;
    for (int bit = 0; bit < kMarkCount; ++bit) {
        if (depth[bit] > 0) {
            marks |= static_cast<Marks>(1 << bit);
        }
    }
    return marks;
}

// The mark an inline HTML tag stands for; `br` is handled by the caller.
std::optional<Mark> markOfTag(const QString& name)
{
    if (name == QLatin1String("strong") || name == QLatin1String("b")) {
        return MarkBold;
    }
    if (name == QLatin1String("em") || name == QLatin1String("i")) {
        return MarkItalic;
    }
    if (name == QLatin1String("s") || name == QLatin1String("del") || name == QLatin1String("strike")) {
        return MarkStrike;
    }
    if (name == QLatin1String("mark")) {
        return MarkHighlight;
    }
    if (name == QLatin1String("code")) {
        return MarkCode;
    }
    return std::nullopt;
}

class TreeBuilder {
public:
    TreeBuilder() { m_stack.push_back(Node::make(NodeType::Doc)); }

    std::vector<Node> finish()
    {
        while (m_stack.size() > 1) {
            close();
        }
        return std::move(m_stack.front().content);
    }

    void enter(cmark_node* node)
    {
        if (m_imageDepth > 0) {
            if (cmark_node_get_type(node) == CMARK_NODE_IMAGE) {
                ++m_imageDepth;
            }
            return; // an image's description is not text of the note
        }
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_BLOCK_QUOTE:
            openContainer(Node::make(NodeType::Blockquote));
            return;
        case CMARK_NODE_LIST: {
            const bool ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            Node list = Node::make(ordered ? NodeType::OrderedList : NodeType::BulletList);
            if (ordered) {
                list.start = cmark_node_get_list_start(node);
            }
            openContainer(std::move(list));
            return;
        }
        case CMARK_NODE_ITEM:
            openContainer(Node::make(NodeType::ListItem));
            return;
        case CMARK_NODE_PARAGRAPH:
            open(Node::make(NodeType::Paragraph));
            return;
        case CMARK_NODE_HEADING:
            open(Node::heading(cmark_node_get_heading_level(node)));
            return;
        case CMARK_NODE_CODE_BLOCK:
            add(codeBlock(node));
            return;
        case CMARK_NODE_HTML_BLOCK:
            htmlBlock(literalOf(node));
            return;
        case CMARK_NODE_THEMATIC_BREAK:
            add(Node::make(NodeType::HorizontalRule));
            return;
        case CMARK_NODE_TEXT:
            addText(literalOf(node), marksFrom(m_depth));
            return;
        case CMARK_NODE_SOFTBREAK:
            addText(QStringLiteral(" "), marksFrom(m_depth));
            return;
        case CMARK_NODE_LINEBREAK:
            add(Node::make(NodeType::HardBreak));
            return;
        case CMARK_NODE_CODE:
            addText(restoreLiteral(literalOf(node)), MarkCode);
            return;
        case CMARK_NODE_HTML_INLINE:
            htmlInline(literalOf(node));
            return;
        case CMARK_NODE_EMPH:
            ++m_depth[markBit(MarkItalic)];
            return;
        case CMARK_NODE_STRONG:
            ++m_depth[markBit(MarkBold)];
            return;
        case CMARK_NODE_IMAGE:
            ++m_imageDepth;
            return;
        default:
            return; // the document itself, links (their text is read), custom nodes
        }
    }

    void exit(cmark_node* node)
    {
        const cmark_node_type type = cmark_node_get_type(node);
        if (m_imageDepth > 0) {
            if (type == CMARK_NODE_IMAGE) {
                --m_imageDepth;
            }
            return;
        }
        switch (type) {
        case CMARK_NODE_BLOCK_QUOTE:
        case CMARK_NODE_LIST:
        case CMARK_NODE_ITEM:
            if (m_flattened > 0) {
                --m_flattened; // a container that was never opened
                return;
            }
            close();
            return;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            close();
            return;
        case CMARK_NODE_EMPH:
            --m_depth[markBit(MarkItalic)];
            return;
        case CMARK_NODE_STRONG:
            --m_depth[markBit(MarkBold)];
            return;
        default:
            return;
        }
    }

private:
    // Quotes and lists nested deeper than a note may be are flattened: such a container (and every
    // one inside it) is not opened, and its blocks join the deepest container that was. A list needs
    // room for itself, an item, a paragraph and its text; an item opens exactly when its list did.
    void openContainer(Node node)
    {
        const bool room = static_cast<int>(m_stack.size()) + 3 <= kMaxTreeDepth;
        if (m_flattened > 0 || (node.type != NodeType::ListItem && !room)) {
            ++m_flattened;
            return;
        }
        open(std::move(node));
    }

    void open(Node node)
    {
        m_stack.push_back(std::move(node));
        if (isTextblockType(m_stack.back().type)) {
            m_depth.fill(0); // inline tags left open end with their block
        }
    }

    void close()
    {
        Node node = std::move(m_stack.back());
        m_stack.pop_back();
        switch (node.type) {
        case NodeType::Paragraph:
        case NodeType::Heading:
            inl::normalize(node.content);
            applyDelimiterMarks(node.content);
            for (Node& child : node.content) {
                if (child.type == NodeType::Text) {
                    child.text = restoreText(child.text); // code spans were restored as written
                }
            }
            inl::normalize(node.content);
            break;
        case NodeType::ListItem:
            // An item begins with a paragraph, empty when the item begins with another block.
            if (node.content.empty() || node.content.front().type != NodeType::Paragraph) {
                node.content.insert(node.content.begin(), Node::make(NodeType::Paragraph));
            }
            break;
        case NodeType::Blockquote:
            if (node.content.empty()) {
                node.content.push_back(Node::make(NodeType::Paragraph));
            }
            break;
        default:
            break;
        }
        add(std::move(node));
    }

    void add(Node node) { m_stack.back().content.push_back(std::move(node)); }

    void addText(const QString& text, Marks marks)
    {
        if (!text.isEmpty() && isTextblockType(m_stack.back().type)) {
            add(Node::makeText(text, marks));
        }
    }

    static Node codeBlock(cmark_node* node)
    {
        Node code = Node::make(NodeType::CodeBlock);
        QString text = restoreLiteral(literalOf(node));
        if (text.endsWith('\n')) {
            text.chop(1); // the line end of the last line, which every line has
        }
        if (!text.isEmpty()) {
            code.content.push_back(Node::makeText(text));
        }
        const char* info = cmark_node_get_fence_info(node);
        if (info && *info) {
            code.language = restoreText(QString::fromUtf8(info));
        }
        return code;
    }

    void htmlBlock(const QString& literal)
    {
        static const QRegularExpression breaksOnly(
            QStringLiteral("^\\s*<p>((?:<br\\s*/?>)*)</p>\\s*$"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression breakTag(
            QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
        const auto m = breaksOnly.match(literal);
        if (m.hasMatch()) {
            Node paragraph = Node::make(NodeType::Paragraph);
            for (auto it = breakTag.globalMatch(m.captured(1)); it.hasNext(); it.next()) {
                paragraph.content.push_back(Node::make(NodeType::HardBreak));
            }
            add(std::move(paragraph));
            return;
        }
        for (Node& block : PasteMapper::fromHtml(restoreLiteral(literal).trimmed())) {
            add(std::move(block));
        }
    }

    void htmlInline(const QString& literal)
    {
        static const QRegularExpression tag(QStringLiteral("^<(/?)([A-Za-z][A-Za-z0-9]*)[^>]*?(/?)>$"));
        const auto m = tag.match(literal);
        if (!m.hasMatch()) {
            return; // comments, processing instructions and the like show nothing
        }
        const QString name = m.captured(2).toLower();
        const bool closing = !m.captured(1).isEmpty();
        if (name == QLatin1String("br")) {
            if (!closing && isTextblockType(m_stack.back().type)) {
                add(Node::make(NodeType::HardBreak));
            }
            return;
        }
        const auto mark = markOfTag(name);
        if (!mark || !m.captured(3).isEmpty()) {
            return;
        }
        int& depth = m_depth[markBit(*mark)];
        depth = closing ? std::max(0, depth - 1) : depth + 1;
    }

    std::vector<Node> m_stack;
    // How many open emphasis nodes or tags give each mark (indexed by the mark's bit).
    std::array<int, kMarkCount> m_depth {};
    int m_imageDepth = 0;
    int m_flattened = 0; // containers nested too deep, entered and not yet left
};

} // namespace

std::vector<Node> MarkdownReader::read(const QString& markdown)
{
    // Files from Windows end lines in CR LF; no text of a note holds a CR.
    const QByteArray utf8 = protectEscapes(PasteMapper::normalizeLineEnds(markdown)).toUtf8();
    std::unique_ptr<cmark_node, void (*)(cmark_node*)> root(
        cmark_parse_document(utf8.constData(), static_cast<size_t>(utf8.size()), CMARK_OPT_DEFAULT),
        &cmark_node_free);
    if (!root) {
        return {};
    }
    TreeBuilder builder;
    std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> iter(cmark_iter_new(root.get()), &cmark_iter_free);
    for (cmark_event_type event = cmark_iter_next(iter.get()); event != CMARK_EVENT_DONE;
         event = cmark_iter_next(iter.get())) {
        cmark_node* node = cmark_iter_get_node(iter.get());
        if (event == CMARK_EVENT_ENTER) {
            builder.enter(node);
        } else if (event == CMARK_EVENT_EXIT) {
            builder.exit(node);
        }
    }
    return builder.finish();
}

} // namespace kavro
