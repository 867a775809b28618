// The prompter window: its options and position, the refusal of a second opening, the one close
// request of every close path (heard by every listener before the window goes, shortcuts released
// first), the three openers' preparations, and the process's windows when the main window closes.
#include "host/ContentProtectionCommand.h"
#include "host/HostCommandRegistry.h"
#include "host/SettingsStore.h"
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
#include "notes/NoteSettings.h"
#include "prompter/PrompterPlacement.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/ControlBar.h"
#include "prompter/widgets/PrompterResizeFrame.h"
#include "prompter/widgets/PrompterView.h"
#include "prompter/widgets/PrompterWindow.h"
#include "support/FakeShortcutBackend.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <memory>
#include <optional>

using kavro::Json;

// Qt Test runs each private slot as one test, calling init before it and cleanup after it, so
// every test starts from a new Fixture; a slot ending in _data fills the table of rows that the
// slot of the same name then runs once per row.
class TestPrompterWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void position_data();
    void position();
    void opensWithItsOptions();
    void secondOpeningIsRefused();
    void closePaths_data();
    void closePaths();
    void requestDuringReleaseJoinsIt();
    void settingsPageOpener();
    void noteListOpener();
    void exclusionWithoutHeldHandle();
    void closingMainLeavesPrompter();
    void openingAgainBringsItForward_data();
    void openingAgainBringsItForward();
    void sessionEndTurnsToLogin();
    void takenShortcutToldOncePerOpening();
    void remembersPlaceAndSize();
    void forgottenPlaceOffEveryScreen();
    void resizesWithoutAWindowManager_data();
    void resizesWithoutAWindowManager();
    void handlesStayOnTopOfARestartedView();
    void controlBarUsableAtTheMinimumSize();
};

namespace {

// Records calls rather than acting on them. preparedWhileHidden gains one entry per prepareWindow
// call, true when the window was not yet visible at that moment. excluded gains each native handle
// passed to excludeFromCapture. Every exclusion reports Hidden and available() is always true.
class RecordingProtection final : public kavro::ContentProtection {
public:
    void prepareWindow(QWindow& window) override { preparedWhileHidden.push_back(!window.isVisible()); }
    kavro::CaptureExclusion excludeFromCapture(quintptr handle) override
    {
        excluded.push_back(handle);
        return kavro::CaptureExclusion::Hidden;
    }
    bool available() const override { return true; }
    std::vector<bool> preparedWhileHidden;
    std::vector<quintptr> excluded;
};

// What the stand-in prompter screen saw and did.
struct ScreenLog {
    // One entry per screen built on the "/notes/detail" route, holding the "note" setting as that
    // view read it. Its size is how tests show that no second view was built, and its values show
    // whether an opener's preparation ran before the view read the setting.
    std::vector<Json> noteAtStart;
    // Incremented by the togglePlay action handed to attachScreen.
    int toggles = 0;
};

// Members are constructed in declaration order and destroyed in reverse. Each one takes references
// to members declared above it: root uses temp's database, clock, scheme and routes, and prompter
// uses windows, protection, commands and registrar. Moving a member above one it takes would hand
// it a reference to an object not yet constructed.
struct Fixture {
    kavro::test::TempSettings temp;
    kavro::test::VirtualClock clock;
    kavro::SystemColorScheme scheme { nullptr, [] { return false; } };
    kavro::RouteTable routes;
    kavro::InterfaceRoot root { temp.database(), clock, scheme, routes };
    kavro::WindowManager windows { root };
    kavro::HostCommandRegistry commands;
    kavro::ContentProtectionCommand command { commands };
    RecordingProtection protection;
    kavro::FakeShortcutBackend backend;
    kavro::ShortcutRegistrar registrar { backend };
    kavro::PrompterWindow prompter { windows, protection, commands, registrar };
    ScreenLog log;

