#pragma once
// The prompter's scroll area: the rendered note text, then an empty block (half the view's height) so
// the last line can scroll up to the middle. The viewport paints everything itself (the background
// colour, or nothing when the colour is unusable, then the text) and reports presses on the text or the
// bare area, which move the window; presses on the empty block move nothing.
//
// Scrolling moves the pixels already drawn (QWidget::scroll) and paints only the strip that comes into
// view. Qt copies pixels only where no sibling widget lies above them, so the view names its overlays
// (progress strip, close button, guide band, control bar): the parts of the viewport outside them are
// moved, the parts under see-through ones are painted again, and those under opaque ones (the progress
// strip) are left alone, since nothing of them shows.
//
// The text is not drawn on every paint: the rendered rows are kept in a ring (ScrollContentCache) a chunk
// ahead of the view, and painting copies from it. Any change of the text, its width, the background or
// the window's colour drops the ring. The scroll bar repaints only when its handle moves.
//
// Mirroring flips the drawn text surface horizontally and/or vertically (for reading through a beam
// splitter): the offset, the scroll bar and the progress work as before, only the picture is flipped,
// so with a vertical flip the start of the text is at the bottom and scrolling moves the text down.
#include "prompter/widgets/ScrollContentCache.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QRegion>
#include <functional>
#include <optional>

class QTextDocument;

namespace kavro {

class PrompterScrollArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class Hit { Text, TrailingBlock, Bare };

    PrompterScrollArea(QTextDocument& document, QWidget* parent = nullptr);

    void setBackground(std::optional<QColor> color);
    void setTrailingHeight(int height);
    int trailingHeight() const { return m_trailingHeight; }
    // Height of the laid-out text (the document with its margins), in pixels.
    int textHeight() const { return m_textHeight; }
    // Lays the text out again at the viewport's width (after a new text, size or font).
    void relayout();
    // While the document is rebuilt its size passes through empty; holding the layout keeps the scroll
    // range from shrinking on the way. relayout() runs when the hold ends.
    void holdLayout(bool hold);
    // Ends a hold as holdLayout(false) does, but repaints only `area` (viewport coordinates, as if
    // unmirrored) instead of the whole viewport: a new note that changed only that part of the view.
    void releaseLayout(const QRect& area);

    void setMirrored(bool horizontal, bool vertical);
    bool mirroredHorizontally() const { return m_mirrorH; }
    bool mirroredVertically() const { return m_mirrorV; }
    // The regions (viewport coordinates) covered by widgets drawn above the area: all of them, and the
    // part of it they paint fully opaque.
    struct Overlays {
        QRegion covered;
        QRegion opaque;
    };
    void setOverlays(std::function<Overlays()> overlays) { m_overlays = std::move(overlays); }

    // What a press at `point` (viewport coordinates) lands on.
    Hit hitAt(QPoint point) const;
    // Pixels the viewport has painted since the last reset (for tests and the benchmark).
    qint64 paintedPixels() const { return m_paintedPixels; }
    void resetPaintedPixels() { m_paintedPixels = 0; }
    // Rows of text rendered into the ring since construction (for tests and the benchmark).
    qint64 renderedRows() const { return m_cache.renderedRows(); }
    // Paints the viewport's picture of the current offset into `painter` without the ring, straight
    // from the document (mirrored as set), at the viewport's size: what a paint must equal.
    void paintDirect(QPainter& painter, const QRect& area);

    // How far the pointer must travel with the button held before a press on the text becomes a move of
    // the window. Starting the move at the press itself would hand the pointer to the window system, and
    // the second press of a double press would never arrive.
    static constexpr int kMoveThresholdPx = 4;

signals:
    // The button went down on the text or the bare area and the pointer has since moved at least
    // kMoveThresholdPx with it held: the window should follow the pointer from here.
    void pressed();
    void doublePressed();

protected:
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Paints `area` of the content (0 at the top of the text) into `painter`, which maps content
    // coordinates: every pixel of it is set.
    void paintContent(QPainter& painter, const QRect& area) const;
    QRect flipped(const QRect& rect) const;
    // The colour under the background: see-through on a translucent window, else the window's colour.
    QColor baseColor() const;
    // The pixel format of the window's backing store (Format_Invalid when it cannot be told).
    QImage::Format surfaceFormat() const;
    void dropRendered();

    QTextDocument& m_document;
    std::optional<QColor> m_background;
    std::function<Overlays()> m_overlays;
    ScrollContentCache m_cache;
    QColor m_cachedBase;
    int m_trailingHeight = 0;
    int m_textHeight = 0;
    bool m_held = false;
    bool m_repaintLater = false; // relayout() leaves the repaint to releaseLayout()
    bool m_mirrorH = false;
    bool m_mirrorV = false;
    qint64 m_paintedPixels = 0;
    std::optional<QPointF> m_pressAt; // global position of a press that may still become a move
};

} // namespace kavro
