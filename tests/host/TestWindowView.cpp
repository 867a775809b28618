/*
 * Tests the window view through real host windows built on a shared fixture: routing and
 * back-history, restart, palette mode across windows, following the OS color scheme, and toast
 * placement and expiry. The fixture registers three routes whose screens are labels showing their
 * route. A view hook attaches a numbered CountingService to every view, so the journal records the
 * order in which services and screens are built and destroyed. Time runs on a virtual clock and
 * settings live in a temporary store, so tests advance time and change stored values directly.
 * Several checks come only after posted events are processed, because other windows and deferred
 * deletions catch up only then.
 */
#include "host/HostSettings.h"
#include "host/SettingsStore.h"
#include "host/SystemColorScheme.h"
#include "host/widgets/HostWindow.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/ToastHost.h"
#include "host/widgets/WindowView.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

using namespace kavro;

namespace {

// A fresh view reads the default 14 until the store holds another value; the restart test expects
// 14 before the restart and 30 after it.
const SettingKey fontSize { "fontSize", 14 };

// A per-view service that logs its life into a shared journal.
struct Journal {
    QStringList lines;
};

// Logs its construction and destruction with its id, so the journal shows when each view's service
// lives relative to that view's screens.
struct CountingService {
    CountingService(Journal& journal, int id)
        : journal(journal)
        , id(id)
    {
        journal.lines << QStringLiteral("service+%1").arg(id);
    }
    ~CountingService() { journal.lines << QStringLiteral("service-%1").arg(id); }
    Journal& journal;
    int id;
};

// A screen whose label text is its route; it holds a non-owning pointer to the view's service and
// dereferences it in its destructor.
class JournalScreen : public QLabel {
public:
    JournalScreen(const QString& route, CountingService* service)
        : QLabel(route)
        , m_service(service)
    {
    }
    ~JournalScreen() override
    {
        // Screens go before the services they use: the service must still be alive here.
        m_service->journal.lines
            << QStringLiteral("screen-%1 (service %2 alive)").arg(text()).arg(m_service->id);
    }

private:
    CountingService* m_service;
};

// Dark means the window background's lightness is below 128, the midpoint of QColor's 0–255
// lightness scale.
bool isDark(const QWidget& widget)
{
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

struct Fixture {
    // Members are built in declaration order, so settings, clock, scheme and routes exist before
    // root receives them. The scheme's callback reads systemDark through this on every call, so
    // later assignments to systemDark are seen.
    explicit Fixture(bool osDark = false)
        : systemDark(osDark)
        , scheme(nullptr, [this] { return systemDark; })
        , root(settings.database(), clock, scheme, routes)
    {
        // Both routes use default options; each factory gives its screen whatever
        // view.find<CountingService>() returns, which the screen's destructor later dereferences.
        for (const char* route : { "/", "/login" }) {
            routes.add(QString::fromLatin1(route), [this](WindowView& view) {
                return new JournalScreen(view.route(), view.find<CountingService>());
            });
        }
        // Registered with RouteOptions { true }; the palette test shows that any view on this
        // route is dark, whatever the palette mode.
        routes.add(
            QStringLiteral("/notes/detail"),
            [this](
                WindowView& view) { return new JournalScreen(view.route(), view.find<CountingService>()); },
            RouteOptions { true });
        // Runs for each new view, including the one a restart builds; ++servicesBuilt numbers the
        // services 1, 2, …, so the fresh view after a restart holds id 2.
        root.addViewHook([this](WindowView& view) {
            view.attach(std::make_unique<CountingService>(journal, ++servicesBuilt));
        });
    }

    // Every window in these tests gets the same 960×640 inner size; only label and route differ.
    WindowOptions options(const QString& label, const QString& route)
    {
        WindowOptions o;
        o.label = label;
        o.route = route;
        o.innerSize = QSize(960, 640);
        return o;
    }

    bool systemDark;
    test::TempSettings settings;
    test::VirtualClock clock;
    SystemColorScheme scheme;
    RouteTable routes;
    InterfaceRoot root;
    Journal journal;
    int servicesBuilt = 0;
};

} // namespace

class TestWindowView : public QObject {
    Q_OBJECT
private slots:
    // History holds "/" then "/login"; replace swaps the top entry for the unknown route without
    // pushing, so one back returns to "/", and a second back finds nothing earlier and leaves the
    // route unchanged.
    void routesAndHistory()
    {
        Fixture f;
        HostWindow window(f.root, f.options("main", "/"));
        WindowView& view = window.view();
        QCOMPARE(view.route(), QStringLiteral("/"));
        QPointer<QWidget> first = view.screen();
        QCOMPARE(qobject_cast<QLabel*>(first.data())->text(), QStringLiteral("/"));

        view.navigate(QStringLiteral("/login"));
        QCOMPARE(qobject_cast<QLabel*>(view.screen())->text(), QStringLiteral("/login"));
        QVERIFY(first); // replaced screens go when control returns to the event loop
        // Flushing deferred deletions is what destroys the replaced screen, which the QPointer
        // then reports as null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);

        // A route missing from the table still gets a screen, one named unknownRoute.
        view.replace(QStringLiteral("/nowhere"));
        QCOMPARE(view.screen()->objectName(), QStringLiteral("unknownRoute"));
        QVERIFY(view.back());
        QCOMPARE(view.route(), QStringLiteral("/"));
        QVERIFY(!view.back());
        QCOMPARE(view.route(), QStringLiteral("/"));
    }