    Fixture()
    {
        // The resolver maps a window label to its native QWindow through the window manager. It
        // returns std::nullopt for a label the manager does not know, and otherwise the window's
        // windowHandle().
        command.attach(protection, [this](const QString& label) -> std::optional<QWindow*> {
            kavro::HostWindow* window = windows.window(label);
            if (!window) {
                return std::nullopt;
            }
            return window->windowHandle();
        });
        // Any window routed to "/" gets a plain empty widget as its screen; the main window in
        // these tests is one of them.
        routes.add(QStringLiteral("/"), [](kavro::WindowView&) { return new QWidget; });
        // Stands in for the prompter view: the same attachment, a close button, one action counted.
        routes.add(QStringLiteral("/notes/detail"), [this](kavro::WindowView& view) {
            auto* screen = new QWidget;
            // Read while the screen is built, before the route function returns.
            // settingsPageOpener and noteListOpener use this value to see what an opener's
            // preparation had written by then.
            log.noteAtStart.push_back(view.settings().get(kavro::settings::note));
            auto* close = new QPushButton(QStringLiteral("x"), screen);
            close->setObjectName(QStringLiteral("closeButton"));
            kavro::PrompterActions actions;
            actions.togglePlay = [this] { ++log.toggles; };
            actions.reset = [] {};
            actions.forward = [] {};
            actions.backward = [] {};
            // attachScreen hands back a callable that closes the window. The close button is wired
            // to it, so the "button" row of closePaths goes through the same request as every
            // other close path.
            const auto closeWindow = prompter.attachScreen(view, screen, actions);
            QObject::connect(close, &QPushButton::clicked, screen, closeWindow);
            // What the session guard does when the session ends.
            auto* leave = new QPushButton(QStringLiteral("leave"), screen);
            leave->setObjectName(QStringLiteral("leaveButton"));
            // The lambda captures the view's address by value. The connection uses screen as its
            // context object, so it is cut when that screen widget is destroyed.
            kavro::WindowView* v = &view;
            QObject::connect(
                leave, &QPushButton::clicked, screen, [v] { v->replace(QStringLiteral("/login")); });
            return screen;
        });
        // The screen the prompter window is expected to show after the session ends;
        // sessionEndTurnsToLogin checks the route and this screen's background.
        routes.add(
            QStringLiteral("/login"), [](kavro::WindowView&) { return new QLabel(QStringLiteral("login")); });
    }
};

// A global, so helpers such as openMain can reach the fixture. init replaces it before every test
// and cleanup resets it after, which tears down every window, the registrar and the settings of
// the previous test.
std::unique_ptr<Fixture> fx;

// Creates the window labelled "main" with a 960x640 inner size and returns nullptr if creation
// fails, so callers can QVERIFY the result. Tests cast the result to kavro::HostWindow* to reach
// its view's settings.
QWidget* openMain()
{
    kavro::WindowOptions options;
    options.label = QStringLiteral("main");
    options.innerSize = QSize(960, 640);
    const auto created = fx->windows.create(options);
    return created ? created.value() : nullptr;
}

} // namespace

// Runs once before all tests. Test mode makes QStandardPaths return test-only locations, so
// nothing here writes into the user's real data folders.
void TestPrompterWindow::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Tests run their own event loops; the last window closing must not end them.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestPrompterWindow::init()
{
    fx = std::make_unique<Fixture>();
}

void TestPrompterWindow::cleanup()
{
    fx.reset();
}

// Each row gives a screen's available area, the full width of that screen, and the expected
// top-left corner. The expected points are left + width − 820 and top + 20. For example, 0 + 1920
// − 820 = 1100 and 0 + 20 = 20 give (1100, 20). A taskbar at the top moves y to 40 + 20 = 60.
void TestPrompterWindow::position_data()
{
    QTest::addColumn<QRectF>("available");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("1920x1080, taskbar at the bottom")
        << QRectF(0, 0, 1920, 1040) << 1920.0 << QPoint(1100, 20);
    QTest::newRow("taskbar at the top") << QRectF(0, 40, 1920, 1040) << 1920.0 << QPoint(1100, 60);
    // The full width counts, not the work area's: a taskbar on the left pushes the window off by its size.
    QTest::newRow("taskbar on the left") << QRectF(60, 0, 1860, 1080) << 1920.0 << QPoint(1160, 20);
    // Screens away from the origin: 1920 + 1280 − 820 = 2380 on the right, and −1280 + 1280 − 820
    // = −820 on the left.
    QTest::newRow("second screen to the right") << QRectF(1920, 0, 1280, 1024) << 1280.0 << QPoint(2380, 20);
    QTest::newRow("screen to the left") << QRectF(-1280, 0, 1280, 1024) << 1280.0 << QPoint(-820, 20);
    // Fractional origins round half toward positive infinity. For x, 0.5 + 1365 − 820 = 545.5
    // gives 546. For y, 0.5 + 20 = 20.5 gives 21.
    QTest::newRow("halves round upward") << QRectF(0.5, 0.5, 1365.5, 767) << 1365.0 << QPoint(546, 21);
    // On the negative side, −1280.5 + 1280 − 820 = −820.5 gives −820, and −20.5 + 20 = −0.5 gives
    // 0, which is rounding upward rather than away from zero.
    QTest::newRow("negative halves round upward")
        << QRectF(-1280.5, -20.5, 1280, 1024) << 1280.0 << QPoint(-820, 0);
    // Fractions below a half round down: 546.4 gives 546 and 20.49 gives 20.
    QTest::newRow("below a half rounds down") << QRectF(0.4, 0.49, 1366, 768) << 1366.0 << QPoint(546, 20);
}

void TestPrompterWindow::position()
{
    QFETCH(QRectF, available);
    QFETCH(qreal, width);
    QFETCH(QPoint, expected);
    // defaultPosition is static and pure, so these rows need no window and no real screen.
    QCOMPARE(kavro::PrompterWindow::defaultPosition(available, width), expected);
}

