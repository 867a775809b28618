#include "notes/editor/PasteMapper.h"

#include "host/Json.h"
#include "notes/editor/InlineContent.h"
#include "notes/editor/InputRules.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

namespace kavro {

namespace {

// Stands between two <pre> in a row (a noncharacter: no pasted text holds it).
const QString kCodeSeparator = QString(QChar(0xFDD2));

struct Piece {
    Node leaf;
    bool newCode = false; // a code line that begins another <pre> than the line before
    int quote = 0;
    const QTextList* list = nullptr;
    int indent = 0;
};

void applyMarkRulesDeep(Node& node)
{
    if (node.type == NodeType::Paragraph || node.type == NodeType::Heading) {
        node.content = rules::applyPasteMarkRules(node.content);
        return;
    }
    for (Node& child : node.content) {
        applyMarkRulesDeep(child);
    }
}

Marks marksOf(const QTextCharFormat& format, bool heading)
{
    const QStringList families = format.fontFamilies().toStringList();
    bool mono = format.fontFixedPitch();
    for (const QString& family : families) {
        const QString f = family.toLower();
        mono = mono || f.contains(QStringLiteral("mono")) || f.contains(QStringLiteral("courier"))
            || f.contains(QStringLiteral("consol"));
    }
    if (mono) {
        return MarkCode;
    }
    Marks marks = 0;
    // A heading's own weight is not a bold mark; bold markup inside a heading is set heavier than
    // that weight before reading (see fromHtml).
    if (format.fontWeight() >= (heading ? QFont::ExtraBold : QFont::DemiBold)) {
        marks |= MarkBold;
    }
    if (format.fontItalic()) {
        marks |= MarkItalic;
    }
    if (format.fontStrikeOut()) {
        marks |= MarkStrike;
    }
    if (format.background().style() != Qt::NoBrush && format.background().color().alpha() > 0) {
        marks |= MarkHighlight;
    }
    return marks;
}

inl::Inline inlineOf(const QTextBlock& block, bool heading, bool code)
{
    inl::Inline out;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const Marks marks = code ? 0 : marksOf(fragment.charFormat(), heading);
        QString text = fragment.text();
        text.remove(QChar::ObjectReplacementCharacter);
        const QStringList lines = text.split(QChar::LineSeparator);
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                out.push_back(code ? Node::makeText(QStringLiteral("\n")) : Node::make(NodeType::HardBreak));
            }
            if (!lines[i].isEmpty()) {
                out.push_back(Node::makeText(lines[i], marks));
            }
        }
    }
    inl::normalize(out);
    return out;
}

Node asParagraph(const Node& leaf)
{
    Node p = Node::make(NodeType::Paragraph);
    if (leaf.type == NodeType::CodeBlock) {
        p.content = inl::fromCode(leaf.content);
    } else if (leaf.type != NodeType::HorizontalRule) {
        p.content = leaf.content;
    }
    return p;
}

Node buildList(const std::vector<Piece>& run, std::size_t& i, int level,
    const std::map<const QTextList*, qint64>& starts)
{
    const QTextList* id = run[i].list;
    const int style = id->format().style();
    const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
        || style == QTextListFormat::ListSquare;
    Node list = Node::make(bullet ? NodeType::BulletList : NodeType::OrderedList);
    if (!bullet) {
        auto it = starts.find(id);
        list.start = it != starts.end() ? it->second : 1;
    }
    while (i < run.size() && run[i].indent >= level) {
        if (run[i].indent > level) {
            // Deeper without an item to hang from: give it one.
            if (list.content.empty()) {
                list.content.push_back(Node::make(NodeType::ListItem, { Node::make(NodeType::Paragraph) }));
            }
            list.content.back().content.push_back(buildList(run, i, run[i].indent, starts));
            continue;
        }
        if (run[i].list != id && !list.content.empty()) {
            break;
        }
        list.content.push_back(Node::make(NodeType::ListItem, { asParagraph(run[i].leaf) }));
        ++i;
    }
    return list;
}

