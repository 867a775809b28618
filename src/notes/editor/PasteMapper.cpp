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

// Stands in the font family list of <code>, <tt>, <kbd> and <samp> text, so that code markup is told
// from text merely set in a monospace font (a paragraph wholly in such a font is a code block).
const QString kCodeFamily = QStringLiteral("x-kavro-code");

// Deeper nesting than any real page has: tags beyond it are dropped (their text kept), so that the
// reader and the tree stay shallow and the paste stays quick on hostile markup.
constexpr int kMaxNesting = 48;

// Beyond this size the reader would hold the window for seconds: such a page is pasted as its text.
constexpr qsizetype kMaxHtmlSize = 2 * 1024 * 1024;

// The text of a page, one line per block, in one linear pass (no reader).
QString textOfLargeHtml(const QString& html)
{
    static const QRegularExpression blockTag(
        QStringLiteral("<(?:/?(?:p|div|li|h[1-6]|tr|pre|blockquote)|br)(?=[\\s/>])[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression hidden(QStringLiteral("<(style|script|head)[^>]*>.*?</\\1\\s*>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression anyTag(QStringLiteral("<[^>]*>"));
    QString text = html;
    text.replace(hidden, QString());
    text.replace(blockTag, QStringLiteral("\n"));
    text.replace(anyTag, QString());
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

bool isVoidTag(const QString& name)
{
    static const QStringList names { QStringLiteral("br"), QStringLiteral("hr"), QStringLiteral("img"),
        QStringLiteral("meta"), QStringLiteral("link"), QStringLiteral("input"), QStringLiteral("col"),
        QStringLiteral("area"), QStringLiteral("base"), QStringLiteral("wbr"), QStringLiteral("source"),
        QStringLiteral("param"), QStringLiteral("embed"), QStringLiteral("track"), QStringLiteral("p"),
        QStringLiteral("li"), QStringLiteral("dt"), QStringLiteral("dd"), QStringLiteral("tr"),
        QStringLiteral("td"), QStringLiteral("th"), QStringLiteral("option"), QStringLiteral("!doctype") };
    return names.contains(name);
}

// One linear pass over the tags: an element opened deeper than kMaxNesting loses its tags (both ends).
// Elements that close themselves implicitly (p, li, td…) and empty ones are not counted.
QString boundNesting(const QString& html)
{
    QString out;
    out.reserve(html.size());
    std::vector<std::pair<QString, bool>> open; // name, kept
    int depth = 0;
    int dropped = 0; // open elements whose tags were dropped
    static const QStringList autoClosing { QStringLiteral("p"), QStringLiteral("li"), QStringLiteral("dt"),
        QStringLiteral("dd"), QStringLiteral("tr"), QStringLiteral("td"), QStringLiteral("th"),
        QStringLiteral("option") };
    qsizetype i = 0;
    while (i < html.size()) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), i);
        if (lt < 0) {
            out += QStringView(html).mid(i);
            break;
        }
        out += QStringView(html).mid(i, lt - i);
        if (html.mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), lt + 4);
            const qsizetype stop = end < 0 ? html.size() : end + 3;
            out += QStringView(html).mid(lt, stop - lt);
            i = stop;
            continue;
        }
        const qsizetype gt = html.indexOf(QLatin1Char('>'), lt);
        if (gt < 0) {
            out += QStringView(html).mid(lt);
            break;
        }
        const QStringView tag = QStringView(html).mid(lt, gt - lt + 1);
        const bool closing = tag.size() > 1 && tag[1] == QLatin1Char('/');
        qsizetype n = closing ? 2 : 1;
        const qsizetype nameStart = n;
        while (n < tag.size() && (tag[n].isLetterOrNumber() || tag[n] == QLatin1Char('!'))) {
            ++n;
        }
        const QString name = tag.mid(nameStart, n - nameStart).toString().toLower();
        const bool selfClosing = tag.size() > 2 && tag[tag.size() - 2] == QLatin1Char('/');
        bool keep = true;
        if (name.isEmpty() || isVoidTag(name) || selfClosing) {
            // Items and cells inside dropped containers go with them (they would nest again).
            keep = dropped == 0 || !autoClosing.contains(name);
        } else if (!closing) {
            keep = depth < kMaxNesting;
            open.emplace_back(name, keep);
            depth += keep ? 1 : 0;
            dropped += keep ? 0 : 1;
        } else if (!open.empty() && open.back().first == name) {
            keep = open.back().second;
            depth -= keep ? 1 : 0;
            dropped -= keep ? 0 : 1;
            open.pop_back();
        }
        if (keep) {
            out += tag;
        }
        i = gt + 1;
    }
    return out;
}