void TestPrompterWindow::opensWithItsOptions()
{
    QWidget* main = openMain();
    QVERIFY(main);
    const auto opened = fx->prompter.openFromEditor(main);
    // The message is built only when the result failed, so error() is never read from a successful
    // result.
    QVERIFY2(opened.ok(), opened.ok() ? "" : qPrintable(opened.error()));
    const std::shared_ptr<kavro::PrompterWindowHandle> handle = opened.value();
    // The spy is attached only after open has returned. It still catches the notice because the
    // notice arrives later, from the event loop.
    QSignalSpy created(handle.get(), &kavro::PrompterWindowHandle::created);

    // The prompter is found by the label "note"; later tests also expect the window manager to
    // list it under that label.
    kavro::HostWindow* window = fx->windows.window(QStringLiteral("note"));
    QVERIFY(window);
    QCOMPARE(handle->window(), window);
    QCOMPARE(window->view().route(), QStringLiteral("/notes/detail"));
    QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Without a title bar the title still names the window in the taskbar and in Alt+Tab.
    QCOMPARE(window->windowTitle(), QStringLiteral("Kavro提词器"));
    QVERIFY(window->testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(window->view().autoFillBackground() == false);
    QCOMPARE(window->size(), QSize(800, 600));
    QVERIFY(window->isVisible());
    // The window is resizable: it either has no minimum size or its minimum differs from its
    // maximum.
    QVERIFY(window->minimumSize().isEmpty() || window->minimumSize() != window->maximumSize());
    const QRect available = main->screen()->availableGeometry();
    // The default size is 800 wide, so the 820 keeps a 20-pixel gap to the screen's right side.
    // The full screen width is used here, not the available one, matching the position rows.
    QCOMPARE(window->pos(),
        QPoint(available.left() + main->screen()->geometry().width() - 820, available.top() + 20));

    // The native window was readied before it was shown.
    QCOMPARE(fx->protection.preparedWhileHidden, std::vector<bool> { true });
    // The created notice comes from the event loop, once, and the opener then asks for the exclusion.
    QCOMPARE(created.count(), 0);
    QVERIFY(fx->protection.excluded.empty());
    QTRY_COMPARE(created.count(), 1);
    QCOMPARE(fx->protection.excluded, std::vector<quintptr> { quintptr(window->windowHandle()->winId()) });
    // Waits briefly and counts again, to show that the created notice is not sent a second time.
    QTest::qWait(20);
    QCOMPARE(created.count(), 1);
    // The prompter view's shortcuts are bound in the prompter window (never in the main window).
    QTRY_COMPARE(fx->registrar.registeredTexts().size(), qsizetype(6));
}

void TestPrompterWindow::secondOpeningIsRefused()
{
    QWidget* main = openMain();
    const auto first = fx->prompter.openFromEditor(main);
    QVERIFY(first.ok());
    kavro::HostWindow* window = first.value()->window();
    QTRY_COMPARE(fx->registrar.registeredTexts().size(), qsizetype(6));
    // Moves the first window so that a second opening which repositioned it would change the
    // geometry compared below.
    window->move(300, 200);
    const QRect geometry = window->geometry();
    // A copy of the exclusions so far, to compare after the refused opening has had time to queue
    // any work.
    const auto excludedBefore = fx->protection.excluded;

    // The preparation and created hooks of the second opening record whether each one ran.
    bool prepared = false;
    kavro::PrompterOpening opening;
    opening.prepare = [&] { prepared = true; };
    bool createdAgain = false;
    opening.created = [&] { createdAgain = true; };
    const auto second = fx->prompter.open(main, opening);
    QVERIFY(!second.ok());
    QVERIFY2(second.error().contains(QStringLiteral("already exists")), qPrintable(second.error()));
    QVERIFY(prepared); // the opener's preparation has already run

    // Gives the event loop time to deliver any created notice the refused opening might have
    // queued.
    QTest::qWait(50);
    QVERIFY(!createdAgain);
    QCOMPARE(fx->windows.window(QStringLiteral("note")), window);
    QCOMPARE(window->geometry(), geometry);
    // The screen log still has one entry, and the shortcut count and exclusion list are unchanged,
    // so the refusal touched neither the view, the registrar nor the protection.
    QCOMPARE(fx->log.noteAtStart.size(), std::size_t(1)); // no second view was built
    QCOMPARE(fx->registrar.registeredTexts().size(), qsizetype(6));
    QCOMPARE(fx->protection.excluded.size(), excludedBefore.size() + 0);
}

void TestPrompterWindow::closePaths_data()
{
    // Each row starts the close from a different place. All of them must reach the same single
    // close request.
    QTest::addColumn<QString>("path");
    QTest::newRow("system close (window system's close request)") << "system";
    QTest::newRow("view's close button") << "button";
    QTest::newRow("opener's close through its handle") << "handle";
    QTest::newRow("window manager close") << "manager";
}

void TestPrompterWindow::closePaths()
{
    QFETCH(QString, path);
    QWidget* main = openMain();
    int openerHeard = 0;
    kavro::PrompterOpening opening;
    opening.closeRequested = [&] { ++openerHeard; };
    const auto opened = fx->prompter.open(main, opening);
    QVERIFY(opened.ok());
    const auto handle = opened.value();
    // A QPointer becomes null when the window is deleted; the QTRY_VERIFY below waits for exactly
    // that.
    QPointer<kavro::HostWindow> window = handle->window();
    QTRY_COMPARE(fx->registrar.registeredTexts().size(), qsizetype(6));

    // Every listener records whether the window still existed and which shortcuts were still held.
    QSignalSpy handleSpy(handle.get(), &kavro::PrompterWindowHandle::closeRequested);
    int handleHeardWithWindow = 0;
    connect(handle.get(), &kavro::PrompterWindowHandle::closeRequested, this,
        [&] { handleHeardWithWindow += window ? 1 : 0; });
    // The value −1 means the destroyed signal never fired. Otherwise it holds the number of
    // shortcut texts still registered at the moment of destruction.
    int heldWhenDestroyed = -1;
    connect(window, &QObject::destroyed, this,
        [&] { heldWhenDestroyed = int(fx->registrar.registeredTexts().size()); });

    if (path == QLatin1String("system")) {
        // QWindow::close on the native window takes the same route as a close request from the
        // window system.
        window->windowHandle()->close();
    } else if (path == QLatin1String("button")) {
        auto* button = window->findChild<QPushButton*>(QStringLiteral("closeButton"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (path == QLatin1String("handle")) {
        QVERIFY(handle->close());
    } else {
        // The manager's close takes the window's label and reports whether it found a window to
        // close.
        QVERIFY(fx->windows.close(QStringLiteral("note")));
    }

    QTRY_VERIFY(window.isNull());
    QCOMPARE(handleSpy.count(), 1);
    QCOMPARE(handleHeardWithWindow, 1);
    QCOMPARE(openerHeard, 1);
    QCOMPARE(heldWhenDestroyed, 0); // the shortcuts went before the window
    QVERIFY(fx->backend.held().empty());
    // After the close the handle reports the window as gone. The manager lists only "main", so the
    // label "note" is free for the next opening.
    QVERIFY(!handle->isOpen());
    QVERIFY(!handle->close()); // closing what has gone fails silently
    QCOMPARE(fx->windows.labels(), QStringList { QStringLiteral("main") });

    // The window can be opened again afterwards, and binds its shortcuts again.
    QVERIFY(fx->prompter.openFromEditor(main).ok());
    QTRY_COMPARE(fx->registrar.registeredTexts().size(), qsizetype(6));
}

void TestPrompterWindow::requestDuringReleaseJoinsIt()
{
    // Opening from the editor with no parent widget is allowed.
    const auto opened = fx->prompter.openFromEditor(nullptr);
    QVERIFY(opened.ok());
    QPointer<kavro::HostWindow> window = opened.value()->window();
    QTRY_COMPARE(fx->registrar.registeredTexts().size(), qsizetype(6));
    QSignalSpy spy(opened.value().get(), &kavro::PrompterWindowHandle::closeRequested);

    window->windowHandle()->close(); // the release of the shortcuts is now under way
    // The window still exists right after the first close. The further requests below therefore
    // arrive while the release is pending, and the spy's single count shows that they join that
    // release instead of starting another.
    QVERIFY(!window.isNull());
    window->windowHandle()->close(); // e.g. Alt+F4 pressed twice
    opened.value()->close();
    QTRY_VERIFY(window.isNull());
    QCOMPARE(spy.count(), 1);
}

void TestPrompterWindow::settingsPageOpener()
{
    QWidget* main = openMain();
    // openMain returns a QWidget*, so the cast reaches the host window's view and its settings
    // store.
    kavro::SettingsStore& mainSettings = static_cast<kavro::HostWindow*>(main)->view().settings();
    // A minimal document tree, written so that the reset done by the opener shows up as a change
    // to null.
    const Json tree = Json::parse(R"({"type":"doc","content":[{"type":"paragraph"}]})");
    mainSettings.set(kavro::settings::note, tree);

    std::vector<bool> marks;
    // The callback receives the page's mark: true once the window has been created, false once it
    // has closed.
    const auto opened
        = fx->prompter.openFromSettingsPage(main, mainSettings, [&](bool on) { marks.push_back(on); });
    QVERIFY(opened.ok());
    // "note" was reset before the window's view read it: the prompter starts with the built-in document.
    QCOMPARE(fx->log.noteAtStart.size(), std::size_t(1));
    QVERIFY(fx->log.noteAtStart.front().is_null());
    QVERIFY(mainSettings.get(kavro::settings::note).is_null());
    // The mark arrives through the event loop, hence the wait. Afterwards exactly one exclusion
    // has been requested.
    QTRY_COMPARE(marks, std::vector<bool> { true });
    QCOMPARE(fx->protection.excluded.size(), std::size_t(1));

    // A second opening from the page resets "note" again but leaves the window and the mark alone.
    mainSettings.set(kavro::settings::note, tree);
    // The second opening is refused, yet "note" is null again afterwards, so the page's reset runs
    // before the refusal, as preparations do in secondOpeningIsRefused.
    QVERIFY(
        !fx->prompter.openFromSettingsPage(main, mainSettings, [&](bool on) { marks.push_back(on); }).ok());
    QVERIFY(mainSettings.get(kavro::settings::note).is_null());
    // Waits so that a late mark, if any were queued, would arrive before the list is compared.
    QTest::qWait(20);
    QCOMPARE(marks, std::vector<bool> { true });

    // Closed by the system (Alt+F4): the page's mark is unset.
    QPointer<kavro::HostWindow> window = opened.value()->window();
    window->windowHandle()->close();
    QTRY_VERIFY(window.isNull());
    QCOMPARE(marks, (std::vector<bool> { true, false }));
}

void TestPrompterWindow::noteListOpener()
{
    QWidget* main = openMain();
    kavro::SettingsStore& mainSettings = static_cast<kavro::HostWindow*>(main)->view().settings();
    const Json tree = Json::parse(
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"台词"}]}]})");
    // Starts as true, so a preparation that never ran would leave it true and fail the check
    // below.
    bool windowExistedAtPreparation = true;
    const auto opened = fx->prompter.openFromNoteList(main, [&] {
        windowExistedAtPreparation = fx->windows.window(QStringLiteral("note")) != nullptr;
        mainSettings.set(kavro::settings::note, tree); // what making the note current writes
    });
    QVERIFY(opened.ok());
    QVERIFY(!windowExistedAtPreparation);
    QCOMPARE(fx->log.noteAtStart.size(), std::size_t(1));
    // The view read the tree that the preparation wrote, so the preparation ran before the screen
    // was built.
    QVERIFY(fx->log.noteAtStart.front() == tree);
    QTRY_COMPARE(fx->protection.excluded.size(), std::size_t(1));
}

