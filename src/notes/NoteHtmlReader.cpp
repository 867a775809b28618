/*
 * Reads back the HTML body this program writes as a list of blocks, and fails on anything outside
 * that strict markup. read cuts out the text between the body tag and the last </body>, tokenize
 * splits it into tags and text runs with character references resolved, and Parser walks the
 * tokens with one cursor, each block method taking its own opening and closing tags. Any token
 * that does not fit makes the whole read return nullopt. Parser tracks the tree level so that
 * nesting past kMaxTreeDepth stops the read and raises a too-deep flag rather than recursing
 * further.
 */
#include "notes/NoteHtmlReader.h"

#include "notes/editor/InlineContent.h"

#include <QRegularExpression>
#include <array>

namespace kavro {

namespace {

// One token: a tag (name plus the raw attribute text that follows it, leading whitespace included)
// or, when `tag` is false, a run of text.
struct Token {
    bool tag = false;
    bool closing = false;
    QString name; // lower case
    QString attributes;
    QString text; // character references resolved
};

// Resolves only &amp; &lt; &gt; &quot; and &#39;, so "a&lt;b" becomes "a<b". Any other reference,
// or an & with no later semicolon, fails the whole run.
std::optional<QString> unescape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const int end = text.indexOf(';', i);
        if (end < 0) {
            return std::nullopt;
        }
        const QString name = text.mid(i + 1, end - i - 1);
        if (name == QLatin1String("amp")) {
            out += '&';
        } else if (name == QLatin1String("lt")) {
            out += '<';
        } else if (name == QLatin1String("gt")) {
            out += '>';
        } else if (name == QLatin1String("quot")) {
            out += '"';
        } else if (name == QLatin1String("#39")) {
            out += '\'';
        } else {
            return std::nullopt;
        }
        i = end;
    }
    return out;
}

// A '<' must open a complete tag up to the next '>': a lower-case name, then optional attributes
// that start with whitespace and hold no '<' or '>'. Anything else, including upper-case tags and
// comments, fails. A text run reaches to the next '<' or the end.
std::optional<std::vector<Token>> tokenize(const QString& body)
{
    static const QRegularExpression tagPattern(QStringLiteral("^<(/?)([a-z][a-z0-9]*)((?:\\s[^<>]*)?)>"));
    std::vector<Token> tokens;
    int i = 0;
    while (i < body.size()) {
        if (body[i] == '<') {
            const int gt = body.indexOf('>', i);
            // The pattern is anchored and cannot cross '>', so a match spans exactly this slice
            // and capturedLength moves i just past the '>'.
            const auto m = gt < 0 ? QRegularExpressionMatch() : tagPattern.match(body.mid(i, gt + 1 - i));
            if (!m.hasMatch()) {
                return std::nullopt;
            }
            Token token;
            token.tag = true;
            token.closing = !m.captured(1).isEmpty();
            token.name = m.captured(2);
            token.attributes = m.captured(3);
            tokens.push_back(std::move(token));
            i += static_cast<int>(m.capturedLength());
            continue;
        }
        int end = body.indexOf('<', i);
        if (end < 0) {
            end = static_cast<int>(body.size());
        }
        auto text = unescape(body.mid(i, end - i));
        if (!text) {
            return std::nullopt;
        }
        Token token;
        token.text = std::move(*text);
        tokens.push_back(std::move(token));
        i = end;
    }
    return tokens;
}

// Finds ` name="value"` and unescapes the value; nullopt when the attribute is absent or its value
// does not unescape. The name goes into the pattern as it is, so it must hold no regex syntax.
std::optional<QString> attribute(const QString& attributes, const QString& name)
{
    const QRegularExpression pattern(QStringLiteral("\\s%1=\"([^\"]*)\"").arg(name));
    const auto m = pattern.match(attributes);
    return m.hasMatch() ? unescape(m.captured(1)) : std::nullopt;
}

