/*
 * Tests the window manager with real widgets: windows made from WindowOptions take their title,
 * size, flags and route; duplicate or empty labels are refused; deferred creation answers in call
 * order; and closes run through the application event loop and a window's close guard. Each test
 * builds a Fixture holding the settings, clock, colour scheme, routes, InterfaceRoot and
 * WindowManager. Closed windows are deleted later, so tests flush DeferredDelete before they check
 * labels. init turns off quitting on the last window, so closing windows does not end the test
 * run.
 */
#include "host/SystemColorScheme.h"
#include "host/widgets/HostWindow.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowManager.h"
#include "host/widgets/WindowView.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

using namespace kavro;

namespace {

// Member order matters: root is built from settings, clock, scheme and routes, and windows from
// root, so they must stay declared in this order.
struct Fixture {
    Fixture()
        : scheme(nullptr, [] { return false; })
        , root(settings.database(), clock, scheme, routes)
        , windows(root)
    {
        // Only "/" is registered here; its view is a label showing the window's route.
        routes.add(QStringLiteral("/"), [](WindowView& v) { return new QLabel(v.route()); });
    }
    test::TempSettings settings;
    test::VirtualClock clock;
    SystemColorScheme scheme;
    RouteTable routes;
    InterfaceRoot root;
    WindowManager windows;
};

WindowOptions mainOptions()
{
    WindowOptions o;
    o.label = QStringLiteral("main");
    o.title = QStringLiteral("Kavro提词器");
    // No route, position or flags are set, so the defaults give a decorated, opaque, resizable
    // window.
    o.innerSize = QSize(960, 640);
    return o;
}

WindowOptions prompterOptions()
{
    WindowOptions o;
    o.label = QStringLiteral("note");
    o.route = QStringLiteral("/notes/detail");
    o.innerSize = QSize(400, 300);
    o.position = QPoint(1500, 20);
    o.decorations = false;
    o.transparent = true;
    o.alwaysOnTop = true;
    o.resizable = false;
    // A fixed-size, frameless, transparent, always-on-top window at (1500, 20) that skips the
    // taskbar.
    o.skipTaskbar = true;
    return o;
}

} // namespace

class TestWindowManager : public QObject {
    Q_OBJECT
private slots:
    void init() { QApplication::setQuitOnLastWindowClosed(false); }

    void windowsTakeTheirOptions()
    {
        Fixture f;
        auto main = f.windows.create(mainOptions());
        QVERIFY(main.ok());
        HostWindow* m = main.value();
        QCOMPARE(m->windowTitle(), QStringLiteral("Kavro提词器"));
        QCOMPARE(m->size(), QSize(960, 640));
        QVERIFY(m->isVisible());
        // Default options set neither the frameless flag nor the stay-on-top flag.
        QVERIFY(!(m->windowFlags() & (Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)));
        QVERIFY(!m->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(m->acceptDrops());
        QVERIFY(m->maximumSize().width() > 960); // resizable, no maximum
        QCOMPARE(m->view().windowLabel(), QStringLiteral("main"));

        auto note = f.windows.create(prompterOptions());
        QVERIFY(note.ok());
        HostWindow* n = note.value();
        QVERIFY(n->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(n->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(n->testAttribute(Qt::WA_TranslucentBackground));
        QVERIFY(!n->view().autoFillBackground());
        QCOMPARE(n->pos(), QPoint(1500, 20));
        // Because it is not resizable, its minimum and maximum size both equal the inner size,
        // 400×300.
        QCOMPARE(n->minimumSize(), QSize(400, 300));
        QCOMPARE(n->maximumSize(), QSize(400, 300));
        QCOMPARE(n->view().route(), QStringLiteral("/notes/detail"));
        QCOMPARE(f.windows.labels(), (QStringList { "main", "note" }));
    }

    void creationErrors_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("error");
        QTest::newRow("duplicate") << "main"
                                   << "a window with label `main` already exists";
        QTest::newRow("no label") << ""
                                  << "a window needs a label";
    }

    void creationErrors()
    {
        QFETCH(QString, label);
        QFETCH(QString, error);
        Fixture f;
        // The first window takes "main", so the duplicate row collides with it. A failed create
        // adds no label.
        QVERIFY(f.windows.create(mainOptions()).ok());
        WindowOptions o = mainOptions();
        o.label = label;
        const auto result = f.windows.create(o);
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), error);
        QCOMPARE(f.windows.labels(), QStringList { "main" });
    }