void TestPrompterWindow::exclusionWithoutHeldHandle()
{
    // The note list opens the window and drops the handle at once: the exclusion is still asked for,
    // on the window's own native handle.
    QWidget* main = openMain();
    QVERIFY(fx->prompter.openFromNoteList(main, [] {}).ok());
    kavro::HostWindow* window = fx->windows.window(QStringLiteral("note"));
    QVERIFY(window);
    // No exclusion is requested synchronously inside the opening; it comes later, from the event
    // loop.
    QVERIFY(fx->protection.excluded.empty());
    QTRY_COMPARE(fx->protection.excluded.size(), std::size_t(1));
    QCOMPARE(fx->protection.excluded.front(), quintptr(window->windowHandle()->winId()));
}

void TestPrompterWindow::closingMainLeavesPrompter()
{
    // A QPointer lets the test see when the main window is deleted after being closed.
    QPointer<QWidget> main = openMain();
    const auto opened = fx->prompter.openFromEditor(main);
    QVERIFY(opened.ok());
    QPointer<kavro::HostWindow> prompter = opened.value()->window();
    QTRY_COMPARE(fx->registrar.registeredTexts().size(), qsizetype(6));

    main->close();
    QTRY_VERIFY(main.isNull());
    // Leaves time for any queued reaction to the main window's closing before the prompter is
    // checked.
    QTest::qWait(20);
    QVERIFY(!prompter.isNull());
    QVERIFY(prompter->isVisible());
    QCOMPARE(fx->windows.labels(), QStringList { QStringLiteral("note") });
    // The prompter keeps its six shortcuts after the main window is gone.
    QCOMPARE(fx->registrar.registeredTexts().size(), qsizetype(6));
    // Qt ends the process when the last visible top-level window closes: the prompter is still one.
    int visibleTopLevels = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        visibleTopLevels += widget->isVisible() ? 1 : 0;
    }
    // Only the prompter is visible. setQuitOnLastWindowClosed(false) in initTestCase keeps the
    // test's own loop running either way.
    QCOMPARE(visibleTopLevels, 1);
}