    // Trace: building the window adds service+1; the restart destroys the "/" screen while service
    // 1 is alive, then service 1, then builds service 2. Deleting the window adds the /login
    // screen and service-2 as journal entries 4 and 5.
    void restartDropsEverythingAndRereadsSettings()
    {
        Fixture f;
        auto* window = new HostWindow(f.root, f.options("main", "/"));
        QPointer<WindowView> old = &window->view();
        old->showToast(QStringLiteral("hello"), ToastStyle::Success);
        QCOMPARE(old->settings().get(fontSize), Json(14));

        // The stored text changed without a notice to this window (written on its behalf, as its
        // own write would be).
        f.settings.database().write(&old->settings(), "fontSize", "30");
        // Processing events delivers nothing to this window, so its settings still read 14 until a
        // restart rereads the store.
        QCoreApplication::processEvents();
        QCOMPARE(old->settings().get(fontSize), Json(14));

        old->restart(QStringLiteral("/login"));
        QVERIFY(old); // not from inside the caller
        // Once posted events run, the old view is gone and window->view() returns a fresh one with
        // the stored 30, no toasts and the second service.
        QCoreApplication::processEvents();
        QVERIFY(!old);
        WindowView& fresh = window->view();
        QCOMPARE(fresh.route(), QStringLiteral("/login"));
        QCOMPARE(fresh.settings().get(fontSize), Json(30));
        QVERIFY(fresh.toasts().shown().empty());
        QCOMPARE(fresh.find<CountingService>()->id, 2);
        QCOMPARE(f.journal.lines,
            (QStringList { "service+1", "screen-/ (service 1 alive)", "service-1", "service+2" }));

        // Tearing down the fresh view removes its screen first and its service after.
        delete window;
        QCOMPARE(f.journal.lines.mid(4), (QStringList { "screen-/login (service 2 alive)", "service-2" }));
    }

    // Three windows share one settings store; the window on /notes/detail starts dark while the
    // other two are light.
    void paletteModeAppliesInEveryWindow()
    {
        Fixture f;
        HostWindow main(f.root, f.options("main", "/"));
        HostWindow other(f.root, f.options("other", "/login"));
        HostWindow prompter(f.root, f.options("note", "/notes/detail"));
        QVERIFY(!isDark(main.view()));
        QVERIFY(!isDark(other.view()));
        QVERIFY(isDark(prompter.view()));

        main.view().settings().set(settings::paletteMode, "dark");
        QVERIFY(isDark(main.view())); // at once in the writing window
        QVERIFY(!isDark(other.view()));
        // The other window takes up the written mode only after posted events are processed.
        QCoreApplication::processEvents();
        QVERIFY(isDark(other.view()));

        // A write from another window reaches main after event processing; the prompter stays dark
        // although it reads the shared "light" value.
        other.view().settings().set(settings::paletteMode, "light");
        QCoreApplication::processEvents();
        QVERIFY(!isDark(main.view()));
        QVERIFY(isDark(prompter.view())); // always dark
        QCOMPARE(prompter.view().settings().get(settings::paletteMode), Json("light"));

        // Navigating the prompter-less window to the dark-only route and back.
        main.view().navigate(QStringLiteral("/notes/detail"));
        // The dark look follows the route, not the window: navigating main to /notes/detail
        // darkens it, and going back restores the light palette.
        QVERIFY(isDark(main.view()));
        main.view().back();
        QVERIFY(!isDark(main.view()));
    }

    // The OS preference starts light; setting systemDark and calling refresh makes the scheme's
    // callback report dark, the view follows it and colorSchemeChanged fires exactly once.
    void systemModeFollowsOsPreference()
    {
        Fixture f(false);
        HostWindow main(f.root, f.options("main", "/"));
        QSignalSpy spy(&main.view(), &WindowView::colorSchemeChanged);
        QVERIFY(!isDark(main.view()));
        f.systemDark = true;
        f.scheme.refresh();
        QVERIFY(isDark(main.view()));
        QCOMPARE(spy.count(), 1);
        main.view().settings().set(settings::paletteMode, "light"); // an explicit choice wins
        QVERIFY(!isDark(main.view()));
    }

    // Four toasts with the virtual clock advanced by 100 after each leave only the last three
    // shown; the host sits kMargin in from the top-right corner, lets mouse events pass through
    // and re-anchors after a resize.
    void toastsSitTopRightAndExpire()
    {
        Fixture f;
        HostWindow window(f.root, f.options("main", "/"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WindowView& view = window.view();
        auto* host = view.findChild<ToastHost*>();
        QVERIFY(host);
        QVERIFY(host->isHidden());
        for (const char* text : { "一", "二", "三", "四" }) {
            view.showToast(QString::fromUtf8(text), ToastStyle::Error);
            f.clock.advance(100);
        }
        QCOMPARE(host->shownTexts(), (QStringList { "二", "三", "四" }));
        QVERIFY(host->isVisible());
        // geometry().right() is the last pixel column, so right() + 1 is the host's right edge,
        // which must equal the view width less the margin.
        QCOMPARE(host->geometry().right() + 1, view.width() - ToastHost::kMargin);
        QCOMPARE(host->geometry().top(), ToastHost::kMargin);
        QVERIFY(host->testAttribute(Qt::WA_TransparentForMouseEvents));

        window.resize(700, 500);
        QCoreApplication::processEvents();
        QCOMPARE(host->geometry().right() + 1, view.width() - ToastHost::kMargin);

        // After 2000 more on the virtual clock every toast has expired, and the host hides itself.
        f.clock.advance(2000);
        QVERIFY(host->shownTexts().isEmpty());
        QVERIFY(host->isHidden());
    }
};

QTEST_MAIN(TestWindowView)
#include "TestWindowView.moc"