// Indentation in a page's style sheet or style attributes says nothing about structure (the reader
// would take a quote's indentation for its depth): margins, paddings and text indents are dropped.
QString withoutIndentation(const QString& html)
{
    static const QRegularExpression indentation(
        QStringLiteral("(?:margin|padding|text-indent)(?:-[a-z]+)?\\s*:[^;}\"']*;?"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression styled(
        QStringLiteral("(<style[^>]*>)(.*?)(</style\\s*>)|(\\sstyle\\s*=\\s*)(\"[^\"]*\"|'[^']*')"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString out;
    out.reserve(html.size());
    qsizetype last = 0;
    for (auto it = styled.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(html).mid(last, m.capturedStart() - last);
        QString text = m.captured(0);
        const int body = m.hasCaptured(2) && !m.captured(1).isEmpty() ? 2 : 5;
        QString inner = m.captured(body);
        inner.replace(indentation, QString());
        text = body == 2 ? m.captured(1) + inner + m.captured(3) : m.captured(4) + inner;
        out += text;
        last = m.capturedEnd();
    }
    out += QStringView(html).mid(last);
    return out;
}

// A background a reader would call a highlighter's: yellow to light orange, clearly coloured and
// light. Greys (page fields), white and other colours are not highlight.
bool yellowish(const QColor& color)
{
    if (color.alpha() == 0) {
        return false;
    }
    const QColor hsv = color.toHsv();
    const int hue = hsv.hsvHue();
    return hue >= 35 && hue <= 70 && hsv.hsvSaturationF() >= 0.15 && hsv.valueF() >= 0.6;
}

bool monospaceFamily(const QTextCharFormat& format)
{
    const QStringList families = format.fontFamilies().toStringList();
    if (format.fontFixedPitch() && !families.contains(kCodeFamily)) {
        return true;
    }
    for (const QString& family : families) {
        const QString f = family.toLower();
        if (f.contains(QStringLiteral("mono")) || f.contains(QStringLiteral("courier"))
            || f.contains(QStringLiteral("consol"))) {
            return true;
        }
    }
    return false;
}

bool codeMarkup(const QTextCharFormat& format)
{
    return format.fontFamilies().toStringList().contains(kCodeFamily);
}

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
    if (codeMarkup(format) || monospaceFamily(format)) {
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
    if (format.background().style() != Qt::NoBrush && yellowish(format.background().color())) {
        marks |= MarkHighlight;
    }
    return marks;
}

// Drops blanks at the edges of a textblock's content (those of the page's source formatting).
void trimEdges(inl::Inline& content)
{
    auto blank = [](QChar c) { return c.isSpace(); };
    while (!content.empty() && content.front().type == NodeType::Text) {
        QString& text = content.front().text;
        qsizetype n = 0;
        while (n < text.size() && blank(text[n])) {
            ++n;
        }
        text.remove(0, n);
        if (!text.isEmpty()) {
            break;
        }
        content.erase(content.begin());
    }
    while (!content.empty() && content.back().type == NodeType::Text) {
        QString& text = content.back().text;
        qsizetype n = text.size();
        while (n > 0 && blank(text[n - 1])) {
            --n;
        }
        text.truncate(n);
        if (!text.isEmpty()) {
            break;
        }
        content.pop_back();
    }
}

// Whether all visible text of the block is set in a monospace font (not code markup).
bool wholeBlockMonospace(const QTextBlock& block)
{
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.text().trimmed().isEmpty()) {
            continue;
        }
        if (codeMarkup(fragment.charFormat()) || !monospaceFamily(fragment.charFormat())) {
            return false;
        }
        any = true;
    }
    return any;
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
    // Blanks at block edges are the page's source formatting, except where the page keeps its blanks
    // as they are (our own copy does).
    static const QRegularExpression keepsBlanks(
        QStringLiteral("<body[^>]*white-space\\s*:\\s*pre"), QRegularExpression::CaseInsensitiveOption);
    if (htmlIn.size() > kMaxHtmlSize) {
        return fromPlainText(textOfLargeHtml(htmlIn));
    }
    const bool trimBlanks = !keepsBlanks.match(htmlIn).hasMatch();
    QString html = withoutIndentation(boundNesting(htmlIn));
    // Strike-through as other programs write it, in the one tag the reader knows.
    static const QRegularExpression strikeTag(
        QStringLiteral("<(/?)(?:del|strike)(?=[\\s>])[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    html.replace(strikeTag, QStringLiteral("<\\1s>"));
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
    // Code markup carries a family of its own into the reader (see kCodeFamily).
    static const QRegularExpression codeOpen(
        QStringLiteral("<(code|tt|kbd|samp)(\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression codeClose(
        QStringLiteral("</(code|tt|kbd|samp)\\s*>"), QRegularExpression::CaseInsensitiveOption);
    html.replace(
        codeOpen, QStringLiteral("<\\1\\2><span style=\"font-family:") + kCodeFamily + QStringLiteral("\">"));
    html.replace(codeClose, QStringLiteral("</span></\\1>"));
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
        } else if (format.headingLevel() < 1 && !block.textList() && wholeBlockMonospace(block)) {
            piece.leaf = Node::make(NodeType::CodeBlock);
            piece.leaf.content = inlineOf(block, false, true);
            if (trimBlanks) {
                trimEdges(piece.leaf.content);
            }
        } else {
            const int level = format.headingLevel();
            piece.leaf = level >= 1 && level <= 6 ? Node::heading(level) : Node::make(NodeType::Paragraph);
            piece.leaf.content = inlineOf(block, level >= 1 && level <= 6, false);
            if (trimBlanks) {
                trimEdges(piece.leaf.content);
            }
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
