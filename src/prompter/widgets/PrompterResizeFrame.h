#pragma once
// Resize edges and a corner grip for a frameless window: thin strips along the four sides and the four
// corners, and a visible grip in the bottom-right corner, laid over the window's content. A press asks
// the window system to resize (QWindow::startSystemResize, which Windows and window managers offer);
// where it cannot (X11 without a window manager), the handle resizes the window itself while the
// button is held. The window never becomes smaller than its minimum size.
//
// The strips paint a nearly transparent fill: on a transparent window, pixels with no alpha at all
// would let the press through to whatever lies below.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

namespace kavro {

class PrompterResizeHandle;

class PrompterResizeFrame : public QObject {
    Q_OBJECT
public:
    static constexpr int kEdge = 6; // thickness of the side strips
    static constexpr int kCorner = 14; // size of the corner squares
    static constexpr int kGrip = 16; // the visible grip in the bottom-right corner

    // Attaches to `window` (a top-level widget) for its whole life.
    explicit PrompterResizeFrame(QWidget* window);

    // The window's rectangle after the pointer moved by `delta` while `edges` were held, given the
    // rectangle at the press; the opposite sides stay put and the size stays within [minimum, maximum].
    static QRect resized(
        const QRect& start, Qt::Edges edges, const QPoint& delta, const QSize& minimum, const QSize& maximum);

    PrompterResizeHandle* handle(Qt::Edges edges) const;
    PrompterResizeHandle* grip() const { return m_grip; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutHandles();
    void raiseHandles();

    QPointer<QWidget> m_window;
    std::vector<PrompterResizeHandle*> m_handles; // sides and corners
    PrompterResizeHandle* m_grip = nullptr;
    bool m_raisePending = false;
};

// One handle: resizes the window at the given edges while pressed.
class PrompterResizeHandle : public QWidget {
    Q_OBJECT
public:
    PrompterResizeHandle(Qt::Edges edges, bool visibleGrip, QWidget* window);

    Qt::Edges edges() const { return m_edges; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const Qt::Edges m_edges;
    const bool m_visibleGrip;
    bool m_dragging = false;
    QPointF m_pressGlobal;
    QRect m_startGeometry;
};

} // namespace kavro
