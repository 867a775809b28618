// The prompter window under a real X server (Xvfb 1920 x 1080 with a compositor): its place and its
// window-manager hints, and the prompter view's global shortcuts end to end: typed with xdotool while
// another X client has the focus, refused when another client holds a combination, and given back to
// the focused client when the window closes.
#include "host/ContentProtectionCommand.h"
#include "host/HostCommandRegistry.h"
#include "host/ShortcutRegistrar.h"
#include "host/SystemColorScheme.h"
#include "host/platform/ContentProtection.h"
#include "host/platform/HotKeyBackend.h"
#include "host/widgets/HostWindow.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowManager.h"
#include "host/widgets/WindowView.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/PrompterView.h"
#include "prompter/widgets/PrompterWindow.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"
#include "support/X11TestClients.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <memory>

class TestPrompterWindowX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void placeAndHints();
    void shortcutsWhileAnotherClientHasTheFocus();
    void heldCombinationLeavesLaterActionsUnbound();
    void gripResizesWithoutAWindowManager();
};

namespace {

constexpr unsigned x11Shift = 1;
constexpr unsigned x11Control = 4;
constexpr unsigned keySymSpace = 0x20;
constexpr unsigned keySymR = 0x72;
constexpr unsigned keySymDown = 0xff54;

struct Fixture {
    kavro::test::TempSettings temp;
    // Virtual time: the built-in note is shorter than the window, so on a real clock playback reaches
    // its end at the first 40 ms tick and stops; whether a check saw "playing" then depended on when
    // it ran (the reason this test failed about two runs in three without a compositor). Here the
    // state a shortcut sets stays until the next shortcut changes it.
    kavro::test::VirtualClock clock;
    kavro::SystemColorScheme scheme { nullptr, [] { return false; } };
    kavro::RouteTable routes;
    kavro::InterfaceRoot root { temp.database(), clock, scheme, routes };
    std::unique_ptr<kavro::HotKeyBackend> backend = kavro::createHotKeyBackend();
    kavro::ShortcutRegistrar registrar { *backend };
    std::unique_ptr<kavro::ContentProtection> protection = kavro::createContentProtection();
    kavro::HostCommandRegistry commands;
    kavro::ContentProtectionCommand command { commands };
    kavro::WindowManager windows { root };
    kavro::PrompterWindow prompter { windows, *protection, commands, registrar };

    Fixture()
    {
        command.attach(*protection, [this](const QString& label) -> std::optional<QWindow*> {
            kavro::HostWindow* window = windows.window(label);
            return window ? std::optional<QWindow*>(window->windowHandle()) : std::nullopt;
        });
        routes.add(QStringLiteral("/"), [](kavro::WindowView&) {
            auto* label = new QLabel(QStringLiteral("Kavro提词器"));
            label->setAlignment(Qt::AlignCenter);
            return label;
        });
        routes.add(QStringLiteral("/notes/detail"), prompter.viewFactory(), { .alwaysDark = true });
        // The play shortcut starts playback at once here (the 3-2-1 before it is TestPrompterView's).
        temp.makeStore()->set(kavro::settings::countdown, false);
    }

