#pragma once
// One top-level window of the program: applies its WindowOptions and holds its current WindowView,
// which it replaces with a fresh one when the view asks for a restart.
#include "host/WindowOptions.h"

#include <QWidget>
#include <functional>

namespace kavro {

class InterfaceRoot;
class WindowView;

class HostWindow : public QWidget {
    Q_OBJECT
public:
    HostWindow(InterfaceRoot& root, const WindowOptions& options);
    ~HostWindow() override;

    const QString& label() const { return m_options.label; }
    const WindowOptions& options() const { return m_options; }
    WindowView& view() const { return *m_view; }

    // Asked before the window closes (by the user, the window manager or close()); every
    // closeRequested() listener has run by then. Returning false keeps the window open while the close
    // is being finished (a listener still releasing what the window holds): the close stays under way,
    // and a later close() that the guard lets through ends it without a second closeRequested().
    void setCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }
    // True from the first close request until the window has gone.
    bool closeUnderWay() const { return m_closeUnderWay; }

signals:
    // A request to close this window, before it closes: listeners release what the window holds.
    // Emitted once per close, also when the close guard holds the window for a while.
    void closeRequested(const QString& label);
    // The view was replaced by a fresh one (restart).
    void viewRestarted(kavro::WindowView* view);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildView(const QString& route);

    InterfaceRoot& m_root;
    const WindowOptions m_options;
    WindowView* m_view = nullptr;
    std::function<bool()> m_closeGuard;
    bool m_closeUnderWay = false;
};

} // namespace kavro