std::vector<Node> buildBlocks(const std::vector<Piece>& pieces, std::size_t& i, int quote,
    const std::map<const QTextList*, qint64>& starts)
{
    std::vector<Node> out;
    while (i < pieces.size() && pieces[i].quote >= quote) {
        if (pieces[i].quote > quote) {
            Node q = Node::make(NodeType::Blockquote, buildBlocks(pieces, i, quote + 1, starts));
            if (!q.content.empty()) {
                out.push_back(std::move(q));
            }
            continue;
        }
        if (pieces[i].list) {
            std::vector<Piece> run;
            while (i < pieces.size() && pieces[i].list && pieces[i].quote == quote) {
                run.push_back(pieces[i++]);
            }
            std::size_t k = 0;
            while (k < run.size()) {
                out.push_back(buildList(run, k, run[k].indent, starts));
            }
            continue;
        }
        const Node& leaf = pieces[i].leaf;
        if (leaf.type == NodeType::CodeBlock && !pieces[i].newCode && !out.empty()
            && out.back().type == NodeType::CodeBlock && i > 0
            && pieces[i - 1].leaf.type == NodeType::CodeBlock && pieces[i - 1].quote == quote) {
            Node& code = out.back();
            code.content = inl::replace(code.content, inl::size(code.content), inl::size(code.content),
                inl::Inline { Node::makeText(QStringLiteral("\n")) });
            code.content
                = inl::replace(code.content, inl::size(code.content), inl::size(code.content), leaf.content);
        } else {
            out.push_back(leaf);
        }
        ++i;
    }
    return out;
}

} // namespace

QString PasteMapper::normalizeLineEnds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

