// The prompter window under a window manager (openbox), as presenters run it on X11: a double press on
// the text maximises the window and restores it (the window manager's _NET_WM_STATE says so), a press
// and drag moves it, and a shortcut the window manager holds (openbox binds Ctrl+Alt+Up/Down) is shown
// on the prompter instead of failing without a word.
//
// The shared x11 display has no window manager and other tests there depend on that, so this test
// starts an X server of its own (Xvfb, display chosen by the server) with openbox on it before Qt
// connects, and ends both at the end.
#include "host/ContentProtectionCommand.h"
#include "host/HostCommandRegistry.h"
#include "host/ShortcutRegistrar.h"
#include "host/SystemColorScheme.h"
#include "host/ToastQueue.h"
#include "host/platform/ContentProtection.h"
#include "host/platform/HotKeyBackend.h"
#include "host/widgets/HostWindow.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowManager.h"
#include "host/widgets/WindowView.h"
#include "prompter/widgets/PrompterWindow.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An Xvfb of this test's own and openbox on it; both end with this object.
class OwnDisplay {
public:
    bool start()
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        m_server = fork();
        if (m_server == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten",
                "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buffer[16] = {};
        const ssize_t got = read(fds[0], buffer, sizeof buffer - 1);
        close(fds[0]);
        if (got <= 0) {
            return false;
        }
        m_display = ":" + std::string(buffer, std::size_t(got));
        while (!m_display.empty() && (m_display.back() == '\n' || m_display.back() == ' ')) {
            m_display.pop_back();
        }
        setenv("DISPLAY", m_display.c_str(), 1);
        m_manager = fork();
        if (m_manager == 0) {
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        return true;
    }
    ~OwnDisplay()
    {
        for (const pid_t pid : { m_manager, m_server }) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }

private:
    pid_t m_server = -1;
    pid_t m_manager = -1;
    std::string m_display;
};

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(5000) && process.exitCode() == 0;
}

struct Fixture {
    kavro::test::TempSettings temp;
    kavro::test::VirtualClock clock;
    kavro::SystemColorScheme scheme { nullptr, [] { return false; } };
    kavro::RouteTable routes;
    kavro::InterfaceRoot root { temp.database(), clock, scheme, routes };
    std::unique_ptr<kavro::HotKeyBackend> backend = kavro::createHotKeyBackend();
    kavro::ShortcutRegistrar registrar { *backend };
    std::unique_ptr<kavro::ContentProtection> protection = kavro::createContentProtection();
    kavro::HostCommandRegistry commands;
    kavro::WindowManager windows { root };
    kavro::PrompterWindow prompter { windows, *protection, commands, registrar };

    Fixture()
    {
        routes.add(QStringLiteral("/"), [](kavro::WindowView&) { return new QWidget; });
        routes.add(QStringLiteral("/notes/detail"), prompter.viewFactory(), { .alwaysDark = true });
    }
};

QString netState(const QWidget* window)
{
    return run(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(window->windowHandle()->winId()),
            QStringLiteral("_NET_WM_STATE") });
}

} // namespace

class TestPrompterWindowManagerX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void doublePressMaximisesAndRestores();
    void pressAndDragMoves();
    void shortcutTakenByTheWindowManagerIsShown();

private:
    // Opens the prompter window and waits until the window manager has it on screen.
    QWidget* open(Fixture& f)
    {
        const auto opened = f.prompter.openFromEditor(nullptr);
        if (!opened.ok() || !QTest::qWaitForWindowExposed(opened.value()->window())) {
            return nullptr;
        }
        QTest::qWait(300); // the window manager places and frames it
        return opened.value()->window();
    }
};

void TestPrompterWindowManagerX11::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setQuitOnLastWindowClosed(false);
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // openbox announces itself on the root window once it manages the screen.
    QTRY_VERIFY_WITH_TIMEOUT(
        run(QStringLiteral("xprop"), { "-root", "_NET_SUPPORTING_WM_CHECK" }).contains("window id"), 10000);
}

void TestPrompterWindowManagerX11::doublePressMaximisesAndRestores()
{
    Fixture f;
    QWidget* window = open(f);
    QVERIFY(window);
    const QRect normal = window->geometry();
    QVERIFY(!netState(window).contains(QStringLiteral("MAXIMIZED")));

    const auto doublePressOnText = [&] {
        const QPoint onText = window->mapToGlobal(QPoint(120, 30));
        return xdotool({ "mousemove", QString::number(onText.x()), QString::number(onText.y()) })
            && xdotool({ "click", "--repeat", "2", "--delay", "90", "1" });
    };
    QVERIFY(doublePressOnText());
    QTRY_VERIFY(window->isMaximized());
    QTRY_VERIFY2(netState(window).contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")),
        qPrintable(netState(window)));
    QVERIFY(netState(window).contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")));
    QTRY_VERIFY(window->width() > normal.width());

    QVERIFY(doublePressOnText());
    QTRY_VERIFY(!window->isMaximized());
    QTRY_VERIFY(!netState(window).contains(QStringLiteral("MAXIMIZED")));
    QTRY_COMPARE(window->size(), normal.size());
}

void TestPrompterWindowManagerX11::pressAndDragMoves()
{
    Fixture f;
    QWidget* window = open(f);
    QVERIFY(window);
    const QPoint before = window->pos();
    const QPoint from = window->mapToGlobal(QPoint(120, 30));
    QVERIFY(xdotool({ "mousemove", QString::number(from.x()), QString::number(from.y()) }));
    QVERIFY(xdotool({ "mousedown", "1" }));
    // A few pixels first: that is when the window system takes the move over.
    for (int step = 1; step <= 10; ++step) {
        QVERIFY(xdotool(
            { "mousemove", QString::number(from.x() - step * 20), QString::number(from.y() + step * 10) }));
        QTest::qWait(30);
    }
    QVERIFY(xdotool({ "mouseup", "1" }));
    QTRY_VERIFY2((window->pos() - before).manhattanLength() > 150,
        qPrintable(QStringLiteral("from %1,%2 to %3,%4")
                       .arg(before.x())
                       .arg(before.y())
                       .arg(window->pos().x())
                       .arg(window->pos().y())));
    QVERIFY(window->pos().x() < before.x());
    QVERIFY(!window->isMaximized());
}

void TestPrompterWindowManagerX11::shortcutTakenByTheWindowManagerIsShown()
{
    Fixture f;
    QWidget* window = open(f);
    QVERIFY(window);
    auto* host = qobject_cast<kavro::HostWindow*>(window);
    QVERIFY(host);
    const QString notice = kavro::PrompterWindow::takenNotice(QStringLiteral("ctrl + alt + down"));
    const auto shown = [&] {
        for (const auto& toast : host->view().toasts().shown()) {
            if (toast.text == notice) {
                return true;
            }
        }
        return false;
    };
    QTRY_VERIFY(shown());
    // play and reset are held; forward was refused, so backward was not tried.
    QStringList held = f.registrar.registeredTexts();
    held.sort();
    QCOMPARE(held, (QStringList { QStringLiteral("ctrl + shift + r"), QStringLiteral("ctrl + space") }));
    QVERIFY(f.registrar.isTaken(QStringLiteral("ctrl + alt + down")));
}

int main(int argc, char** argv)
{
    OwnDisplay display;
    if (!display.start()) {
        std::fprintf(stderr, "TestPrompterWindowManagerX11: could not start Xvfb\n");
        return EXIT_FAILURE;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    TestPrompterWindowManagerX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestPrompterWindowManagerX11.moc"
