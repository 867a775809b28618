#pragma once
// Renders a note tree into a QTextDocument for reading (the prompter) and, later, for the editor view.
//
// One QTextBlock per model textblock (paragraph, heading, codeBlock), per horizontalRule and per empty
// container (a list item or quote without blocks still shows its marker or bar). blocks()[n] tells which
// model node QTextBlock number n shows, as a path of child indices from the doc, so a view can map
// positions both ways and re-render one block in place (rerenderBlock) instead of the whole tree.
// Inside a block, hard breaks and code-block line ends are U+2028 line separators: one model character
// each, so inline offsets of the model and of the QTextBlock agree.
//
// What QTextDocument cannot draw by itself (list markers with an arbitrary start number, quote bars,
// horizontal rules) is stored as block properties and painted by paintDecorations() after the text.
#include "notes/NoteDocument.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QVariantList>
#include <vector>

class QPainter;
class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace kavro {

struct NoteRenderStyle {
    int fontPixelSize = 14; // body text; headings scale from it
    QColor textColor = QColor(0, 0, 0);
    QColor codeBackground = QColor(128, 128, 128, 64);
    QColor highlightBackground = QColor(255, 214, 0, 150);
    QColor codeTextColor; // text of inline code; invalid: the text colour
};

class NoteRenderer {
public:
    // Block properties that paintDecorations() reads.
    enum BlockProperty {
        MarkerProperty = QTextFormat::UserProperty + 101, // QString: list marker ("•", "3.")
        QuoteBarsProperty, // QVariantList of qreal: bar x (left margins)
        RuleProperty, // bool: the block is a horizontal rule
        ModelTypeProperty, // int: NodeType of the model node shown
    };

    struct BlockContext {
        qreal leftMargin = 0;
        QVariantList quoteBars;
        QString marker;
        bool first = false; // the first block of the document (no top margin)
    };
    struct RenderedBlock {
        std::vector<int> path; // child indices from the doc to the node this block shows
        BlockContext context;
    };

    explicit NoteRenderer(NoteRenderStyle style = {});

    const NoteRenderStyle& style() const { return m_style; }
    void setStyle(const NoteRenderStyle& style) { m_style = style; }

    // Replaces everything in `target` by the rendering of `doc`.
    void render(const Node& doc, QTextDocument& target);
    const std::vector<RenderedBlock>& blocks() const { return m_blocks; }
    // The QTextBlock number that shows the node at `path`, or -1.
    int blockNumberForPath(const std::vector<int>& path) const;
    // The first QTextBlock number whose path is at or after `path` in document order (blocks().size()
    // when none is): block paths are in document order, so this is a binary search.
    int lowerBoundBlock(const std::vector<int>& path) const;
    // Replaces the QTextBlocks that showed the doc's children [from, from + oldCount) by the rendering of
    // the children [from, from + newCount) of `doc` (the new tree); every other block stays untouched.
    // Falls back to render() where an in-place edit cannot keep the first block's format; returns true then.
    bool rerenderTopLevel(QTextDocument& target, const Node& doc, int from, int oldCount, int newCount);
    // Re-renders QTextBlock `blockNumber` from `node` (the new version of the node it shows, which must
    // still be a textblock or a rule); the surrounding blocks stay untouched.
    bool rerenderBlock(QTextDocument& target, int blockNumber, const Node& node);

    // The formats the renderer uses, exposed for views and tests.
    QTextCharFormat charFormat(Marks marks, const Node& textblock) const;
    QTextCharFormat blockCharFormat(const Node& textblock) const;
    QTextBlockFormat blockFormat(const Node& block, const BlockContext& context) const;
    qreal headingPixelSize(int level) const;

    // Paints markers, quote bars and rules of the blocks that intersect `clip` (document coordinates).
    static void paintDecorations(QPainter& painter, const QTextDocument& document, const QRectF& clip);
    static QString markerText(const QTextBlock& block);

private:
    struct Walk;
    void emitBlock(Walk& walk, const Node& node, const std::vector<int>& path, BlockContext context);
    void walkBlock(
        Walk& walk, const Node& node, std::vector<int>& path, BlockContext context, int bulletDepth);
    void writeInline(QTextCursor& cursor, const Node& textblock) const;
    void walkInline(QTextCursor& cursor, const Node& node, const Node& textblock) const;

    NoteRenderStyle m_style;
    std::vector<RenderedBlock> m_blocks;
};

} // namespace kavro
