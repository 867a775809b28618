#include "prompter/widgets/PrompterScrollArea.h"

#include "notes/NoteRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <cmath>

namespace kavro {

PrompterScrollArea::PrompterScrollArea(QTextDocument& document, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_document(document)
{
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
}

void PrompterScrollArea::setBackground(std::optional<QColor> color)
{
    m_background = color;
    viewport()->update();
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
    if (!m_repaintLater) {
        viewport()->update();
    }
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
    const QRegion overlays = m_overlays ? m_overlays() & port->rect() : QRegion();
    if (qAbs(dy) >= port->height() || !port->isVisible()) {
        port->update();
        return;
    }
    // Each free rectangle is moved on its own; the row it uncovers is painted, and so is everything under
    // an overlay (its content moved too, and the overlay is drawn over it again).
    const QRegion free = QRegion(port->rect()) - overlays;
    for (const QRect& rect : free) {
        port->scroll(0, shift, rect);
    }
    if (!overlays.isEmpty()) {
        port->update(overlays);
    }
}

void PrompterScrollArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const bool mirrored = m_mirrorH || m_mirrorV;
    for (const QRect& rect : event->region()) {
        m_paintedPixels += qint64(rect.width()) * rect.height();
        if (!mirrored) {
            paintContent(painter, rect);
            continue;
        }
        // Draw the unflipped picture of the matching area into an image and copy it flipped: the mirror
        // image is then exact to the pixel, which a flipped painter transform (glyph hinting) is not.
        const QRect source = flipped(rect);
        QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter imagePainter(&image);
            imagePainter.translate(-source.topLeft());
            paintContent(imagePainter, source);
        }
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(rect.topLeft(), image.mirrored(m_mirrorH, m_mirrorV));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
}

void PrompterScrollArea::paintContent(QPainter& painter, const QRect& area) const
{
    // Every pixel is set: see-through where the window is translucent (the desktop shows), else the
    // window's own colour, then the background colour over it, then the text.
    const QWidget* top = window();
    const QColor base = top->testAttribute(Qt::WA_TranslucentBackground)
        ? QColor(Qt::transparent)
        : top->palette().color(QPalette::Window);
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(area, base);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_background) {
        painter.fillRect(area, *m_background);
    }
    painter.setClipRect(area);
    const int offset = verticalScrollBar()->value();
    painter.translate(0, -offset);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(area.translated(0, offset));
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
            emit pressed();
        }
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PrompterScrollArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        if (hitAt(event->position().toPoint()) != Hit::TrailingBlock) {
            emit doublePressed();
        }
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

} // namespace kavro
