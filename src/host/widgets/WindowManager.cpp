/*
 * Creates HostWindows under unique labels and keeps them in a label-keyed map of guarded pointers.
 * It forwards each window's close requests. Whatever destroys a window, its entry is removed and
 * windowClosed is emitted.
 */
#include "host/widgets/WindowManager.h"

#include "host/widgets/HostWindow.h"

#include <QWindow>

namespace kavro {

WindowManager::WindowManager(InterfaceRoot& root, QObject* parent)
    : QObject(parent)
    , m_root(root)
{
}

WindowManager::~WindowManager()
{
    // The connections are cut first so that the destroyed handler neither erases from m_windows
    // while this loop walks it nor emits windowClosed from a manager being torn down.
    for (auto& [label, window] : m_windows) {
        if (window) {
            disconnect(window, nullptr, this, nullptr);
            delete window.data();
        }
    }
}

Result<HostWindow*> WindowManager::create(const WindowOptions& options)
{
    // An empty label and a label already in use are both refused before any widget is built.
    if (options.label.isEmpty()) {
        return Result<HostWindow*>::failure(QStringLiteral("a window needs a label"));
    }
    if (window(options.label)) {
        return Result<HostWindow*>::failure(
            QStringLiteral("a window with label `%1` already exists").arg(options.label));
    }
    auto* window = new HostWindow(m_root, options);
    // Creating the native window now reveals a windowing system that refuses it.
    window->winId();
    // With no platform window behind the widget, the windowing system refused it, so the widget is
    // deleted before anything can refer to it.
    if (!window->windowHandle() || !window->windowHandle()->handle()) {
        delete window;
        return Result<HostWindow*>::failure(
            QStringLiteral("the window `%1` could not be created").arg(options.label));
    }
    // Copied so that the destroyed handler captures its own label instead of a reference into
    // options.
    const QString label = options.label;
    m_windows[label] = window;
    connect(window, &HostWindow::closeRequested, this, &WindowManager::closeRequested);
    connect(window, &QObject::destroyed, this, [this, label] {
        m_windows.erase(label);
        emit windowClosed(label);
    });
    // Both flags may be set: each is ORed into the current state, fullscreen after maximized.
    if (options.maximized) {
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
    }
    if (options.fullscreen) {
        window->setWindowState(window->windowState() | Qt::WindowFullScreen);
    }
    if (options.visible) {
        window->show();
        // Focus is asked for only when the window is shown, so options.focus on a hidden window
        // does nothing.
        if (options.focus) {
            window->raise();
            window->activateWindow();
        }
    }
    emit windowCreated(label);
    return Result<HostWindow*>::success(window);
}

void WindowManager::createWindow(const WindowOptions& options, Callback<QString> done)
{
    const Result<HostWindow*> result = create(options);
    Result<QString> answer = result ? Result<QString>::success(QStringLiteral("created"))
                                    : Result<QString>::failure(result.error());
    // Queued, so done never runs inside the caller of createWindow, even when creation fails at
    // once.
    QMetaObject::invokeMethod(
        this, [done = std::move(done), answer = std::move(answer)] { done(answer); }, Qt::QueuedConnection);
}

HostWindow* WindowManager::window(const QString& label) const
{
    const auto it = m_windows.find(label);
    return it != m_windows.end() ? it->second.data() : nullptr;
}

QStringList WindowManager::labels() const
{
    QStringList labels;
    for (const auto& [label, window] : m_windows) {
        // Skips entries whose window is already gone but whose destroyed handler has not erased
        // them yet.
        if (window) {
            labels.append(label);
        }
    }
    return labels;
}

bool WindowManager::close(const QString& label)
{
    HostWindow* target = window(label);
    if (!target) {
        return false;
    }
    // This only sends a close event, which the window may ignore, so true means just that the
    // label existed.
    target->close();
    return true;
}

} // namespace kavro