std::optional<Mark> inlineMark(const QString& name)
{
    if (name == QLatin1String("code")) {
        return MarkCode;
    }
    if (name == QLatin1String("strong")) {
        return MarkBold;
    }
    if (name == QLatin1String("em")) {
        return MarkItalic;
    }
    if (name == QLatin1String("s")) {
        return MarkStrike;
    }
    if (name == QLatin1String("mark")) {
        return MarkHighlight;
    }
    return std::nullopt;
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens)
        : m_tokens(std::move(tokens))
    {
    }

    // Succeeds only when the top-level blocks consume every token; a stray closing tag stops
    // blocksUntil early and fails here.
    std::optional<std::vector<Node>> document()
    {
        auto blocks = blocksUntil(QString());
        if (!blocks || m_pos != m_tokens.size()) {
            return std::nullopt;
        }
        return blocks;
    }

    bool tooDeep() const { return m_tooDeep; }

private:
    const Token* peek() const { return m_pos < m_tokens.size() ? &m_tokens[m_pos] : nullptr; }

    // Moves the cursor only on an exact match of name and open/closed state, so a failed take
    // leaves the token for the caller's next check.
    bool take(const QString& name, bool closing)
    {
        const Token* t = peek();
        if (!t || !t->tag || t->name != name || t->closing != closing) {
            return false;
        }
        ++m_pos;
        return true;
    }

    // Blocks up to the closing tag `end` (left unread), or to the end of the tokens when `end` is empty.
    std::optional<std::vector<Node>> blocksUntil(const QString& end)
    {
        std::vector<Node> out;
        while (const Token* t = peek()) {
            // The end tag stays unread so the caller can check it with take.
            if (t->tag && t->closing && t->name == end) {
                return out;
            }
            auto node = block();
            if (!node) {
                return std::nullopt;
            }
            out.push_back(std::move(*node));
        }
        // Running out of tokens inside a named element is a failure.
        if (!end.isEmpty()) {
            return std::nullopt;
        }
        return out;
    }

    std::optional<Node> block()
    {
        // Only blocksUntil calls this, and only while peek() has a token, so the dereference has
        // one.
        const Token t = *peek();
        if (!t.tag || t.closing) {
            return std::nullopt;
        }
        // A block at m_level holds its text one level further down.
        if (m_level + 1 > kMaxTreeDepth) {
            m_tooDeep = true;
            return std::nullopt;
        }
        ++m_pos;
        static const QRegularExpression headingTag(QStringLiteral("^h([1-6])$"));
        if (t.name == QLatin1String("p")) {
            return textblock(Node::make(NodeType::Paragraph), t.name);
        }
        if (const auto h = headingTag.match(t.name); h.hasMatch()) {
            return textblock(Node::heading(h.captured(1).toInt()), t.name);
        }
        if (t.name == QLatin1String("hr")) {
            return Node::make(NodeType::HorizontalRule);
        }
        if (t.name == QLatin1String("pre")) {
            return codeBlock();
        }
        if (t.name == QLatin1String("blockquote")) {
            // The quote's children sit one level below the quote.
            ++m_level;
            auto content = blocksUntil(t.name);
            --m_level;
            if (!content || !take(t.name, true)) {
                return std::nullopt;
            }
            return Node::make(NodeType::Blockquote, std::move(*content));
        }
        if (t.name == QLatin1String("ul") || t.name == QLatin1String("ol")) {
            Node list
                = Node::make(t.name == QLatin1String("ul") ? NodeType::BulletList : NodeType::OrderedList);
            if (list.type == NodeType::OrderedList) {
                bool ok = false;
                // `start` is required: a missing attribute becomes the empty string, whose
                // conversion fails, so an <ol> without it fails the read.
                list.start
                    = attribute(t.attributes, QStringLiteral("start")).value_or(QString()).toLongLong(&ok);
                if (!ok) {
                    return std::nullopt;
                }
            }
            // After the list opens, only <li> items may follow, then the list's own closing tag.
            while (take(QStringLiteral("li"), false)) {
                // A list item sits one level below its list and its blocks two, hence the step of
                // 2.
                m_level += 2;
                auto content = blocksUntil(QStringLiteral("li"));
                m_level -= 2;
                if (!content || !take(QStringLiteral("li"), true)) {
                    return std::nullopt;
                }
                list.content.push_back(Node::make(NodeType::ListItem, std::move(*content)));
            }
            if (!take(t.name, true)) {
                return std::nullopt;
            }
            return list;
        }
        return std::nullopt;
    }

    std::optional<Node> textblock(Node node, const QString& end)
    {
        // Open-tag count per mark bit; each text run takes every mark whose count is positive. For
        // <strong><em>a</em>b</strong>, "a" gets bold|italic (1|4 = 5) and "b" gets bold (1).
        std::array<int, kMarkCount> depth {};
        while (const Token* t = peek()) {
            ++m_pos;
            if (!t->tag) {
                Marks marks = 0;
                for (int bit = 0; bit < kMarkCount; ++bit) {
                    marks |= depth[bit] > 0 ? static_cast<Marks>(1 << bit) : Marks(0);
                }
                node.content.push_back(Node::makeText(t->text, marks));
                continue;
            }
            if (t->name == end && t->closing) {
                // Marks still open at the block's end fail the read.
                if (depth != std::array<int, kMarkCount> {}) {
                    return std::nullopt;
                }
                inl::normalize(node.content);
                return node;
            }
            // Only an opening <br> is a hard break; a </br> reaches inlineMark and fails.
            if (t->name == QLatin1String("br") && !t->closing) {
                node.content.push_back(Node::make(NodeType::HardBreak));
                continue;
            }
            const auto mark = inlineMark(t->name);
            if (!mark) {
                return std::nullopt;
            }
            // The bit index of the mark: MarkStrike (8) gives bit 3.
            int bit = 0;
            while ((1 << bit) != *mark) {
                ++bit;
            }
            depth[bit] += t->closing ? -1 : 1;
            // A closing mark tag without its opening one drives the count negative and fails.
            if (depth[bit] < 0) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Reads <code …>text</code></pre> right after <pre>. The code tag has no attributes (language
    // stays nullopt) or exactly class="language-X", where an empty X gives the empty string rather
    // than nullopt.
    std::optional<Node> codeBlock()
    {
        const Token* code = peek();
        if (!code || !code->tag || code->closing || code->name != QLatin1String("code")) {
            return std::nullopt;
        }
        ++m_pos;
        Node block = Node::make(NodeType::CodeBlock);
        static const QRegularExpression languageClass(QStringLiteral("^\\s+class=\"language-([^\"]*)\"$"));
        if (!code->attributes.isEmpty()) {
            const auto m = languageClass.match(code->attributes);
            const auto language = m.hasMatch() ? unescape(m.captured(1)) : std::nullopt;
            if (!language) {
                return std::nullopt;
            }
            block.language = *language;
        }
        QString text;
        // Adjacent text runs are joined; any tag inside the code then fails at the closing-tag
        // checks.
        while (peek() && !peek()->tag) {
            text += peek()->text;
            ++m_pos;
        }
        if (!take(QStringLiteral("code"), true) || !take(QStringLiteral("pre"), true)) {
            return std::nullopt;
        }
        // Empty code gets no text node, since a text node is never empty.
        if (!text.isEmpty()) {
            block.content.push_back(Node::makeText(text));
        }
        return block;
    }

    std::vector<Token> m_tokens;
    std::size_t m_pos = 0;
    int m_level = 1; // the tree level of the block being read (the doc is level 0)
    bool m_tooDeep = false;
};

} // namespace

std::optional<std::vector<Node>> NoteHtmlReader::read(const QString& html, bool* tooDeep)
{
    if (tooDeep) {
        *tooDeep = false;
    }
    // The body tag may carry only this one style; the last </body> closes it, so a </body> inside
    // the text cannot end the body early.
    static const QRegularExpression bodyTag(QStringLiteral("<body(?: style=\"white-space:pre-wrap\")?>"));
    const auto open = bodyTag.match(html);
    const int close = html.lastIndexOf(QLatin1String("</body>"));
    if (!open.hasMatch() || close < open.capturedEnd()) {
        return std::nullopt;
    }
    const int from = static_cast<int>(open.capturedEnd());
    auto tokens = tokenize(html.mid(from, close - from));
    if (!tokens) {
        return std::nullopt;
    }
    Parser parser(std::move(*tokens));
    auto blocks = parser.document();
    // The flag is copied even when parsing failed, so a caller can tell a too-deep page from a
    // malformed one.
    if (tooDeep) {
        *tooDeep = parser.tooDeep();
    }
    return blocks;
}

} // namespace kavro