void TestPrompterWindow::openingAgainBringsItForward_data()
{
    QTest::addColumn<QString>("opener");
    QTest::newRow("note list's 打开") << "list";
    QTest::newRow("editor's 打开") << "editor";
}

void TestPrompterWindow::openingAgainBringsItForward()
{
    QFETCH(QString, opener);
    QWidget* main = openMain();
    kavro::SettingsStore& mainSettings = static_cast<kavro::HostWindow*>(main)->view().settings();
    const auto first = fx->prompter.openFromEditor(main);
    QVERIFY(first.ok());
    QPointer<kavro::HostWindow> window = first.value()->window();
    // Waits for the first exclusion before anything else, so that the unchanged count of one
    // checked later shows that opening again asks for no second exclusion.
    QTRY_COMPARE(fx->protection.excluded.size(), std::size_t(1));
    window->move(300, 200);
    const QRect geometry = window->geometry();
    // Minimizing the prompter and activating the main window sets up the state in which opening
    // again must restore the prompter and bring it to the front.
    window->showMinimized();
    main->activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), main);

    const Json tree = Json::parse(
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"第二篇"}]}]})");
    int closeHeard = 0;
    // The row picks the opener. The note-list opener also makes a new document current through its
    // preparation.
    const auto again = opener == QLatin1String("list")
        ? fx->prompter.openFromNoteList(main, [&] { mainSettings.set(kavro::settings::note, tree); })
        : fx->prompter.openFromEditor(main);
    QVERIFY2(again.ok(), again.ok() ? "" : qPrintable(again.error()));
    QCOMPARE(again.value()->window(), window.data());
    // The listener is connected to the handle returned by the second opening. The close below must
    // reach that handle too.
    connect(again.value().get(), &kavro::PrompterWindowHandle::closeRequested, this, [&] { ++closeHeard; });
    // The same window, restored and in front, where it was; no second view, no second exclusion.
    QVERIFY(!window->isMinimized());
    QTRY_COMPARE(QApplication::activeWindow(), window.data());
    QCOMPARE(window->geometry(), geometry);
    QCOMPARE(fx->log.noteAtStart.size(), std::size_t(1));
    // Two labels, "main" and "note", confirm that no second prompter window was created.
    QCOMPARE(fx->windows.labels().size(), qsizetype(2));
    QTest::qWait(20);
    QCOMPARE(fx->protection.excluded.size(), std::size_t(1));
    if (opener == QLatin1String("list")) {
        // The chosen note is current, so the open window follows it.
        QTRY_VERIFY(window->view().settings().get(kavro::settings::note) == tree);
    }
    // Its handle closes the window and hears the close.
    QVERIFY(again.value()->close());
    QTRY_VERIFY(window.isNull());
    QCOMPARE(closeHeard, 1);
}

