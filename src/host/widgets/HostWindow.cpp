#include "host/widgets/HostWindow.h"

#include "host/widgets/WindowView.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QVBoxLayout>

namespace kavro {

HostWindow::HostWindow(InterfaceRoot& root, const WindowOptions& options)
    : QWidget(nullptr)
    , m_root(root)
    , m_options(options)
{
    setObjectName(options.label);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(options.title);

    Qt::WindowFlags flags = Qt::Window;
    if (!options.decorations) {
        flags |= Qt::FramelessWindowHint;
    }
    if (options.alwaysOnTop) {
        flags |= Qt::WindowStaysOnTopHint;
    }
    if (options.skipTaskbar) {
        flags |= Qt::Tool;
    }
    if (!options.focus) {
        flags |= Qt::WindowDoesNotAcceptFocus;
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    setWindowFlags(flags);
    if (options.transparent) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    setAcceptDrops(options.fileDropEnabled);

    resize(options.innerSize);
    if (!options.resizable) {
        setFixedSize(options.innerSize);
    }
    if (options.position) {
        move(*options.position);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildView(options.route);
}

HostWindow::~HostWindow()
{
    delete m_view;
}

void HostWindow::buildView(const QString& route)
{
    m_view = new WindowView(m_root, m_options.label, route, m_options.transparent, this);
    layout()->addWidget(m_view);
    // Queued: the request usually comes from inside one of the view's own handlers.
    connect(
        m_view, &WindowView::restartRequested, this,
        [this](const QString& next) {
            WindowView* old = m_view;
            layout()->removeWidget(old);
            delete old;
            buildView(next);
            m_view->show();
            emit viewRestarted(m_view);
        },
        Qt::QueuedConnection);
}

void HostWindow::closeEvent(QCloseEvent* event)
{
    // A close that the guard held back and that is now let through is the same close: its listeners
    // have already heard of it.
    if (!m_closeUnderWay) {
        m_closeUnderWay = true;
        emit closeRequested(m_options.label);
    }
    if (m_closeGuard && !m_closeGuard()) {
        event->ignore();
        return;
    }
    event->accept();
}

void HostWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Files may be dropped on the window; the program does nothing with them.
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void HostWindow::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
}

} // namespace kavro
