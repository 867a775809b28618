#include "prompter/widgets/PrompterScrollArea.h"

#include "notes/NoteRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QBackingStore>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTextDocument>
#include <cmath>

namespace kavro {
namespace {

// A scroll bar that repaints on a value change only when its handle moves. Playback changes the value
// every tick, while over a long note the handle moves one pixel every hundred ticks or so.
class QuietScrollBar final : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderValueChange && isVisible() && handleRect() == m_paintedHandle) {
            return; // nothing drawn depends on the value but the handle
        }
        QScrollBar::sliderChange(change);
    }
    void paintEvent(QPaintEvent* event) override
    {
        m_paintedHandle = handleRect();
        QScrollBar::paintEvent(event);
    }

private:
    QRect handleRect() const
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    }

    QRect m_paintedHandle;
};

} // namespace

PrompterScrollArea::PrompterScrollArea(QTextDocument& document, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_document(document)
    , m_cache([this](QPainter& painter, const QRect& area) { paintContent(painter, area); })
{
    setVerticalScrollBar(new QuietScrollBar(Qt::Vertical, this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // The viewport paints every pixel of what it is asked to paint (see paintContent), so nothing behind
    // it needs painting first, and Qt may move its pixels when it scrolls.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(20);
    connect(m_document.documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
        [this] { relayout(); });
    // Any edit or new format (a re-rendered block keeps the size as often as not) makes the rows stale.
    connect(&m_document, &QTextDocument::contentsChanged, this, [this] { dropRendered(); });
}

void PrompterScrollArea::dropRendered()
{
    m_cache.drop();
    // While a note update holds the layout, releaseLayout() repaints only the part that changed.
    if (!m_held && !m_repaintLater) {
        viewport()->update();
    }
}

void PrompterScrollArea::setBackground(std::optional<QColor> color)
{
    m_background = color;
    dropRendered();
}

void PrompterScrollArea::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        dropRendered();
    }
    QAbstractScrollArea::changeEvent(event);
}

void PrompterScrollArea::setTrailingHeight(int height)
{
    if (height != m_trailingHeight) {
        m_trailingHeight = height;
        relayout();
    }
}

void PrompterScrollArea::setMirrored(bool horizontal, bool vertical)
{
    if (horizontal != m_mirrorH || vertical != m_mirrorV) {
        m_mirrorH = horizontal;
        m_mirrorV = vertical;
        viewport()->update();
    }
}

void PrompterScrollArea::holdLayout(bool hold)
{
    m_held = hold;
    if (!hold) {
        relayout();
    }
}

void PrompterScrollArea::releaseLayout(const QRect& area)
{
    m_held = false;
    m_repaintLater = true;
    relayout();
    m_repaintLater = false;
    const QRect visible = area & viewport()->rect();
    if (!visible.isEmpty()) {
        viewport()->update(flipped(visible));
    }
}

void PrompterScrollArea::relayout()
{
    if (m_held) {
        return;
    }
    const int width = viewport()->width();
    if (m_document.textWidth() != width) {
        m_document.setTextWidth(width);
    }
    m_textHeight = static_cast<int>(std::ceil(m_document.size().height()));
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(qMax(1, viewport()->height()));
    bar->setRange(0, qMax(0, m_textHeight + m_trailingHeight - viewport()->height()));
    dropRendered();
}

PrompterScrollArea::Hit PrompterScrollArea::hitAt(QPoint point) const
{
    const int y = m_mirrorV ? viewport()->height() - 1 - point.y() : point.y();
    const int contentY = verticalScrollBar()->value() + y;
    if (contentY < m_textHeight) {
        return Hit::Text;
    }
    return contentY < m_textHeight + m_trailingHeight ? Hit::TrailingBlock : Hit::Bare;
}

QRect PrompterScrollArea::flipped(const QRect& rect) const
{
    const QRect area = viewport()->rect();
    QRect out = rect;
    if (m_mirrorH) {
        out.moveLeft(area.width() - rect.x() - rect.width());
    }
    if (m_mirrorV) {
        out.moveTop(area.height() - rect.y() - rect.height());
    }
    return out;
}

bool PrompterScrollArea::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        relayout();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void PrompterScrollArea::scrollContentsBy(int, int dy)
{
    QWidget* port = viewport();
    if (dy == 0) {
        return;
    }
    // A vertical flip shows the text upside down: moving it up the page moves its picture down.
    const int shift = m_mirrorV ? -dy : dy;
    if (qAbs(dy) >= port->height() || !port->isVisible()) {
        port->update();
        return;
    }
    const Overlays overlays = m_overlays ? m_overlays() : Overlays {};
    const QRegion covered = overlays.covered & port->rect();
    // Each free rectangle is moved on its own; the row it uncovers is painted, and so is everything under
    // a see-through overlay (its content moved too, and the overlay is drawn over it again). Under an
    // opaque overlay nothing of the text shows: it is neither moved nor painted.
    const QRegion free = QRegion(port->rect()) - covered;
    for (const QRect& rect : free) {
        port->scroll(0, shift, rect);
    }
    const QRegion seen = covered - overlays.opaque;
    if (!seen.isEmpty()) {
        port->update(seen);
    }
}

QColor PrompterScrollArea::baseColor() const
{
    const QWidget* top = window();
    return top->testAttribute(Qt::WA_TranslucentBackground) ? QColor(Qt::transparent)
                                                            : top->palette().color(QPalette::Window);
}

QImage::Format PrompterScrollArea::surfaceFormat() const
{
    QBackingStore* store = window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Image) {
        return static_cast<const QImage*>(device)->format();
    }
    return QImage::Format_Invalid;
}

void PrompterScrollArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QWidget* port = viewport();
    const QColor base = baseColor();
    if (base != m_cachedBase) {
        m_cachedBase = base;
        m_cache.drop();
    }
    m_cache.configure(port->width(), port->height(), surfaceFormat(), port->devicePixelRatioF());
    const int offset = verticalScrollBar()->value();
    for (const QRect& rect : event->region()) {
        m_paintedPixels += qint64(rect.width()) * rect.height();
        if (!m_cache.isUsable()) {
            paintDirect(painter, rect);
            continue;
        }
        // The ring holds the unflipped picture; a mirrored view copies it flipped.
        m_cache.draw(painter, rect.topLeft(), flipped(rect).translated(0, offset), m_mirrorH, m_mirrorV);
    }
}

void PrompterScrollArea::paintDirect(QPainter& painter, const QRect& area)
{
    const int offset = verticalScrollBar()->value();
    const QRect source = flipped(area);
    if (!m_mirrorH && !m_mirrorV) {
        painter.save();
        painter.setClipRect(area);
        painter.translate(0, -offset);
        paintContent(painter, source.translated(0, offset));
        painter.restore();
        return;
    }
    // Draw the unflipped picture of the matching area into an image and copy it flipped: the mirror
    // image is then exact to the pixel, which a flipped painter transform (glyph hinting) is not.
    QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter imagePainter(&image);
        imagePainter.translate(-source.left(), -source.top() - offset);
        paintContent(imagePainter, source.translated(0, offset));
    }
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), image.mirrored(m_mirrorH, m_mirrorV));
    painter.setCompositionMode(mode);
}

void PrompterScrollArea::paintContent(QPainter& painter, const QRect& area) const
{
    // Every pixel is set: see-through where the window is translucent (the desktop shows), else the
    // window's own colour, then the background colour over it, then the text.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, baseColor());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_background) {
        painter.fillRect(area, *m_background);
    }
    painter.setClipRect(area, Qt::IntersectClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(area);
    context.palette = palette();
    m_document.documentLayout()->draw(&painter, context);
    NoteRenderer::paintDecorations(painter, m_document, context.clip);
    painter.restore();
}

void PrompterScrollArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        if (hitAt(event->position().toPoint()) != Hit::TrailingBlock) {
            m_pressAt = event->globalPosition();
        }
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PrompterScrollArea::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressAt && (event->buttons() & Qt::LeftButton)) {
        event->accept();
        if ((event->globalPosition() - *m_pressAt).manhattanLength() >= kMoveThresholdPx) {
            m_pressAt.reset();
            emit pressed();
        }
        return;
    }
    m_pressAt.reset();
    QAbstractScrollArea::mouseMoveEvent(event);
}

void PrompterScrollArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_pressAt) {
        m_pressAt.reset();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PrompterScrollArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        m_pressAt.reset();
        if (hitAt(event->position().toPoint()) != Hit::TrailingBlock) {
            emit doublePressed();
        }
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

} // namespace kavro