void TestPrompterWindow::sessionEndTurnsToLogin()
{
    QWidget* main = openMain();
    int openerHeard = 0;
    kavro::PrompterOpening opening;
    opening.closeRequested = [&] { ++openerHeard; };
    const auto opened = fx->prompter.open(main, opening);
    QVERIFY(opened.ok());
    QPointer<kavro::HostWindow> window = opened.value()->window();
    QTRY_COMPARE(fx->registrar.registeredTexts().size(), qsizetype(6));

    auto* leave = window->findChild<QPushButton*>(QStringLiteral("leaveButton"));
    QVERIFY(leave);
    QTest::mouseClick(leave, Qt::LeftButton);
    // The window stays and shows the login screen, opaque, with a close button of its own; the view's
    // shortcuts went with the view.
    QTRY_VERIFY(fx->prompter.loginCloseButton() && fx->prompter.loginCloseButton()->isVisible());
    QVERIFY(window);
    QCOMPARE(window->view().route(), QStringLiteral("/login"));
    // The login screen fills its own background, unlike the translucent prompter view checked in
    // opensWithItsOptions.
    QVERIFY(window->view().screen()->autoFillBackground());
    QTRY_VERIFY(fx->backend.held().empty());
    // Replacing the view is not a close request: the opener has heard nothing so far.
    QCOMPARE(openerHeard, 0);
    // Its close button closes through the one close request.
    QTest::mouseClick(fx->prompter.loginCloseButton(), Qt::LeftButton);
    QTRY_VERIFY(window.isNull());
    QCOMPARE(openerHeard, 1);
    QCOMPARE(fx->windows.labels(), QStringList { QStringLiteral("main") });
    // And it opens again later as usual.
    QVERIFY(fx->prompter.openFromEditor(main).ok());
    QTRY_COMPARE(fx->registrar.registeredTexts().size(), qsizetype(6));
}

