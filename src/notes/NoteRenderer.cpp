/*
 * Turns a note tree into the blocks of a QTextDocument and records, in m_blocks, the model path
 * and layout context of every QTextBlock it writes, in block order. render() clears the target and
 * hands a Walk to walkBlock(), which descends through containers, growing a BlockContext with left
 * margin, quote bar positions and list marker. emitBlock() writes one QTextBlock per leaf block,
 * and writeInline()/walkInline() fill in its text. rerenderTopLevel() and rerenderBlock() patch a
 * range of top-level children, or a single block, in place, using lowerBoundBlock() over the
 * ordered paths and the stored contexts. paintDecorations() then reads the block properties set by
 * blockFormat() to draw markers, quote bars and rules.
 */
#include "notes/NoteRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <array>

namespace kavro {
namespace {

// Heading sizes and vertical margins in the proportions readers know from web pages (h1 2em ... h6
// 0.67em), margins in ems of the heading's own size.
constexpr std::array<qreal, 6> kHeadingScale { 2.0, 1.5, 1.17, 1.0, 0.83, 0.67 };
// Indexed by heading level minus one; blockFormat() halves it. An h1 at a 14 px body is 28 px, so
// its margin is 28 * 0.67 * 0.5 ≈ 9.4 px.
constexpr std::array<qreal, 6> kHeadingMargin { 0.67, 0.83, 1.0, 1.33, 1.67, 2.33 };
constexpr qreal kParagraphMargin = 0.5; // ems of the body size
constexpr qreal kListIndent = 2.0; // ems: room for the marker
constexpr qreal kQuoteIndent = 1.2; // ems, the bar sits at its start
constexpr qreal kQuoteBarWidth = 3.0; // px
// QTextCursor::insertText turns '\n' into a block separator, which would add QTextBlocks that
// m_blocks does not know of. This character breaks the line inside the same block instead.
const QChar kLineSeparator(0x2028);
const QStringList kMonospaceFamilies { QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Consolas"),
    QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("monospace") };
// Chosen by bullet depth modulo three, so nesting deeper than three levels starts again at the
// first bullet.
const std::array<QString, 3> kBullets { QStringLiteral("•"), QStringLiteral("◦"), QStringLiteral("▪") };

// The family list gives fallbacks in order, and the pitch and style hints still pick a fixed-width
// font when none of them is installed.
void setMonospace(QTextCharFormat& format)
{
    format.setFontFamilies(kMonospaceFamilies);
    format.setFontFixedPitch(true);
    format.setFontStyleHint(QFont::Monospace);
}

} // namespace

// State of one rendering pass. `out` receives the RenderedBlocks in the order their QTextBlocks
// are written: m_blocks for render(), a temporary vector for rerenderTopLevel().
struct NoteRenderer::Walk {
    QTextDocument& document;
    QTextCursor cursor;
    bool firstBlock = true; // the next block fills the cursor's (empty) block instead of a new one
    bool documentStart = true; // the next block is the document's first (no top margin)
    std::vector<RenderedBlock>* out = nullptr;
};

NoteRenderer::NoteRenderer(NoteRenderStyle style)
    : m_style(std::move(style))
{
}

qreal NoteRenderer::headingPixelSize(int level) const
{
    // Levels outside 1..6 use the h1 scale; level 0 or 7 gives index 0, which is 2.0.
    const int index = (level >= 1 && level <= 6 ? level : 1) - 1;
    return m_style.fontPixelSize * kHeadingScale[index];
}

QTextCharFormat NoteRenderer::blockCharFormat(const Node& textblock) const
{
    QTextCharFormat format;
    format.setForeground(m_style.textColor);
    if (textblock.type == NodeType::Heading) {
        // Pixel sizes are integers here: an h3 at 14 px is 16.38, rounded to 16.
        format.setProperty(QTextFormat::FontPixelSize, qRound(headingPixelSize(textblock.displayLevel())));
        format.setFontWeight(QFont::Bold);
    } else {
        format.setProperty(QTextFormat::FontPixelSize, m_style.fontPixelSize);
    }
    if (textblock.type == NodeType::CodeBlock) {
        setMonospace(format);
    }
    return format;
}

QTextCharFormat NoteRenderer::charFormat(Marks marks, const Node& textblock) const
{
    QTextCharFormat format = blockCharFormat(textblock);
    // Marks are ignored inside code blocks, so bold or code marks there never change the monospace
    // block format.
    if (textblock.type == NodeType::CodeBlock) {
        return format; // code block text carries no marks
    }
    if (marks & MarkBold) {
        format.setFontWeight(QFont::Bold);
    }
    if (marks & MarkItalic) {
        format.setFontItalic(true);
    }
    if (marks & MarkStrike) {
        format.setFontStrikeOut(true);
    }
    if (marks & MarkCode) {
        setMonospace(format);
        format.setBackground(m_style.codeBackground);
        if (m_style.codeTextColor.isValid()) {
            format.setForeground(m_style.codeTextColor);
        }
    }
    // Applied after the code mark, so text that is both code and highlighted gets the highlight
    // background.
    if (marks & MarkHighlight) {
        format.setBackground(m_style.highlightBackground);
    }
    return format;
}

QTextBlockFormat NoteRenderer::blockFormat(const Node& block, const BlockContext& context) const
{
    QTextBlockFormat format;
    const qreal body = m_style.fontPixelSize;
    qreal margin = body * kParagraphMargin;
    if (block.type == NodeType::Heading) {
        const int level = block.displayLevel();
        // An h2 at 14 px: 21 * 0.83 * 0.5 ≈ 8.7 px above and below.
        margin = headingPixelSize(level) * kHeadingMargin[level - 1] * 0.5;
    }
    // Only the first block of the whole document drops its top margin; every other block keeps it.
    format.setTopMargin(context.first ? 0 : margin);
    format.setBottomMargin(margin);
    format.setLeftMargin(context.leftMargin);
    if (block.type == NodeType::CodeBlock) {
        format.setBackground(m_style.codeBackground);
    }
    if (!context.marker.isEmpty()) {
        format.setProperty(MarkerProperty, context.marker);
    }
    if (!context.quoteBars.isEmpty()) {
        format.setProperty(QuoteBarsProperty, context.quoteBars);
    }
    if (block.type == NodeType::HorizontalRule) {
        format.setProperty(RuleProperty, true);
    }
    // Stored as the NodeType's int value, so readers of the document can tell paragraphs, headings
    // and other node types apart.
    format.setProperty(ModelTypeProperty, static_cast<int>(block.type));
    return format;
}

void NoteRenderer::render(const Node& doc, QTextDocument& target)
{
    m_blocks.clear();
    target.clear();
    QFont font = target.defaultFont();
    // The style size is clamped to at least 1 px, so a zero or negative size still yields a usable
    // font.
    font.setPixelSize(qMax(1, m_style.fontPixelSize));
    target.setDefaultFont(font);

    // A cleared QTextDocument still holds one empty block, which the cursor starts in and the
    // first emitted block takes over.
    Walk walk { target, QTextCursor(&target) };
    walk.out = &m_blocks;
    // Groups all insertions into one edit, so the document undoes them as one step.
    walk.cursor.beginEditBlock();
    std::vector<int> path;
    // A root that is not a Doc is rendered as a single subtree whose blocks have paths relative to
    // that root; the lone leaf block gets the empty path.
    if (doc.type == NodeType::Doc) {
        for (std::size_t i = 0; i < doc.content.size(); ++i) {
            path.push_back(static_cast<int>(i));
            walkBlock(walk, doc.content[i], path, BlockContext {}, 0);
            path.pop_back();
        }
    } else {
        walkBlock(walk, doc, path, BlockContext {}, 0);
    }
    if (m_blocks.empty()) {
        // An empty doc still has its one (empty) text block: give it the body format.
        emitBlock(walk, Node::make(NodeType::Paragraph), {}, BlockContext {});
    }
    walk.cursor.endEditBlock();
}

void NoteRenderer::walkBlock(
    Walk& walk, const Node& node, std::vector<int>& path, BlockContext context, int bulletDepth)
{
    const qreal body = m_style.fontPixelSize;
    // Walks a container's children with the container's context. An empty container still emits
    // one empty paragraph at the container's own path, so its marker or bar is shown.
    const auto walkChildren = [&](const Node& parent, const BlockContext& childContext, int depth) {
        BlockContext current = childContext;
        for (std::size_t i = 0; i < parent.content.size(); ++i) {
            path.push_back(static_cast<int>(i));
            walkBlock(walk, parent.content[i], path, current, depth);
            path.pop_back();
            current.marker.clear(); // only the first block of a list item carries the marker
        }
        if (parent.content.empty()) {
            emitBlock(walk, Node::make(NodeType::Paragraph), path, current);
        }
    };

    switch (node.type) {
    case NodeType::Paragraph:
    case NodeType::Heading:
    case NodeType::CodeBlock:
    case NodeType::HorizontalRule:
        emitBlock(walk, node, path, context);
        return;
    case NodeType::Text:
    case NodeType::HardBreak: {
        // Inline content where a block belongs (content rules are not enforced): show it as a paragraph.
        Node paragraph = Node::make(NodeType::Paragraph, { node });
        emitBlock(walk, paragraph, path, context);
        return;
    }
    // The bar sits at the quote's outer margin and the content moves right by 1.2 ems. At 14 px
    // the first bar is at 0 and the text at 16.8; a nested quote adds a bar at 16.8 and text at
    // 33.6.
    case NodeType::Blockquote: {
        BlockContext inner = context;
        inner.quoteBars.append(context.leftMargin);
        inner.leftMargin += body * kQuoteIndent;
        walkChildren(node, inner, bulletDepth);
        return;
    }
    // Every item gets 2 ems more margin and its marker. An ordered list starting at 3 labels its
    // third item "5.". Only bullet lists raise bulletDepth, so bullets nested inside ordered lists
    // keep their level's symbol.
    case NodeType::BulletList:
    case NodeType::OrderedList: {
        const bool ordered = node.type == NodeType::OrderedList;
        for (std::size_t i = 0; i < node.content.size(); ++i) {
            BlockContext item = context;
            item.leftMargin += body * kListIndent;
            item.marker = ordered ? QString::number(node.start + static_cast<qint64>(i)) + QLatin1Char('.')
                                  : kBullets[bulletDepth % kBullets.size()];
            path.push_back(static_cast<int>(i));
            const Node& child = node.content[i];
            if (child.type == NodeType::ListItem) {
                walkChildren(child, item, bulletDepth + (ordered ? 0 : 1));
            } else {
                walkBlock(walk, child, path, item, bulletDepth + (ordered ? 0 : 1));
            }
            path.pop_back();
        }
        // An empty list shows one empty block at the list's path, with no marker or extra indent.
        if (node.content.empty()) {
            emitBlock(walk, Node::make(NodeType::Paragraph), path, context);
        }
        return;
    }
    case NodeType::ListItem:
    case NodeType::Doc: {
        // Outside a list (or a doc nested where a block belongs): a plain indented container.
        BlockContext inner = context;
        if (node.type == NodeType::ListItem) {
            inner.leftMargin += body * kListIndent;
        }
        walkChildren(node, inner, bulletDepth);
        return;
    }
    }
}

// Appends the RenderedBlock only after its QTextBlock is written, so the index in `out` equals the
// order of writing.
void NoteRenderer::emitBlock(Walk& walk, const Node& node, const std::vector<int>& path, BlockContext context)
{
    context.first = walk.documentStart;
    walk.documentStart = false;
    // The first block fills the empty block the cursor already stands in; inserting there would
    // leave an extra empty block before it.
    if (walk.firstBlock) {
        walk.cursor.setBlockFormat(blockFormat(node, context));
        walk.cursor.setBlockCharFormat(blockCharFormat(node));
        walk.firstBlock = false;
    } else {
        walk.cursor.insertBlock(blockFormat(node, context), blockCharFormat(node));
    }
    writeInline(walk.cursor, node);
    walk.out->push_back(RenderedBlock { path, std::move(context) });
}

void NoteRenderer::writeInline(QTextCursor& cursor, const Node& textblock) const
{
    // A rule has no text; paintDecorations() draws its line from RuleProperty.
    if (textblock.type == NodeType::HorizontalRule) {
        return;
    }
    for (const Node& child : textblock.content) {
        walkInline(cursor, child, textblock);
    }
}

void NoteRenderer::walkInline(QTextCursor& cursor, const Node& node, const Node& textblock) const
{
    switch (node.type) {
    case NodeType::Text: {
        QString text = node.text;
        text.replace(QLatin1Char('\n'), kLineSeparator);
        cursor.insertText(text, charFormat(node.marks, textblock));
        return;
    }
    case NodeType::HardBreak:
        // A hard break takes the block's plain character format, so the separator never carries
        // marks.
        cursor.insertText(QString(kLineSeparator), blockCharFormat(textblock));
        return;
    // Any other node type is unwrapped recursively, so only its Text and HardBreak descendants
    // reach the document.
    default:
        // A block where inline content belongs: show its text.
        if (!node.content.empty()) {
            for (const Node& child : node.content) {
                walkInline(cursor, child, textblock);
            }
        }
        return;
    }
}

// Exact lookup. With paths [0], [1,0], [1,1], the path [1,1] gives 2, while [1] finds the lower
// bound 1, holding [1,0], and so returns -1.
int NoteRenderer::blockNumberForPath(const std::vector<int>& path) const
{
    const int index = lowerBoundBlock(path);
    return index < static_cast<int>(m_blocks.size()) && m_blocks[static_cast<std::size_t>(index)].path == path
        ? index
        : -1;
}

int NoteRenderer::lowerBoundBlock(const std::vector<int>& path) const
{
    // std::vector compares lexicographically, and a prefix sorts before its extensions ([1] <
    // [1,0] < [1,1] < [2]), which matches the order the walk emits blocks in.
    const auto it = std::lower_bound(m_blocks.begin(), m_blocks.end(), path,
        [](const RenderedBlock& block, const std::vector<int>& p) { return block.path < p; });
    return static_cast<int>(it - m_blocks.begin());
}

bool NoteRenderer::rerenderTopLevel(
    QTextDocument& target, const Node& doc, int from, int oldCount, int newCount)
{
    // The block range of the old children. With top-level indices 0, 1, 1, 2, and from = 1,
    // oldCount = 1, first is 1 and end is 3.
    const int first = lowerBoundBlock({ from });
    const int end = lowerBoundBlock({ from + oldCount });
    // A non-empty front path means the doc was rendered as a Doc, and equal counts mean the target
    // still matches m_blocks.
    const bool consistent = doc.type == NodeType::Doc && from >= 0 && oldCount >= 0 && newCount >= 0
        && from + newCount <= static_cast<int>(doc.content.size())
        && target.blockCount() == static_cast<int>(m_blocks.size()) && !m_blocks.empty()
        && !m_blocks.front().path.empty();
    // Removing every block at the start, or inserting before the first block, would leave the first
    // QTextBlock with a neighbour's format: render everything instead (the title line prevents both).
    if (!consistent || (first == 0 && (end == first || newCount == 0))) {
        render(doc, target);
        return true;
    }
    std::vector<RenderedBlock> fresh;
    Walk walk { target, QTextCursor(&target) };
    walk.out = &fresh;
    // A new first block counts as the document's start only when the range begins at block 0.
    walk.documentStart = first == 0;
    walk.cursor.beginEditBlock();
    if (end > first) {
        const QTextBlock start = target.findBlockByNumber(first);
        const QTextBlock last = target.findBlockByNumber(end - 1);
        const QTextBlock next = last.next();
        // Where two blocks merge, the merged block keeps the format of the later one. Blocks that go
        // without replacement are therefore removed with the separator after them, so the following
        // block keeps its own format; at the document's end they go with the separator before them,
        // and the block before gets its own formats back.
        if (newCount == 0 && next.isValid()) {
            walk.cursor.setPosition(start.position());
            walk.cursor.setPosition(next.position(), QTextCursor::KeepAnchor);
            walk.cursor.removeSelectedText();
        } else if (newCount == 0) {
            const QTextBlock before = start.previous();
            const QTextBlockFormat format = before.blockFormat();
            const QTextCharFormat charFormat = before.charFormat();
            // start.position() - 1 is the separator that ends the previous block, and position +
            // length - 1 is the end of the last block's text (a block's length counts its
            // separator).
            walk.cursor.setPosition(start.position() - 1);
            walk.cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
            walk.cursor.removeSelectedText();
            walk.cursor.setBlockFormat(format);
            walk.cursor.setBlockCharFormat(charFormat);
        } else {
            // Clears the range's text and separators but keeps the start block, which is empty
            // now; the walk reuses it through firstBlock.
            walk.cursor.setPosition(start.position());
            walk.cursor.setPosition(last.position() + last.length() - 1, QTextCursor::KeepAnchor);
            walk.cursor.removeSelectedText();
        }
        walk.firstBlock = newCount > 0;
    } else {
        // A pure insertion, where first > 0 is guaranteed by the fallback. The cursor goes to the
        // end of the preceding block's text, and each insertBlock adds after it, also when first
        // equals the block count.
        const QTextBlock before = target.findBlockByNumber(first - 1);
        walk.cursor.setPosition(before.position() + before.length() - 1);
        walk.firstBlock = false;
    }
    std::vector<int> path;
    for (int i = from; i < from + newCount; ++i) {
        path.assign(1, i);
        walkBlock(walk, doc.content[static_cast<std::size_t>(i)], path, BlockContext {}, 0);
    }
    walk.cursor.endEditBlock();
    // The later blocks still sit at their old indices here, from end onward, so their top-level
    // path index shifts before the splice. Replacing 1 child by 3 adds 2 to each.
    const int delta = newCount - oldCount;
    if (delta != 0) {
        for (std::size_t i = static_cast<std::size_t>(end); i < m_blocks.size(); ++i) {
            m_blocks[i].path.front() += delta;
        }
    }
    // Swapping the old range for the fresh records keeps m_blocks[n] describing QTextBlock n.
    m_blocks.erase(m_blocks.begin() + first, m_blocks.begin() + end);
    m_blocks.insert(m_blocks.begin() + first, std::make_move_iterator(fresh.begin()),
        std::make_move_iterator(fresh.end()));
    // False tells the caller the document was edited in place.
    return false;
}

bool NoteRenderer::rerenderBlock(QTextDocument& target, int blockNumber, const Node& node)
{
    // Containers are refused, because they may need several QTextBlocks and not one.
    if (blockNumber < 0 || blockNumber >= static_cast<int>(m_blocks.size())
        || !(isTextblockType(node.type) || node.type == NodeType::HorizontalRule)) {
        return false;
    }
    QTextBlock block = target.findBlockByNumber(blockNumber);
    if (!block.isValid()) {
        return false;
    }
    QTextCursor cursor(block);
    cursor.beginEditBlock();
    // Selects to the end of the block's text, not its separator, so the block itself and the block
    // numbers after it stay.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Reuses the stored context, so margin, marker, quote bars and first-block flag stay as the
    // walk set them.
    cursor.setBlockFormat(blockFormat(node, m_blocks[blockNumber].context));
    cursor.setBlockCharFormat(blockCharFormat(node));
    writeInline(cursor, node);
    cursor.endEditBlock();
    return true;
}

QString NoteRenderer::markerText(const QTextBlock& block)
{
    return block.blockFormat().property(MarkerProperty).toString();
}

void NoteRenderer::paintDecorations(QPainter& painter, const QTextDocument& document, const QRectF& clip)
{
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const qreal margin = document.documentMargin();
    QRectF previous;
    QVariantList previousBars;
    // Start at the last block that ends above the clip (its bars join the first visible block's), found
    // by bisection: the prompter paints a strip per playback step, deep inside long notes.
    int low = 0;
    int high = document.blockCount() - 1;
    while (low < high) {
        // Rounds up so that `low = middle` always moves. The search ends at the last block whose
        // bottom lies above the clip, or at 0 if there is none, assuming blocks are laid out top
        // to bottom.
        const int middle = (low + high + 1) / 2;
        if (layout->blockBoundingRect(document.findBlockByNumber(middle)).bottom() < clip.top()) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    QTextBlock first = document.findBlockByNumber(low);
    // Block 0 may itself intersect the clip; only a block wholly above serves as `previous`, for
    // joining bars.
    if (first.isValid() && layout->blockBoundingRect(first).bottom() < clip.top()) {
        previous = layout->blockBoundingRect(first);
        previousBars = first.blockFormat().property(QuoteBarsProperty).toList();
        first = first.next();
    }
    painter.save();
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        const QTextBlockFormat format = block.blockFormat();
        const QVariantList bars = format.property(QuoteBarsProperty).toList();
        // Blocks outside the clip paint nothing but still update `previous` below.
        if (rect.bottom() >= clip.top() && rect.top() <= clip.bottom()) {
            const QTextCharFormat charFormat = block.charFormat();
            const QColor color = charFormat.foreground().color();
            QColor faint = color;
            // Bars and rules use the block's text colour at 45 % of its opacity.
            faint.setAlphaF(color.alphaF() * 0.45f);
            for (const QVariant& bar : bars) {
                // Join the bar to the previous block's when both stand in the same quote.
                const qreal top
                    = previousBars.contains(bar) && previous.isValid() ? previous.bottom() : rect.top();
                painter.fillRect(
                    QRectF(margin + bar.toReal(), top, kQuoteBarWidth, rect.bottom() - top), faint);
            }
            const QString marker = format.property(MarkerProperty).toString();
            QTextLayout* textLayout = block.layout();
            if (!marker.isEmpty() && textLayout && textLayout->lineCount() > 0) {
                const QTextLine line = textLayout->lineAt(0);
                QFont font = document.defaultFont();
                // The marker takes the block's own pixel size, so a heading inside a list gets a
                // marker of heading size.
                font.setPixelSize(qMax(1, charFormat.property(QTextFormat::FontPixelSize).toInt()));
                const QFontMetricsF metrics(font);
                const qreal textLeft = margin + format.leftMargin();
                const qreal baseline = rect.top() + line.y() + line.ascent();
                const qreal width = metrics.horizontalAdvance(marker);
                painter.setFont(font);
                painter.setPen(color);
                // Right-aligned just left of the text. At 14 px with a 28 px indent, the marker
                // ends 0.6 average character widths before document margin + 28.
                painter.drawText(
                    QPointF(textLeft - width - metrics.averageCharWidth() * 0.6, baseline), marker);
            }
            if (format.property(RuleProperty).toBool()) {
                // A 1 px line at the block's vertical centre, from the text's left edge to the
                // block's right edge.
                const qreal y = rect.center().y();
                painter.fillRect(
                    QRectF(margin + format.leftMargin(), y, rect.right() - margin - format.leftMargin(), 1.0),
                    faint);
            }
        }
        // The first block entirely below the clip ends the loop; it paints nothing.
        if (rect.top() > clip.bottom()) {
            break;
        }
        previous = rect;
        previousBars = bars;
    }
    painter.restore();
}

} // namespace kavro
