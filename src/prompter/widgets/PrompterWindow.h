#pragma once
// The prompter window (label "note"): the floating, frameless, transparent, always-on-top window that
// shows the route "/notes/detail" near the top-right corner of the opening window's screen.
//
// Opening runs the opener's preparation, then asks the window manager for the window; a second opening
// while the window exists is refused and changes nothing. Once the window exists (from the event loop,
// after open() has returned) its exclusion from capture is asked for (set_content_protection "note",
// answer not awaited), whether or not the opener kept its handle; then the created notice goes out.
//
// "打开" (the note list's and the editor's openers) while the window exists does not open a second one:
// it runs the opener's preparation (the chosen note becomes current, so the window shows it) and brings
// the existing window to the front, restored if it was minimised. The settings page's opener is still
// refused then.
//
// The window has resize edges and a corner grip (PrompterResizeFrame), a minimum size at which the
// control bar stays usable, and opens where it was when it last closed (PrompterPlacement, settings
// entry "prompterWindow"), or at its default place when that is off every screen.
//
// The end of a session: the prompter needs no server, so when the server ends the session (a rejected
// token: the main window turns to the login screen and shows the expiry toast) the prompter window keeps
// showing and playing what it has until the presenter closes it. When the user ends the session (sign-out
// or the environment restart, which restart the main window's view with no session stored) the window
// turns to the login screen, drawn opaque with a close button of its own; signing in again brings the
// prompter view back. See keepThroughServerEnd().
//
// Capture status (watchCaptureStatus): when the system's answer to the exclusion shows the window is
// not hidden from capture, the window shows a CaptureNotice across its top, once per run (the
// CaptureStatus decides when one is due); its close button dismisses it.
//
// Closing: every close (the system's, the view's close button, an opener's close through its handle) is
// one close request. Its notice reaches every opener's handle first; then the steps that must finish
// before the window goes (the prompter view's shortcut release) run, and the window closes when the
// last of them is done. A close asked for while one is under way joins it.
#include "host/Result.h"
#include "host/WindowOptions.h"
#include "host/widgets/HostWindow.h"
#include "host/widgets/RouteTable.h"
#include "prompter/PrompterShortcuts.h"
#include "prompter/widgets/CaptureNotice.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <functional>
#include <memory>
#include <vector>

class QScreen;

namespace kavro {

class CaptureStatus;
class ContentProtection;
class HostCommandRegistry;
class SettingsStore;
class ShortcutRegistrar;
class WindowManager;
class WindowView;

// What an opener returns from a successful opening: it closes the window and hears its notices.
class PrompterWindowHandle : public QObject {
    Q_OBJECT
public:
    explicit PrompterWindowHandle(HostWindow* window);

    bool isOpen() const { return !m_window.isNull(); }
    HostWindow* window() const { return m_window.data(); }
    // Closes the window through its close request; false (and nothing else) when it has already gone.
    bool close();

signals:
    // Once, when the window exists (delivered from the event loop, after open() has returned), to an
    // opener that still holds the handle.
    void created();
    // Once per close request, before the window goes.
    void closeRequested();

private:
    QPointer<HostWindow> m_window;
};

// One opener's part in an opening.
struct PrompterOpening {
    std::function<void()> prepare; // before the window is asked for (runs even if refused)
    std::function<void()> created; // on the created notice
    std::function<void()> closeRequested; // on every close request of the opened window
};

class PrompterWindow : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLabel = "note";
    static constexpr const char* kRoute = "/notes/detail";
    static constexpr int kDefaultWidth = 800;
    static constexpr int kMargin = 20;
    // Small enough to tuck away, large enough for the control bar's buttons, labels and sliders.
    static constexpr QSize kMinimumSize { 420, 240 };

    // All must outlive this object.
    PrompterWindow(WindowManager& windows, ContentProtection& protection, HostCommandRegistry& commands,
        ShortcutRegistrar& registrar, QObject* parent = nullptr);
    ~PrompterWindow() override;

    // Top-left corner on a screen whose work area is `available` and whose full width is `screenWidth`
    // (logical pixels): round(availLeft + width - 800 - 20), round(availTop + 20), halves upward.
    static QPoint defaultPosition(const QRectF& available, qreal screenWidth);
    // The window's options on the screen of `openingWindow` (the primary screen without one).
    static WindowOptions options(const QWidget* openingWindow);