void TestPrompterWindow::takenShortcutToldOncePerOpening()
{
    // Openbox holds Ctrl+Alt+Down: the prompter says so instead of failing without a word.
    fx->backend.holdElsewhere(kavro::HotKeyModifiers::Control | kavro::HotKeyModifiers::Alt, 0x28);
    QWidget* main = openMain();
    const QString notice = QStringLiteral("快捷键 ctrl + alt + down 已被占用");
    // takenNotice is static, so the expected notice text is checked before any window exists.
    QCOMPARE(kavro::PrompterWindow::takenNotice(QStringLiteral("ctrl + alt + down")), notice);
    // Two openings in a row: each one must show the notice again.
    for (int opening = 0; opening < 2; ++opening) {
        const auto opened = fx->prompter.openFromEditor(main);
        QVERIFY(opened.ok());
        QPointer<kavro::HostWindow> window = opened.value()->window();
        QStringList told;
        // The window is the connection's context, so the connection goes away when the window is
        // deleted at the end of the iteration, before told leaves scope. Each distinct toast text
        // is collected once.
        QObject::connect(&window->view().toasts(), &kavro::ToastQueue::changed, window, [&] {
            for (const auto& toast : window->view().toasts().shown()) {
                if (!told.contains(toast.text)) {
                    told << toast.text;
                }
            }
        });
        QTRY_COMPARE(told, QStringList { notice });
        QCOMPARE(fx->registrar.registeredTexts().size(), qsizetype(2)); // play and reset
        // The taken combination is also recorded in the view's settings.
        QVERIFY(window->view().settings().get(kavro::settings::hotkeysTaken)
            == Json::array({ "ctrl + alt + down" }));
        // Binding again in the same opening (new texts) tells nobody twice.
        told.clear();
        // Advances the virtual clock by the toast lifetime so that the first notice runs out;
        // anything collected after this point would be a second telling.
        fx->clock.advance(kavro::ToastQueue::kLifetimeMs);
        Json hotkeys = window->view().settings().get(kavro::settings::hotkeys);
        // Changing the play binding changes the hotkey texts, which makes the view bind its
        // shortcuts again within the same opening.
        hotkeys["play"] = "ctrl + p";
        window->view().settings().set(kavro::settings::hotkeys, hotkeys);
        QTRY_COMPARE(fx->registrar.registeredTexts().size(), qsizetype(2));
        QTest::qWait(20);
        QVERIFY(told.isEmpty());
        // Closing the window ends this opening, so the next pass of the loop starts a new one.
        window->close();
        QTRY_VERIFY(window.isNull()); // the next opening tells again
    }
}

void TestPrompterWindow::remembersPlaceAndSize()
{
    QWidget* main = openMain();
    const auto first = fx->prompter.openFromEditor(main);
    QVERIFY(first.ok());
    QPointer<kavro::HostWindow> window = first.value()->window();
    // The minimum size the window reports is the constant that the resize tests and the control
    // bar test also use.
    QCOMPARE(window->minimumSize(), kavro::PrompterWindow::kMinimumSize);
    const QRect place(240, 130, 520, 330);
    window->setGeometry(place);
    QVERIFY(first.value()->close());
    QTRY_VERIFY(window.isNull());

    // Kept in the settings database, so the next run finds it too.
    auto store = fx->temp.makeStore();
    QVERIFY(kavro::PrompterPlacement::fromStored(store->get(kavro::settings::prompterWindow)) == place);

    const auto second = fx->prompter.openFromEditor(main);
    QVERIFY(second.ok());
    // The second opening takes the stored rectangle as it is, instead of the default place and
    // size.
    QCOMPARE(second.value()->window()->geometry(), place);
}

void TestPrompterWindow::forgottenPlaceOffEveryScreen()
{
    QWidget* main = openMain();
    auto store = fx->temp.makeStore();
    // The stored rectangle lies at −5000,−5000, away from every screen. The window is expected to
    // fall back to the default position and the default 800x600 size.
    store->set(
        kavro::settings::prompterWindow, kavro::PrompterPlacement::record(QRect(-5000, -5000, 500, 300)));
    const auto opened = fx->prompter.openFromEditor(main);
    QVERIFY(opened.ok());
    const QRect available = main->screen()->availableGeometry();
    QCOMPARE(opened.value()->window()->geometry(),
        QRect(available.left() + main->screen()->geometry().width() - 820, available.top() + 20, 800, 600));
}

void TestPrompterWindow::resizesWithoutAWindowManager_data()
{
    QTest::addColumn<int>("edges");
    QTest::addColumn<bool>("grip");
    QTest::addColumn<QPoint>("drag");
    QTest::addColumn<QRect>("expected"); // from 100,100 800x600
    // Dragging the grip by (120, 80) keeps the top-left corner and grows the size to 800 + 120 =
    // 920 by 600 + 80 = 680.
    QTest::newRow("grip, larger") << int(Qt::BottomEdge | Qt::RightEdge) << true << QPoint(120, 80)
                                  << QRect(100, 100, 920, 680);
    // The left edge follows only the horizontal part of the drag: left 100 − 100 = 0, width 800 +
    // 100 = 900. The 40 vertical pixels are ignored.
    QTest::newRow("left edge, wider")
        << int(Qt::LeftEdge) << false << QPoint(-100, 40) << QRect(0, 100, 900, 600);
    // The top edge follows only the vertical part of the drag: top 100 + 50 = 150, height 600 − 50
    // = 550.
    QTest::newRow("top edge, lower") << int(Qt::TopEdge) << false << QPoint(30, 50)
                                     << QRect(100, 150, 800, 550);
    // A drag of (700, 500) would leave a 100x100 window. Instead the size is held at the minimum
    // and the bottom-right corner stays at (900, 700), so the top-left becomes 900 minus the
    // minimum width and 700 minus the minimum height.
    QTest::newRow("top-left corner, below the minimum")
        << int(Qt::TopEdge | Qt::LeftEdge) << false << QPoint(700, 500)
        << QRect(QPoint(900 - kavro::PrompterWindow::kMinimumSize.width(),
                     700 - kavro::PrompterWindow::kMinimumSize.height()),
               kavro::PrompterWindow::kMinimumSize);
}