    kavro::PrompterView* view() const
    {
        kavro::HostWindow* window = windows.window(QStringLiteral("note"));
        return window ? qobject_cast<kavro::PrompterView*>(window->view().screen()) : nullptr;
    }
};

std::unique_ptr<Fixture> fx;

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(5000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

void TestPrompterWindowX11::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setQuitOnLastWindowClosed(false);
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
}

void TestPrompterWindowX11::init()
{
    fx = std::make_unique<Fixture>();
}

void TestPrompterWindowX11::cleanup()
{
    fx.reset();
}

void TestPrompterWindowX11::placeAndHints()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->geometry(), QRect(0, 0, 1920, 1080));
    kavro::WindowOptions mainOptions;
    mainOptions.label = QStringLiteral("main");
    mainOptions.title = QStringLiteral("Kavro提词器");
    mainOptions.innerSize = QSize(960, 640);
    const auto main = fx->windows.create(mainOptions);
    QVERIFY(main.ok());
    QVERIFY(QTest::qWaitForWindowExposed(main.value()));
    const auto opened = fx->prompter.openFromEditor(main.value());
    QVERIFY(opened.ok());
    kavro::HostWindow* window = opened.value()->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QString id = QString::number(window->windowHandle()->winId());

    // Where the X server has it (no window manager moves it under bare Xvfb).
    const QString info = run(QStringLiteral("xwininfo"), { QStringLiteral("-id"), id });
    QVERIFY2(info.contains(QStringLiteral("Absolute upper-left X:  1100")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Absolute upper-left Y:  20")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Width: 800")), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Height: 600")), qPrintable(info));
    // A 32-bit visual: the window has an alpha channel for its see-through parts.
    QVERIFY2(info.contains(QStringLiteral("Depth: 32")), qPrintable(info));

    // What a window manager is told: above the others, no decorations.
    const QString hints = run(QStringLiteral("xprop"),
        { QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE"), QStringLiteral("_MOTIF_WM_HINTS") });
    QVERIFY2(hints.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(hints));
    // flags (bit 1: decorations given), functions, decorations = 0.
    // A picture of the screen for a person to look at (never compared).
    QTest::qWait(300);
    const QString screens
        = qEnvironmentVariable("KAVRO_BINARY_DIR", QStringLiteral(".")) + QStringLiteral("/screens");
    QDir().mkpath(screens);
    screen->grabWindow(0).save(screens + QStringLiteral("/prompter-window.png"));

    QVERIFY2(hints.contains(QRegularExpression(QStringLiteral(
                 "_MOTIF_WM_HINTS\\(_MOTIF_WM_HINTS\\) = 0x[0-9a-f]*[2367abef], 0x[0-9a-f]+, 0x0"))),
        qPrintable(hints));
}

void TestPrompterWindowX11::shortcutsWhileAnotherClientHasTheFocus()
{
    const auto opened = fx->prompter.openFromEditor(nullptr);
    QVERIFY(opened.ok());
    QPointer<kavro::HostWindow> window = opened.value()->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    kavro::PrompterView* view = fx->view();
    QVERIFY(view);
    QTRY_COMPARE(fx->registrar.registeredTexts().size(), qsizetype(6));
    QVERIFY(!view->isPlaying());

    kavro::test::X11FocusedWindow other(QStringLiteral(KAVRO_X11_CLIENT_HELPER));
    QVERIFY(other.waitReady());
    QVERIFY(kavro::test::typeKeys(QStringLiteral("ctrl+space")));
    QTRY_VERIFY(view->isPlaying());
    QVERIFY(kavro::test::typeKeys(QStringLiteral("ctrl+space")));
    QTRY_VERIFY(!view->isPlaying());
    QVERIFY(!other.hasPress(keySymSpace)); // the focused client never saw the combination

    // The view's own close button: shortcuts released before the window goes, then the
    // combination reaches the focused client again.
    QTest::mouseClick(view->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    QVERIFY(fx->registrar.registeredTexts().isEmpty());
    QVERIFY(kavro::test::typeKeys(QStringLiteral("ctrl+space")));
    QVERIFY(other.waitForPress(keySymSpace));
}

void TestPrompterWindowX11::heldCombinationLeavesLaterActionsUnbound()
{
    // Another client holds the reset combination (Ctrl+Shift+R) before the prompter opens.
    kavro::test::X11KeyGrabber grabber(
        QStringLiteral(KAVRO_X11_CLIENT_HELPER), x11Control | x11Shift, keySymR);
    QCOMPARE(grabber.waitResult(), QStringLiteral("grabbed"));

    const auto opened = fx->prompter.openFromEditor(nullptr);
    QVERIFY(opened.ok());
    QPointer<kavro::HostWindow> window = opened.value()->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    kavro::PrompterView* view = fx->view();
    QVERIFY(view);
    // play is bound; reset is refused, and forward and backward are not tried.
    QTRY_COMPARE(fx->registrar.registeredTexts(), QStringList { QStringLiteral("ctrl + space") });
    QTest::qWait(100);
    QCOMPARE(fx->registrar.registeredTexts(), QStringList { QStringLiteral("ctrl + space") });

    kavro::test::X11FocusedWindow other(QStringLiteral(KAVRO_X11_CLIENT_HELPER));
    QVERIFY(other.waitReady());
    const int offset = view->scrollBar()->value();
    QVERIFY(kavro::test::typeKeys(QStringLiteral("ctrl+alt+Down")));
    QVERIFY(other.waitForPress(keySymDown)); // forward is unbound: the focused client gets it
    QCOMPARE(view->scrollBar()->value(), offset);
    QVERIFY(kavro::test::typeKeys(QStringLiteral("ctrl+space")));
    QTRY_VERIFY(view->isPlaying());

    // A system close (the window manager's close request) releases play as well.
    window->windowHandle()->close();
    QTRY_VERIFY(window.isNull());
    QVERIFY(fx->registrar.registeredTexts().isEmpty());
}

// Bare Xvfb has no window manager, so nothing offers to resize the frameless window: the grip does it
// itself, driven by the real pointer (xdotool), and the X server sees the new size.
void TestPrompterWindowX11::gripResizesWithoutAWindowManager()
{
    const auto opened = fx->prompter.openFromEditor(nullptr);
    QVERIFY(opened.ok());
    QPointer<kavro::HostWindow> window = opened.value()->window();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect before = window->geometry();
    const QPoint grip = before.bottomRight() - QPoint(4, 4);
    const QPoint to = grip + QPoint(-300, 150);
    const auto xdotool = [](const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("xdotool"), arguments);
        return process.waitForFinished(5000) && process.exitCode() == 0;
    };
    QVERIFY(xdotool({ "mousemove", QString::number(grip.x()), QString::number(grip.y()) }));
    QVERIFY(xdotool({ "mousedown", "1" }));
    QVERIFY(xdotool({ "mousemove", QString::number(grip.x() - 150), QString::number(grip.y() + 75) }));
    QVERIFY(xdotool({ "mousemove", QString::number(to.x()), QString::number(to.y()) }));
    QVERIFY(xdotool({ "mouseup", "1" }));
    const QSize expected = before.size() + QSize(-300, 150);
    QTRY_COMPARE(window->size(), expected);
    QCOMPARE(window->pos(), before.topLeft());
    const QString info = run(QStringLiteral("xwininfo"),
        { QStringLiteral("-id"), QString::number(window->windowHandle()->winId()) });
    QVERIFY2(info.contains(QStringLiteral("Width: %1").arg(expected.width())), qPrintable(info));
    QVERIFY2(info.contains(QStringLiteral("Height: %1").arg(expected.height())), qPrintable(info));
}

QTEST_MAIN(TestPrompterWindowX11)
#include "TestPrompterWindowX11.moc"