    void createWindowReportsCreatedLater()
    {
        Fixture f;
        QStringList answers;
        f.windows.createWindow(
            prompterOptions(), [&](Result<QString> r) { answers << (r ? r.value() : r.error()); });
        f.windows.createWindow(
            prompterOptions(), [&](Result<QString> r) { answers << (r ? r.value() : r.error()); });
        // Neither answer arrives inside createWindow. Both come on the next event pass, in call
        // order, so the second call finds "note" already made.
        QVERIFY(answers.isEmpty());
        QCoreApplication::processEvents();
        QCOMPARE(answers, (QStringList { "created", "a window with label `note` already exists" }));
    }

    void closingMainLeavesPrompterRunning()
    {
        Fixture f;
        QSignalSpy requested(&f.windows, &WindowManager::closeRequested);
        QSignalSpy closed(&f.windows, &WindowManager::windowClosed);
        QVERIFY(f.windows.create(mainOptions()).ok());
        QVERIFY(f.windows.create(prompterOptions()).ok());

        // The real event loop decides when the process ends: it must keep running after "main"
        // closes and return once "note" has closed too.
        QApplication::setQuitOnLastWindowClosed(true);
        QStringList afterMain;
        // The nested single shots make the labels be read one event pass after main has closed;
        // note is closed after that.
        QTimer::singleShot(0, [&] {
            f.windows.close(QStringLiteral("main"));
            QTimer::singleShot(0, [&] {
                afterMain = f.windows.labels();
                f.windows.close(QStringLiteral("note"));
            });
        });
        QTimer watchdog; // a loop that never ends fails instead of hanging
        watchdog.setSingleShot(true);
        // exit(99) makes a hung loop fail the status check below instead of hanging.
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(10000);
        const int status = QCoreApplication::exec();
        QApplication::setQuitOnLastWindowClosed(false);

        QCOMPARE(status, 0);
        QCOMPARE(afterMain, QStringList { "note" });
        // Closed windows are deleted later, so flushing DeferredDelete removes them from labels.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.windows.labels().isEmpty());
        QCOMPARE(requested.count(), 2);
        QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("main"));
        QCOMPARE(closed.count(), 2);
        // Closing a label that no longer exists returns false.
        QVERIFY(!f.windows.close(QStringLiteral("note")));
    }

    void heldCloseAnnouncesOnce()
    {
        // The prompter window's close waits for its shortcuts to be released; the close that follows
        // the release is the same close, and every listener hears of it exactly once.
        Fixture f;
        HostWindow* note = f.windows.create(prompterOptions()).value();
        QSignalSpy managerHeard(&f.windows, &WindowManager::closeRequested);
        QSignalSpy closed(&f.windows, &WindowManager::windowClosed);
        bool released = false;
        QStringList order;
        connect(note, &HostWindow::closeRequested, this, [&] { order << "release shortcuts"; });
        note->setCloseGuard([&] {
            order << "guard";
            return released;
        });
        // The guard returns false, so the window stays open and its close stays under way.
        f.windows.close(QStringLiteral("note"));
        QCOMPARE(f.windows.labels(), QStringList { "note" });
        QVERIFY(note->closeUnderWay());
        // A second request while the release is still going joins the first.
        f.windows.close(QStringLiteral("note"));
        QCOMPARE(f.windows.labels(), QStringList { "note" });
        released = true;
        f.windows.close(QStringLiteral("note"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(f.windows.labels().isEmpty());
        // The window's own closeRequested fires once, before the first guard call. Each close
        // request asks the guard again, and only the third, after the release, lets the window go;
        // each manager signal fires exactly once.
        QCOMPARE(order, (QStringList { "release shortcuts", "guard", "guard", "guard" }));
        QCOMPARE(managerHeard.count(), 1);
        QCOMPARE(closed.count(), 1);
    }
};

QTEST_MAIN(TestWindowManager)
#include "TestWindowManager.moc"
