#include "prompter/widgets/PrompterWindow.h"

#include "host/CaptureStatus.h"
#include "host/ContentProtectionCommand.h"
#include "host/HostCommandRegistry.h"
#include "host/SettingsStore.h"
#include "host/ShortcutRegistrar.h"
#include "host/platform/ContentProtection.h"
#include "host/widgets/HostWindow.h"
#include "host/widgets/WindowManager.h"
#include "host/widgets/WindowView.h"
#include "notes/NoteSettings.h"
#include "prompter/PrompterPlacement.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/CaptureNotice.h"
#include "prompter/widgets/PrompterResizeFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <cmath>

namespace kavro {

PrompterWindowHandle::PrompterWindowHandle(HostWindow* window)
    : m_window(window)
{
}

bool PrompterWindowHandle::close()
{
    if (!m_window) {
        return false;
    }
    m_window->close();
    return true;
}

PrompterWindow::PrompterWindow(WindowManager& windows, ContentProtection& protection,
    HostCommandRegistry& commands, ShortcutRegistrar& registrar, QObject* parent)
    : QObject(parent)
    , m_windows(windows)
    , m_protection(protection)
    , m_commands(commands)
    , m_registrar(registrar)
{
}

PrompterWindow::~PrompterWindow()
{
    if (m_window) {
        m_window->setCloseGuard({});
        disconnect(m_window, nullptr, this, nullptr);
    }
}

QPoint PrompterWindow::defaultPosition(const QRectF& available, qreal screenWidth)
{
    // Rounding to the nearest whole number, halves upward (also for negative coordinates).
    const qreal x = available.left() + screenWidth - kDefaultWidth - kMargin;
    const qreal y = available.top() + kMargin;
    return { int(std::floor(x + 0.5)), int(std::floor(y + 0.5)) };
}

WindowOptions PrompterWindow::options(const QWidget* openingWindow)
{
    const QScreen* screen
        = openingWindow && openingWindow->window() ? openingWindow->window()->screen() : nullptr;
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    WindowOptions options;
    options.label = QString::fromLatin1(kLabel);
    options.route = QString::fromLatin1(kRoute);
    // No title bar shows it, but the taskbar button and Alt+Tab name the window by its title.
    options.title = QStringLiteral("Kavro提词器");
    options.alwaysOnTop = true;
    options.decorations = false;
    options.transparent = true;
    options.innerSize = QSize(kDefaultWidth, 600); // the windowing system's default size
    if (screen) {
        options.position = defaultPosition(screen->availableGeometry(), screen->geometry().width());
    }
    options.resizable = true;
    options.visible = true;
    options.focus = true;
    return options;
}

void PrompterWindow::watchCaptureStatus(CaptureStatus& status)
{
    connect(&status, &CaptureStatus::noticeDue, this, [this](const QString& label, CaptureExclusion outcome) {
        if (label == QLatin1String(kLabel) && m_window && !m_captureNotice) {
            auto* notice = new CaptureNotice(outcome, m_window);
            m_captureNotice = notice;
            const auto announce = [this] { emit topInsetChanged(topInset()); };
            connect(notice, &CaptureNotice::placed, this, announce);
            connect(notice, &CaptureNotice::dismissed, this, announce, Qt::QueuedConnection);
            connect(notice, &QObject::destroyed, this, [this] { emit topInsetChanged(0); });
            announce();
        }
    });
}

int PrompterWindow::topInset() const
{
    return m_captureNotice ? m_captureNotice->reservedTop() : 0;
}

HostWindow* PrompterWindow::window() const
{
    return m_window.data();
}

bool PrompterWindow::bringToFront()
{
    if (!m_window) {
        return false;
    }
    if (m_window->isMinimized()) {
        m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return true;
}

Result<std::shared_ptr<PrompterWindowHandle>> PrompterWindow::reuseOpenWindow(PrompterOpening opening)
{
    if (opening.prepare) {
        opening.prepare();
    }
    bringToFront();
    // The window was created (and excluded from capture) long ago: no created notice again, but the
    // opener hears of its close like every other opener.
    auto handle = std::make_shared<PrompterWindowHandle>(m_window.data());
    m_handles.push_back(handle);
    if (opening.closeRequested) {
        connect(handle.get(), &PrompterWindowHandle::closeRequested, handle.get(), opening.closeRequested);
    }
    return Result<std::shared_ptr<PrompterWindowHandle>>::success(std::move(handle));
}

Result<std::shared_ptr<PrompterWindowHandle>> PrompterWindow::open(
    const QWidget* openingWindow, PrompterOpening opening)
{
    using Answer = Result<std::shared_ptr<PrompterWindowHandle>>;
    if (opening.prepare) {
        opening.prepare();
    }
    WindowOptions options = PrompterWindow::options(openingWindow);
    // Created hidden, so that the native window is readied for capture exclusion before it is shown.
    const bool visible = options.visible;
    options.visible = false;
    const Result<HostWindow*> created = m_windows.create(options);
    if (!created) {
        return Answer::failure(created.error());
    }
    HostWindow* window = created.value();
    windowCreated(window);
    // Where it was when it last closed, if that is still on a screen.
    if (options.position) {
        QList<QRect> workAreas;
        for (const QScreen* screen : QGuiApplication::screens()) {
            workAreas.append(screen->availableGeometry());
        }
        const QRect fallback(*options.position, options.innerSize);
        window->setGeometry(PrompterPlacement::restore(
            window->view().settings().get(settings::prompterWindow), workAreas, fallback, kMinimumSize));
    }
    if (visible) {
        window->show();
        if (options.focus) {
            window->raise();
            window->activateWindow();
        }
    }

    auto handle = std::make_shared<PrompterWindowHandle>(window);
    m_handles.push_back(handle);
    PrompterWindowHandle* notices = handle.get();
    if (opening.created) {
        connect(notices, &PrompterWindowHandle::created, notices, opening.created);
    }
    if (opening.closeRequested) {
        connect(notices, &PrompterWindowHandle::closeRequested, notices, opening.closeRequested);
    }
    // The exclusion is the window's own business: it is asked for even when the opener does not keep its
    // handle (the note list drops it at once), so it is tied to this object and the window, not to the
    // handle. The opener hears the created notice only while it holds the handle.
    QMetaObject::invokeMethod(
        this,
        [this, target = QPointer<HostWindow>(window), weak = std::weak_ptr<PrompterWindowHandle>(handle)] {
            if (!target) {
                return;
            }
            // Not awaited: an error answer is reported nowhere.
            m_commands.invoke(QString::fromLatin1(ContentProtectionCommand::kName),
                Json { { "name", kLabel } }, this, [](Result<Json>) {});
            if (const auto notices = weak.lock()) {
                emit notices->created();
            }
        },
        Qt::QueuedConnection);
    return Answer::success(std::move(handle));
}

Result<std::shared_ptr<PrompterWindowHandle>> PrompterWindow::openFromSettingsPage(
    const QWidget* openingWindow, SettingsStore& pageSettings, std::function<void(bool)> setPreviewMark)
{
    PrompterOpening opening;
    opening.prepare = [&pageSettings] { pageSettings.reset(settings::note); };
    opening.created = [setPreviewMark] {
        if (setPreviewMark) {
            setPreviewMark(true);
        }
    };
    opening.closeRequested = [setPreviewMark] {
        if (setPreviewMark) {
            setPreviewMark(false);
        }
    };
    return open(openingWindow, std::move(opening));
}

Result<std::shared_ptr<PrompterWindowHandle>> PrompterWindow::openFromNoteList(
    const QWidget* openingWindow, std::function<void()> makeCurrent)
{
    PrompterOpening opening;
    opening.prepare = std::move(makeCurrent);
    if (m_window && !m_closing) {
        return reuseOpenWindow(std::move(opening));
    }
    return open(openingWindow, std::move(opening));
}

Result<std::shared_ptr<PrompterWindowHandle>> PrompterWindow::openFromEditor(const QWidget* openingWindow)
{
    if (m_window && !m_closing) {
        return reuseOpenWindow({});
    }
    return open(openingWindow, {});
}

void PrompterWindow::windowCreated(HostWindow* window)
{
    m_window = window;
    m_takenTold = false;
    m_closing = false;
    m_released = false;
    m_pendingSteps = 0;
    m_handles.clear();
    if (QWindow* native = window->windowHandle()) {
        m_protection.prepareWindow(*native);
    }
    connect(window, &HostWindow::closeRequested, this, &PrompterWindow::onCloseRequested);
    connect(window, &QObject::destroyed, this, &PrompterWindow::forgetWindow);
    window->setCloseGuard([this] { return closeGuard(); });
    window->setMinimumSize(kMinimumSize);
    new PrompterResizeFrame(window);
    followView(&window->view());
    connect(window, &HostWindow::viewRestarted, this, &PrompterWindow::followView);
}

void PrompterWindow::followView(WindowView* view)
{
    connect(view, &WindowView::routeChanged, this,
        [this, window = QPointer<HostWindow>(m_window)](const QString& route) {
            if (!window || window != m_window) {
                return;
            }
            // Queued: the view is still switching screens.
            QMetaObject::invokeMethod(
                window, [this, route] { dressForRoute(route); }, Qt::QueuedConnection);
        });
}

void PrompterWindow::dressForRoute(const QString& route)
{
    if (!m_window) {
        return;
    }
    const bool prompter = route == QLatin1String(kRoute);
    if (!prompter) {
        // The window is transparent and has no title bar: the login screen gets a background and a way
        // to close the window.
        if (QWidget* screen = m_window->view().screen()) {
            screen->setAutoFillBackground(true);
        }
        if (!m_loginClose) {
            auto* close = new QToolButton(m_window);
            close->setText(QStringLiteral("✕"));
            close->setToolTip(QStringLiteral("关闭"));
            close->setAutoRaise(true);
            close->setCursor(Qt::PointingHandCursor);
            connect(close, &QToolButton::clicked, m_window.data(), &QWidget::close);
            m_loginClose = close;
        }
        const QSize size = m_loginClose->sizeHint();
        m_loginClose->setGeometry(m_window->width() - size.width() - 8, 8, size.width(), size.height());
        m_loginClose->show();
        m_loginClose->raise();
    } else if (m_loginClose) {
        m_loginClose->hide();
    }
}

void PrompterWindow::keepThroughServerEnd(RouteTable& routes, SessionCheck hasSession)
{
    m_hasSession = hasSession;
    const RouteTable::Factory prompterScreen = viewFactory();
    routes.wrap(QString::fromLatin1(kRoute), [prompterScreen, hasSession](RouteTable::Factory guarded) {
        return [prompterScreen, hasSession, guarded](WindowView& view) -> QWidget* {
            if (view.windowLabel() == QLatin1String(kLabel) && hasSession && hasSession(view.settings())) {
                return prompterScreen(view);
            }
            return guarded(view);
        };
    });
    // Sign-out and the environment restart clear the session and then restart the main window's view;
    // a session the server ended restarts nothing.
    const auto follow = [this](const QString& label) {
        if (label == QLatin1String(kLabel)) {
            return;
        }
        if (HostWindow* other = m_windows.window(label)) {
            connect(other, &HostWindow::viewRestarted, this, [this] { sessionEndedByUser(); });
        }
    };
    for (const QString& label : m_windows.labels()) {
        follow(label);
    }
    connect(&m_windows, &WindowManager::windowCreated, this, follow);
}

void PrompterWindow::sessionEndedByUser()
{
    if (!m_window || m_closing || !m_hasSession) {
        return;
    }
    WindowView& view = m_window->view();
    if (view.route() == QLatin1String(kRoute) && !m_hasSession(view.settings())) {
        view.replace(QStringLiteral("/login"));
    }
}

std::function<void()> PrompterWindow::attachScreen(WindowView& view, QWidget* screen, PrompterActions actions)
{
    if (view.windowLabel() == QLatin1String(kLabel)) {
        auto* shortcuts = new PrompterShortcuts(m_registrar, std::move(actions), screen);
        WindowView* shown = &view;
        // A combination another program holds would otherwise fail without a word: say so once per
        // opening of the window, and leave the texts for the shortcut page to mark.
        connect(shortcuts, &PrompterShortcuts::shortcutTaken, screen, [this, shown](const QString& text) {
            if (!m_takenTold) {
                m_takenTold = true;
                shown->showToast(takenNotice(text), ToastStyle::Error);
            }
        });
        connect(shortcuts, &PrompterShortcuts::bound, screen, [shown, shortcuts] {
            Json taken = Json::array();
            for (const QString& text : shortcuts->takenTexts()) {
                taken.push_back(text.toStdString());
            }
            if (shown->settings().get(settings::hotkeysTaken) != taken) {
                shown->settings().set(settings::hotkeysTaken, taken);
            }
        });
        addCloseStep(shortcuts,
            [shortcuts](std::function<void()> done) { shortcuts->closeRequested(std::move(done)); });
        shortcuts->start(view.settings());
    }
    // The close button asks the window that shows the screen to close, like the system does.
    return [target = QPointer<QWidget>(screen)] {
        if (target && target->window()) {
            target->window()->close();
        }
    };
}

QString PrompterWindow::takenNotice(const QString& text)
{
    return QStringLiteral("快捷键 %1 已被占用").arg(text);
}

void PrompterWindow::addCloseStep(QObject* owner, CloseStep step)
{
    m_closeSteps.emplace_back(owner, std::move(step));
}

void PrompterWindow::onCloseRequested()
{
    if (m_closing) {
        return; // a close is already under way: this request joins it
    }
    m_closing = true;
    m_inCloseEvent = true;
    if (m_window) {
        // Remembered for the next opening, in this run or a later one.
        const QRect place = m_window->isMaximized() || m_window->isFullScreen() ? m_window->normalGeometry()
                                                                                : m_window->geometry();
        m_window->view().settings().set(settings::prompterWindow, PrompterPlacement::record(place));
    }

    // Every opener hears of the request first...
    const auto handles = m_handles;
    for (const auto& weak : handles) {
        if (const auto handle = weak.lock()) {
            emit handle->closeRequested();
        }
    }
    // ...then the steps that must finish before the window goes.
    std::vector<std::pair<QPointer<QObject>, CloseStep>> steps;
    for (auto& step : m_closeSteps) {
        if (step.first && step.second) {
            steps.push_back(step);
        }
    }
    m_closeSteps.clear();
    m_pendingSteps = int(steps.size());
    m_released = m_pendingSteps == 0;
    for (auto& [owner, step] : steps) {
        auto finished = std::make_shared<bool>(false);
        auto done = [this, finished, guard = QPointer<PrompterWindow>(this)] {
            if (!guard || *finished) {
                return;
            }
            *finished = true;
            stepDone();
        };
        // A step whose owner goes before it is done no longer holds the window.
        connect(owner, &QObject::destroyed, this, done);
        step(done);
    }
    m_inCloseEvent = false;
}

bool PrompterWindow::closeGuard()
{
    return m_released;
}

void PrompterWindow::stepDone()
{
    if (m_pendingSteps <= 0) {
        return;
    }
    if (--m_pendingSteps > 0) {
        return;
    }
    m_released = true;
    // Inside the close event the guard lets the window go; later, the window is asked again.
    if (!m_inCloseEvent && m_window) {
        m_window->close();
    }
}

void PrompterWindow::forgetWindow()
{
    m_window.clear();
    m_handles.clear();
    m_closeSteps.clear();
    m_closing = false;
    m_released = false;
    m_pendingSteps = 0;
}

} // namespace kavro