    // Opens the window from `openingWindow`; the error says why not (a window labelled "note" exists).
    Result<std::shared_ptr<PrompterWindowHandle>> open(
        const QWidget* openingWindow, PrompterOpening opening = {});

    // The three openers, each as the operation it calls.
    // Settings page: resets "note" in `pageSettings` first (the prompter starts with the built-in
    // document); `setPreviewMark` is told true on created and false on every close request.
    Result<std::shared_ptr<PrompterWindowHandle>> openFromSettingsPage(
        const QWidget* openingWindow, SettingsStore& pageSettings, std::function<void(bool)> setPreviewMark);
    // Note list's "打开": `makeCurrent` makes the chosen note current (which writes "note") first.
    Result<std::shared_ptr<PrompterWindowHandle>> openFromNoteList(
        const QWidget* openingWindow, std::function<void()> makeCurrent);
    // Editor header's "打开": no preparation.
    Result<std::shared_ptr<PrompterWindowHandle>> openFromEditor(const QWidget* openingWindow);

    // Shows the notice in the window when `status` announces that the window labelled "note" is not
    // hidden from capture. `status` must outlive this object.
    void watchCaptureStatus(CaptureStatus& status);
    // The notice while it is shown.
    CaptureNotice* captureNotice() const { return m_captureNotice.data(); }
    // Space at the top of the window that the prompter's text keeps free (the notice's), in pixels.
    int topInset() const;

    // The window's host window while it exists.
    HostWindow* window() const;
    // Brings the window to the front (restoring it if minimised); false when there is none.
    bool bringToFront();

    // For the screen shown at "/notes/detail": when it runs in the prompter window, binds `actions` to
    // the global shortcuts (released on every close request before the window goes, and when the screen
    // goes). Returns the close operation of the screen's close button: the window's close request.
    std::function<void()> attachScreen(WindowView& view, QWidget* screen, PrompterActions actions);

    // A step that must finish before the window goes; runs on the close request, done() lets it go.
    // Skipped once `owner` is destroyed.
    // The screen of "/notes/detail": the prompter view, its close button wired to the window's close
    // request and, in the prompter window, its four actions bound to the global shortcuts.
    RouteTable::Factory viewFactory();

    // What the prompter shows when the system refused `text` because another program holds it.
    static QString takenNotice(const QString& text);

    using CloseStep = std::function<void(std::function<void()> done)>;
    void addCloseStep(QObject* owner, CloseStep step);

signals:
    // topInset() changed.
    void topInsetChanged(int pixels);

public:
    // Whether a view's settings hold a session (the account area knows how to read it).
    using SessionCheck = std::function<bool(SettingsStore& settings)>;
    // Call after the session guard has wrapped "/notes/detail" in `routes`: in the prompter window, a
    // session stored when the view starts shows the prompter view without the guard, so a session the
    // server ends leaves it alone; without one the guard (and so the login screen) comes first as
    // before. A view restart in another window with no session stored (the user signed out) turns the
    // prompter window to the login screen.
    void keepThroughServerEnd(RouteTable& routes, SessionCheck hasSession);
    // The close button shown over the login screen in the prompter window (null while the view shows).
    QWidget* loginCloseButton() const { return m_loginClose.data(); }

private:
    void windowCreated(HostWindow* window);
    void followView(WindowView* view);
    void dressForRoute(const QString& route);
    void sessionEndedByUser();
    Result<std::shared_ptr<PrompterWindowHandle>> reuseOpenWindow(PrompterOpening opening);
    void onCloseRequested();
    bool closeGuard();
    void stepDone();
    void forgetWindow();

    WindowManager& m_windows;
    ContentProtection& m_protection;
    HostCommandRegistry& m_commands;
    ShortcutRegistrar& m_registrar;

    // State of the one window; reset when it goes.
    QPointer<HostWindow> m_window;
    QPointer<CaptureNotice> m_captureNotice;
    QPointer<QWidget> m_loginClose;
    SessionCheck m_hasSession;
    std::vector<std::weak_ptr<PrompterWindowHandle>> m_handles;
    std::vector<std::pair<QPointer<QObject>, CloseStep>> m_closeSteps;
    bool m_closing = false; // a close request is under way
    int m_pendingSteps = 0;
    bool m_released = false; // every step is done: the window may go
    bool m_inCloseEvent = false;
    bool m_takenTold = false; // the notice of a taken shortcut was shown in this opening
};

} // namespace kavro
