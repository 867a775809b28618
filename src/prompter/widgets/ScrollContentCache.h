#pragma once
// Rendered rows of a tall picture that scrolls vertically (the prompter's text over its background),
// kept in a ring so that a scroll paints the newly exposed row by copying pixels instead of laying out
// and drawing text again. Rows are rendered in chunks of kChunkRows ahead of where they are asked for;
// the ring holds the visible height plus a chunk on each side, so scrolling 1 px per tick renders one
// chunk every kChunkRows ticks. Any change of the picture must drop() the rows.
//
// Coordinates: "content" rows are the picture's own (0 at its top); the render function paints a
// content area with its painter already translated so that content coordinates land in the ring.
// The ring's image has the format and device pixel ratio of the surface it is copied to, so a copy is
// exact to the pixel; only whole-number pixel ratios are supported (isUsable()).
#include <QImage>
#include <QRect>
#include <functional>

class QPainter;

namespace kavro {

class ScrollContentCache {
public:
    static constexpr int kChunkRows = 96;
    using Render = std::function<void(QPainter& painter, const QRect& contentArea)>;

    explicit ScrollContentCache(Render render);

    // The picture's width, the visible height, the target's pixel format and device pixel ratio. A
    // change of any of them drops the rendered rows.
    void configure(int width, int visibleHeight, QImage::Format format, qreal devicePixelRatio);
    bool isUsable() const;
    // The picture changed: every row is rendered again when next asked for.
    void drop();

    // Paints the content area `source` at `target` (its top-left, in the painter's coordinates) with
    // CompositionMode_Source, flipped as asked. `source` must be no taller than the visible height.
    void draw(QPainter& painter, const QPoint& target, const QRect& source, bool flipH, bool flipV);

    // Rows rendered since construction (tests and benchmarks count them).
    qint64 renderedRows() const { return m_renderedRows; }
    // The content rows held now: [validTop, validBottom).
    int validTop() const { return m_top; }
    int validBottom() const { return m_bottom; }

private:
    void ensureRows(int top, int bottom);
    void renderRows(int top, int bottom);
    int ringRow(int contentY) const;
    int ringHeight() const { return m_visibleHeight + 2 * kChunkRows; }

    Render m_render;
    QImage m_ring;
    int m_width = 0;
    int m_visibleHeight = 0;
    int m_scale = 1;
    QImage::Format m_format = QImage::Format_Invalid;
    qreal m_ratio = 1;
    int m_top = 0;
    int m_bottom = 0;
    qint64 m_renderedRows = 0;
};

} // namespace kavro