void TestPrompterWindow::resizesWithoutAWindowManager()
{
    QFETCH(int, edges);
    QFETCH(bool, grip);
    QFETCH(QPoint, drag);
    QFETCH(QRect, expected);
    const auto opened = fx->prompter.openFromEditor(openMain());
    QVERIFY(opened.ok());
    kavro::HostWindow* window = opened.value()->window();
    window->setGeometry(100, 100, 800, 600);
    auto* frame = window->findChild<kavro::PrompterResizeFrame*>();
    QVERIFY(frame);
    // The row selects either the corner grip or the handle for the given edges.
    QWidget* handle = grip ? static_cast<QWidget*>(frame->grip()) : frame->handle(Qt::Edges(edges));
    QVERIFY(handle && handle->isVisible());
    // The handle is what the pointer meets at that place of the window.
    QCOMPARE(window->childAt(handle->geometry().center()), handle);

    const QPoint local = handle->rect().center();
    const QPoint global = handle->mapToGlobal(local);
    // Events are delivered synchronously with sendEvent. The local position is mapped from the
    // global point at the moment each event is sent, because dragging the left or top edge moves
    // the handle itself.
    const auto send
        = [handle](QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons buttons) {
              QMouseEvent event(type, handle->mapFromGlobal(at), at, button, buttons, Qt::NoModifier);
              QApplication::sendEvent(handle, &event);
          };
    send(QEvent::MouseButtonPress, global, Qt::LeftButton, Qt::LeftButton);
    // Two moves, halfway and then the full drag. The final rect must depend on the pointer's
    // offset from the press alone, not on how many moves were sent.
    send(QEvent::MouseMove, global + drag / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, global + drag, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, global + drag, Qt::LeftButton, Qt::NoButton);
    QCOMPARE(window->geometry(), expected);
    // The handles follow the new size: the grip sits in the bottom-right corner again.
    QCOMPARE(frame->grip()->geometry().bottomRight(), window->rect().bottomRight());
}

void TestPrompterWindow::handlesStayOnTopOfARestartedView()
{
    const auto opened = fx->prompter.openFromEditor(openMain());
    QVERIFY(opened.ok());
    QPointer<kavro::HostWindow> window = opened.value()->window();
    auto* frame = window->findChild<kavro::PrompterResizeFrame*>();
    QVERIFY(frame);
    // Restarting builds a new screen for the same route, which the second log entry confirms. The
    // grip must still be the widget at its own center, above the new screen.
    window->view().restart(QStringLiteral("/notes/detail"));
    QTRY_COMPARE(fx->log.noteAtStart.size(), std::size_t(2));
    QTRY_COMPARE(window->childAt(frame->grip()->geometry().center()), static_cast<QWidget*>(frame->grip()));
}

void TestPrompterWindow::controlBarUsableAtTheMinimumSize()
{
    // A bare PrompterView inside a plain widget, without the prompter window, sized to the
    // window's minimum size.
    QWidget window;
    window.setPalette(QPalette(Qt::black));
    auto store = fx->temp.makeStore();
    auto* view = new kavro::PrompterView(*store, fx->clock, &window);
    window.resize(kavro::PrompterWindow::kMinimumSize);
    view->resize(window.size());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    kavro::ControlBar* bar = view->controlBar();
    // The bar must become visible and lie wholly inside the view, taking less than half of the
    // view's height.
    QTRY_VERIFY(bar->isVisible() && view->rect().contains(bar->geometry()));
    QVERIFY(bar->height() < view->height() / 2);
    for (QWidget* child : bar->findChildren<QWidget*>()) {
        // Only the bar's direct children that are visible in it are checked; widgets nested deeper
        // are skipped.
        if (!child->isVisibleTo(bar) || child->parentWidget() != bar) {
            continue;
        }
        QVERIFY2(bar->rect().contains(child->geometry()), qPrintable(child->metaObject()->className()));
        if (auto* label = qobject_cast<QLabel*>(child)) {
            QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text())); // not cut off
        }
        if (auto* slider = qobject_cast<QSlider*>(child)) {
            // A slider must be at least 120 pixels wide to leave room for dragging; a failure
            // prints the actual width.
            QVERIFY2(slider->width() >= 120, qPrintable(QString::number(slider->width()))); // room to drag
        }
        if (auto* button = qobject_cast<QToolButton*>(child)) {
            QVERIFY(button->width() >= button->sizeHint().width());
        }
    }
    // The close button does not overlap the bar.
    QVERIFY(!view->closeButton()->geometry().intersects(bar->geometry()));
}

// QTEST_MAIN creates the QApplication and runs the test slots. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPrompterWindow)
#include "TestPrompterWindow.moc"
