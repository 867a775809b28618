#pragma once
// Creates and tracks the program's windows by label. The process ends when its last window has
// closed (QApplication's quitOnLastWindowClosed); closing one window leaves the others running.
#include "host/Result.h"
#include "host/WindowOptions.h"

#include <QObject>
#include <QPointer>
#include <map>

namespace kavro {

class HostWindow;
class InterfaceRoot;

class WindowManager : public QObject {
    Q_OBJECT
public:
    explicit WindowManager(InterfaceRoot& root, QObject* parent = nullptr);
    ~WindowManager() override;

    // Creates, shows (if visible) and focuses (if asked) the window; the error text says why not.
    Result<HostWindow*> create(const WindowOptions& options);
    // The same, reported asynchronously with "created" (for callers that treat it as a host call).
    void createWindow(const WindowOptions& options, Callback<QString> done);

    HostWindow* window(const QString& label) const;
    QStringList labels() const;
    // Asks the window to close (its close guard may refuse); false when there is no such window.
    bool close(const QString& label);

signals:
    void windowCreated(const QString& label);
    void closeRequested(const QString& label);
    void windowClosed(const QString& label);

private:
    InterfaceRoot& m_root;
    std::map<QString, QPointer<HostWindow>> m_windows;
};

} // namespace kavro
