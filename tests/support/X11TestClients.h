#pragma once
// Other X clients for tests that need a real X server: a focused window that records the key presses
// it receives, a client that holds a key grab, and xdotool to type. The helper executable is
// tests/host/X11ClientHelper.cpp (target kavro-x11-client-helper); pass its path.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace kavro::test {

// Types keys through XTEST, as a user would ("ctrl+space", "Num_Lock"). True when xdotool succeeded.
bool typeKeys(const QString& keys);
// Holds keys down for `ms` (the server auto-repeats them meanwhile), then lets go.
bool holdKeys(const QString& keys, int ms);

class X11FocusedWindow {
public:
    explicit X11FocusedWindow(const QString& helperPath);
    ~X11FocusedWindow();
    // True once the window is mapped and has the input focus.
    bool waitReady(int timeoutMs = 5000);
    // "press 0x20 4" lines (key symbol, modifier state) received so far.
    QStringList presses();
    // Waits until a press of `keySym` arrives; false on timeout.
    bool waitForPress(unsigned keySym, int timeoutMs = 3000);
    bool hasPress(unsigned keySym);
    quint32 windowId() const { return m_windowId; }

private:
    void readOutput();
    QProcess m_process;
    QStringList m_lines;
    quint32 m_windowId = 0;
};

class X11KeyGrabber {
public:
    X11KeyGrabber(const QString& helperPath, unsigned x11Mask, unsigned keySym);
    ~X11KeyGrabber();
    // "grabbed", "refused", or empty when the helper said nothing in time.
    QString waitResult(int timeoutMs = 5000);

private:
    QProcess m_process;
};

} // namespace kavro::test
