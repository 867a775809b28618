/*
 * Lays eight nearly invisible handles (four sides, four corners) and a visible bottom-right grip
 * over a top-level window as its child widgets, and an event filter keeps them sized to the window
 * and stacked above its other children. A press on a handle first asks the window system to
 * resize. If it refuses, the handle follows the pointer itself, computing each new geometry with
 * the static resized() from the geometry and pointer position captured at the press. The frame is
 * a child of the window, so both are destroyed together.
 */
#include "prompter/widgets/PrompterResizeFrame.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace kavro {

namespace {
// Both axes means a corner: top-left and bottom-right share one diagonal cursor, the other two
// corners the other. A single axis picks the horizontal or vertical cursor.
Qt::CursorShape cursorFor(Qt::Edges edges)
{
    const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
    const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
    if (horizontal && vertical) {
        const bool mainDiagonal
            = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
        return mainDiagonal ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    }
    return horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor;
}
} // namespace

PrompterResizeFrame::PrompterResizeFrame(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    const Qt::Edges all[]
        = { Qt::TopEdge, Qt::BottomEdge, Qt::LeftEdge, Qt::RightEdge, Qt::TopEdge | Qt::LeftEdge,
              Qt::TopEdge | Qt::RightEdge, Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge };
    for (const Qt::Edges edges : all) {
        m_handles.push_back(new PrompterResizeHandle(edges, false, window));
    }
    // The grip has the same edges as the bottom-right corner but is kept outside m_handles, so
    // handle() never returns it.
    m_grip = new PrompterResizeHandle(Qt::BottomEdge | Qt::RightEdge, true, window);
    m_grip->setObjectName(QStringLiteral("prompterResizeGrip"));
    window->installEventFilter(this);
    layoutHandles();
    raiseHandles();
}

PrompterResizeHandle* PrompterResizeFrame::handle(Qt::Edges edges) const
{
    for (PrompterResizeHandle* handle : m_handles) {
        if (handle->edges() == edges) {
            return handle;
        }
    }
    return nullptr;
}

QRect PrompterResizeFrame::resized(
    const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum, const QSize& maximum)
{
    QRect r = start;
    // Lifting the minimum to 1 and the maximum to at least the minimum keeps std::clamp's low
    // bound at or below its high one.
    const int minW = std::max(1, minimum.width());
    const int minH = std::max(1, minimum.height());
    const int maxW = std::max(minW, maximum.width());
    const int maxH = std::max(minH, maximum.height());
    if (edges & Qt::LeftEdge) {
        const int width = std::clamp(start.width() - delta.x(), minW, maxW);
        // The right side stays put. For example, x 100, width 300 (right 399) and delta.x 50 give
        // width 250 and left 399 + 1 - 250 = 150; with a minimum width of 280 they give left 120.
        r.setLeft(start.right() + 1 - width);
    } else if (edges & Qt::RightEdge) {
        r.setWidth(std::clamp(start.width() + delta.x(), minW, maxW));
    }
    if (edges & Qt::TopEdge) {
        const int height = std::clamp(start.height() - delta.y(), minH, maxH);
        r.setTop(start.bottom() + 1 - height);
    } else if (edges & Qt::BottomEdge) {
        r.setHeight(std::clamp(start.height() + delta.y(), minH, maxH));
    }
    return r;
}

bool PrompterResizeFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            layoutHandles();
            break;
        case QEvent::ChildAdded:
            // A new view (a restart) is stacked above the handles: put them back on top once it is in.
            if (!m_raisePending) {
                m_raisePending = true;
                QMetaObject::invokeMethod(
                    this, [this] { raiseHandles(); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
    }
    // The event is always passed on and never swallowed.
    return QObject::eventFilter(watched, event);
}

void PrompterResizeFrame::layoutHandles()
{
    // m_window is a QPointer, so it is null once the window is gone.
    if (!m_window) {
        return;
    }
    const int w = m_window->width();
    const int h = m_window->height();
    for (PrompterResizeHandle* handle : m_handles) {
        const Qt::Edges e = handle->edges();
        const bool corner = (e & (Qt::LeftEdge | Qt::RightEdge)) && (e & (Qt::TopEdge | Qt::BottomEdge));
        QRect box;
        if (corner) {
            box = QRect(
                (e & Qt::LeftEdge) ? 0 : w - kCorner, (e & Qt::TopEdge) ? 0 : h - kCorner, kCorner, kCorner);
        } else if (e & (Qt::TopEdge | Qt::BottomEdge)) {
            // Side strips start kCorner from each end so they do not overlap the corner squares,
            // and std::max keeps their length non-negative on windows smaller than two corners.
            box = QRect(kCorner, (e & Qt::TopEdge) ? 0 : h - kEdge, std::max(0, w - 2 * kCorner), kEdge);
        } else {
            box = QRect((e & Qt::LeftEdge) ? 0 : w - kEdge, kCorner, kEdge, std::max(0, h - 2 * kCorner));
        }
        handle->setGeometry(box);
    }
    // The 16 px grip covers the 14 px corner square and 2 px of the neighbouring strips, and
    // raiseHandles() stacks it above them.
    m_grip->setGeometry(w - kGrip, h - kGrip, kGrip, kGrip);
}

void PrompterResizeFrame::raiseHandles()
{
    // Cleared here so the next ChildAdded schedules a fresh raise.
    m_raisePending = false;
    for (PrompterResizeHandle* handle : m_handles) {
        handle->raise();
        handle->show();
    }
    m_grip->raise();
    m_grip->show();
}

PrompterResizeHandle::PrompterResizeHandle(Qt::Edges edges, bool visibleGrip, QWidget* window)
    : QWidget(window)
    , m_edges(edges)
    , m_visibleGrip(visibleGrip)
{
    setCursor(cursorFor(edges));
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
}

void PrompterResizeHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 1));
    if (!m_visibleGrip) {
        return;
    }
    // Three short diagonal ridges, light on the dark window.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 160), 1.5));
    const qreal s = width();
    for (int i = 1; i <= 3; ++i) {
        // With s = 16 the ridges run from (14,10) to (10,14), from (14,6) to (6,14) and from
        // (14,2) to (2,14), each inset 2 px from the corner.
        const qreal d = i * s / 4.0;
        painter.drawLine(QPointF(s - 2, s - 2 - d), QPointF(s - 2 - d, s - 2));
    }
}

void PrompterResizeHandle::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    QWidget* top = window();
    // When startSystemResize returns false, the handle falls back to resizing the window itself.
    if (QWindow* handle = top->windowHandle(); handle && handle->startSystemResize(m_edges)) {
        return; // the window system takes over
    }
    m_dragging = true;
    // Every move is computed from this press position and start geometry rather than step by step,
    // so rounding never accumulates.
    m_pressGlobal = event->globalPosition();
    m_startGeometry = top->geometry();
}

void PrompterResizeHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    QWidget* top = window();
    const QPoint delta = (event->globalPosition() - m_pressGlobal).toPoint();
    const QRect next = PrompterResizeFrame::resized(
        m_startGeometry, m_edges, delta, top->minimumSize(), top->maximumSize());
    // When clamping leaves the rectangle unchanged, setGeometry is skipped.
    if (next != top->geometry()) {
        top->setGeometry(next);
    }
}

void PrompterResizeHandle::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace kavro