std::vector<Node> PasteMapper::fromPlainText(const QString& text)
{
    std::vector<Node> out;
    static const QRegularExpression lineBreaks(QStringLiteral("\n+"));
    for (const QString& line : normalizeLineEnds(text).split(lineBreaks, Qt::SkipEmptyParts)) {
        Node p = Node::make(NodeType::Paragraph, { Node::makeText(line) });
        p.content = rules::applyPasteMarkRules(p.content);
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<Node> PasteMapper::fromHtml(const QString& htmlIn)
{
    QString html = htmlIn;
    // Qt's reader has no <mark>; show it as the highlighted background it stands for.
    static const QRegularExpression markOpen(
        QStringLiteral("<mark(\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression markClose(
        QStringLiteral("</mark\\s*>"), QRegularExpression::CaseInsensitiveOption);
    html.replace(markOpen, QStringLiteral("<span style=\"background-color:#ffff00\">"));
    html.replace(markClose, QStringLiteral("</span>"));
    // Bare bold tags are set heavier than a heading's own weight, so that bold inside a heading is
    // still told from the heading (a tag with a style of its own keeps the weight it says).
    static const QRegularExpression boldOpen(
        QStringLiteral("<(b|strong)>"), QRegularExpression::CaseInsensitiveOption);
    html.replace(boldOpen, QStringLiteral("<\\1 style=\"font-weight:900\">"));
    // The reader gives one block per line of a <pre>, so two in a row would read as one: a
    // separator paragraph between them marks where the second begins.
    static const QRegularExpression preAfterPre(
        QStringLiteral("(</pre\\s*>)(\\s*<pre[\\s>])"), QRegularExpression::CaseInsensitiveOption);
    html.replace(preAfterPre, QStringLiteral("\\1<p>") + kCodeSeparator + QStringLiteral("</p>\\2"));
    // The start numbers of ordered lists, in order of appearance (the reader keeps no start number).
    std::vector<qint64> olStarts;
    static const QRegularExpression olTag(
        QStringLiteral("<ol(\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression startAttr(
        QStringLiteral("\\bstart\\s*=\\s*[\"']?(-?\\d+)"), QRegularExpression::CaseInsensitiveOption);
    for (auto it = olTag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const auto s = startAttr.match(m.captured(1));
        bool ok = false;
        const qint64 start = s.hasMatch() ? s.captured(1).toLongLong(&ok) : 1;
        olStarts.push_back(ok ? start : 1);
    }

    // The languages of code blocks, in order of appearance: `class="language-…"` on <pre> or on the
    // <code> right inside it, as Markdown renderers and our own copy write it (the reader drops it).
    std::vector<std::optional<QString>> preLanguages;
    static const QRegularExpression preTag(QStringLiteral("<pre(\\s[^>]*)?>\\s*(?:<code(\\s[^>]*)?>)?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression languageClass(
        QStringLiteral("\\bclass\\s*=\\s*[\"']?[^\"'>]*?\\blanguage-([^\\s\"'>]+)"),
        QRegularExpression::CaseInsensitiveOption);
    for (auto it = preTag.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        auto lang = languageClass.match(m.captured(1));
        if (!lang.hasMatch()) {
            lang = languageClass.match(m.captured(2));
        }
        preLanguages.push_back(lang.hasMatch() ? std::optional<QString>(lang.captured(1)) : std::nullopt);
    }
    std::size_t nextLanguage = 0;
    bool previousWasCode = false;
    bool separated = false;

    QTextDocument doc;
    doc.setHtml(html);
    std::vector<Piece> pieces;
    std::map<const QTextList*, qint64> starts;
    std::size_t nextStart = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (block.text() == kCodeSeparator) {
            previousWasCode = false;
            separated = true;
            continue;
        }
        Piece piece;
        piece.newCode = separated;
        separated = false;
        // The reader marks only a quote's first block as quoted; the blocks after it show that they
        // are still inside by the quote's indentation.
        const bool continuesQuote = !pieces.empty() && pieces.back().quote > 0 && format.leftMargin() > 0;
        if (format.hasProperty(QTextFormat::BlockQuoteLevel) || continuesQuote) {
            piece.quote = std::max(1, static_cast<int>(format.leftMargin() / 40.0 + 0.5));
        }
        if (format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) {
            piece.leaf = Node::make(NodeType::HorizontalRule);
        } else if (format.nonBreakableLines()) {
            piece.leaf = Node::make(NodeType::CodeBlock);
            piece.leaf.content = inlineOf(block, false, true);
            // The reader gives one block per line: a run of them is one <pre>.
            if (!previousWasCode && nextLanguage < preLanguages.size()) {
                piece.leaf.language = preLanguages[nextLanguage++];
            }
        } else {
            const int level = format.headingLevel();
            piece.leaf = level >= 1 && level <= 6 ? Node::heading(level) : Node::make(NodeType::Paragraph);
            piece.leaf.content = inlineOf(block, level >= 1 && level <= 6, false);
        }
        previousWasCode = piece.leaf.type == NodeType::CodeBlock;
        if (const QTextList* list = block.textList()) {
            piece.list = list;
            piece.indent = std::max(1, list->format().indent());
            const int style = list->format().style();
            const bool bullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
                || style == QTextListFormat::ListSquare;
            if (!bullet && !starts.count(list)) {
                starts[list] = nextStart < olStarts.size() ? olStarts[nextStart] : 1;
                ++nextStart;
            }
        } else if (piece.leaf.type != NodeType::HorizontalRule && piece.leaf.type != NodeType::CodeBlock
            && piece.leaf.content.empty()) {
            continue; // empty paragraphs the reader adds around tables and the like
        }
        pieces.push_back(std::move(piece));
    }
    std::size_t i = 0;
    std::vector<Node> out;
    while (i < pieces.size()) {
        std::vector<Node> part = buildBlocks(pieces, i, 0, starts);
        out.insert(out.end(), part.begin(), part.end());
    }
    for (Node& node : out) {
        applyMarkRulesDeep(node);
    }
    return out;
}

std::optional<Node> PasteMapper::codeBlockFromEditorData(const QByteArray& editorData, const QString& text)
{
    const auto parsed = parseJson(editorData.toStdString());
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    const auto mode = parsed->find("mode");
    if (mode == parsed->end() || !mode->is_string() || mode->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    Node code = Node::make(NodeType::CodeBlock);
    code.language = QString::fromStdString(mode->get<std::string>());
    const QString normalized = normalizeLineEnds(text);
    if (!normalized.isEmpty()) {
        code.content.push_back(Node::makeText(normalized));
    }
    return code;
}

} // namespace kavro
