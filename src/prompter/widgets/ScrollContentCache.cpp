/*
 * Keeps a band of rendered content rows in a ring image, so scrolling paints only the rows newly
 * shown. configure sizes the ring and drops what is held. draw asks ensureRows for the wanted
 * rows, which calls the render callback through renderRows for any that are missing, then copies
 * them out of the ring. Content row y sits at ring row y modulo the ring's height, and
 * m_top..m_bottom is the held span, never longer than the ring.
 */
#include "prompter/widgets/ScrollContentCache.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kavro {

ScrollContentCache::ScrollContentCache(Render render)
    : m_render(std::move(render))
{
}

void ScrollContentCache::configure(
    int width, int visibleHeight, QImage::Format format, qreal devicePixelRatio)
{
    // Unchanged settings keep the held rows. Any change discards them.
    if (width == m_width && visibleHeight == m_visibleHeight && format == m_format
        && devicePixelRatio == m_ratio && !m_ring.isNull()) {
        return;
    }
    m_width = width;
    m_visibleHeight = visibleHeight;
    m_format = format;
    m_ratio = devicePixelRatio;
    // With a ratio of 1.5 the scale rounds to 2; isUsable then fails (1.5 ≠ 2), no ring is made
    // and draw paints nothing.
    m_scale = std::max(1, static_cast<int>(std::lround(devicePixelRatio)));
    drop();
    m_ring = QImage();
    if (isUsable()) {
        m_ring = QImage(m_width * m_scale, ringHeight() * m_scale, m_format);
        m_ring.setDevicePixelRatio(m_scale);
    }
}

bool ScrollContentCache::isUsable() const
{
    return m_width > 0 && m_visibleHeight > 0 && m_format != QImage::Format_Invalid
        && m_ratio == static_cast<qreal>(m_scale);
}

void ScrollContentCache::drop()
{
    m_top = 0;
    m_bottom = 0;
}

int ScrollContentCache::ringRow(int contentY) const
{
    const int height = ringHeight();
    // The second modulo keeps negative rows in range: with height 100, row -1 maps to ((-1 % 100)
    // + 100) % 100 = 99.
    return ((contentY % height) + height) % height;
}

void ScrollContentCache::ensureRows(int top, int bottom)
{
    const int height = ringHeight();
    if (m_top == m_bottom || top > m_bottom || bottom < m_top) {
        m_top = top; // nothing usable is held: start afresh at the asked rows
        m_bottom = top;
    }
    if (bottom > m_bottom) {
        // At least kChunkRows are rendered past the old bottom, so small scrolls don't call the
        // renderer for a few rows each time. The top then rises because the new rows overwrote the
        // oldest.
        const int newBottom = std::max(bottom, m_bottom + kChunkRows);
        renderRows(m_bottom, newBottom);
        m_bottom = newBottom;
        m_top = std::max(m_top, m_bottom - height);
    }
    if (top < m_top) {
        // The same as downward, mirrored: the bottom drops to the rows still left in the ring.
        const int newTop = std::min(top, m_top - kChunkRows);
        renderRows(newTop, m_top);
        m_top = newTop;
        m_bottom = std::min(m_bottom, m_top + height);
    }
}

void ScrollContentCache::renderRows(int top, int bottom)
{
    const int height = ringHeight();
    int y = top;
    while (y < bottom) {
        const int at = ringRow(y);
        // A run stops at the ring's end: with height 100, rows 95..110 render as 5 rows at 95..99,
        // then 10 at 0..9.
        const int rows = std::min(bottom - y, height - at);
        QPainter painter(&m_ring);
        painter.setClipRect(QRect(0, at, m_width, rows));
        // The callback paints in content coordinates, clipped to this slice of the ring.
        painter.translate(0, at - y);
        m_render(painter, QRect(0, y, m_width, rows));
        m_renderedRows += rows;
        y += rows;
    }
}

void ScrollContentCache::draw(
    QPainter& painter, const QPoint& target, const QRect& source, bool flipH, bool flipV)
{
    if (m_ring.isNull() || source.isEmpty()) {
        return;
    }
    const QRect area = source.intersected(QRect(0, source.top(), m_width, source.height()));
    // Areas taller than the visible height are not drawn at all.
    if (area.isEmpty() || area.height() > m_visibleHeight) {
        return;
    }
    // QRect's bottom is inclusive, hence the +1 for the exclusive end.
    ensureRows(area.top(), area.bottom() + 1);
    const int height = ringHeight();
    const int s = m_scale;
    // The asked rows lie in the ring as one run or, where they wrap round its end, as two.
    const auto copyRuns = [&](QPainter& to, const QPoint& at) {
        int done = 0;
        while (done < area.height()) {
            const int row = ringRow(area.top() + done);
            const int rows = std::min(area.height() - done, height - row);
            to.drawImage(QRect(at.x(), at.y() + done, area.width(), rows), m_ring,
                QRect(area.x() * s, row * s, area.width() * s, rows * s));
            done += rows;
        }
    };
    const QPainter::CompositionMode mode = painter.compositionMode();
    // Source mode copies pixels, transparency included, instead of blending them over the target.
    // The old mode is restored afterwards.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    if (!flipH && !flipV) {
        copyRuns(painter, target);
    } else {
        // Mirroring needs the whole area in one image, so wrapped runs are joined first.
        QImage picture(area.width() * s, area.height() * s, m_format);
        picture.setDevicePixelRatio(s);
        {
            QPainter pictured(&picture);
            pictured.setCompositionMode(QPainter::CompositionMode_Source);
            copyRuns(pictured, QPoint(0, 0));
        }
        painter.drawImage(target, picture.mirrored(flipH, flipV));
    }
    painter.setCompositionMode(mode);
}

} // namespace kavro
