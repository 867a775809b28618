// What the end of a session does to the prompter window, with the real session guard, login screen and
// expiry of the account area in front of the real prompter view: the server's rejection of the token
// leaves a prompter playing (or paused) as it was, while the user's sign-out and the environment restart
// turn it to the login screen. The main window is a stand-in screen behind the same guard.
#include "account/AccountSettings.h"
#include "account/ApiClient.h"
#include "account/Session.h"
#include "account/SessionExpiry.h"
#include "account/widgets/AccountRoutes.h"
#include "host/HostCommandRegistry.h"
#include "host/SettingsStore.h"
#include "host/ShortcutRegistrar.h"
#include "host/SystemColorScheme.h"
#include "host/platform/ContentProtection.h"
#include "host/widgets/HostWindow.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowManager.h"
#include "host/widgets/WindowView.h"
#include "notes/NoteSettings.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/PrompterView.h"
#include "prompter/widgets/PrompterWindow.h"
#include "support/FakeShortcutBackend.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <memory>

using namespace kavro;

namespace {

class NoProtection final : public ContentProtection {
public:
    void prepareWindow(QWindow&) override { }
    CaptureExclusion excludeFromCapture(quintptr) override { return CaptureExclusion::Hidden; }
    bool available() const override { return true; }
};

Json longNote()
{
    Json content = Json::array();
    for (int i = 0; i < 200; ++i) {
        content.push_back({ { "type", "paragraph" },
            { "content", { { { "type", "text" }, { "text", "第" + std::to_string(i) + "行" } } } } });
    }
    return Json { { "type", "doc" }, { "content", content } };
}

struct Fixture {
    test::TempSettings temp;
    test::VirtualClock clock;
    SystemColorScheme scheme { nullptr, [] { return false; } };
    RouteTable routes;
    InterfaceRoot root { temp.database(), clock, scheme, routes };
    WindowManager windows { root };
    HostCommandRegistry commands;
    NoProtection protection;
    FakeShortcutBackend backend;
    ShortcutRegistrar registrar { backend };
    PrompterWindow prompter { windows, protection, commands, registrar };
    HostWindow* main = nullptr;

    Fixture()
    {
        routes.add(QStringLiteral("/"), [](WindowView&) { return new QWidget; });
        routes.add(QStringLiteral("/notes/detail"), prompter.viewFactory(), { .alwaysDark = true });
        // Nothing listens there: the login screen's requests fail at once, on this machine.
        installAccount(root, routes,
            { .servers = { QStringLiteral("http://127.0.0.1:9"), QStringLiteral("http://127.0.0.1:9") } });
        prompter.keepThroughServerEnd(routes,
            [](SettingsStore& store) { return Session::fromStored(store.get(settings::token)).has_value(); });
        auto store = temp.makeStore();
        store->set(settings::token, Json { { "token", "t-1" } });
        store->set(settings::user, Json { { "uuid", "u-1" }, { "nickname", "主播" } });
        store->set(settings::note, longNote());
        store->set(settings::countdown, false); // playing means playing at once here
        WindowOptions options;
        options.label = QStringLiteral("main");
        options.innerSize = QSize(960, 640);
        main = windows.create(options).value();
    }
    WindowView& mainView() const { return main->view(); }
};

} // namespace

class TestPrompterSessionEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void table_data();
    void table();
};

void TestPrompterSessionEnd::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestPrompterSessionEnd::table_data()
{
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("prompter");
    QTest::addColumn<QString>("expected"); // what the prompter window shows afterwards
    const QStringList prompterStates { "playing", "paused", "closed" };
    for (const QString& ending :
        { "sign-out", "40100 on save", "40100 on list at start", "environment restart" }) {
        const bool byServer = ending.startsWith(QLatin1String("40100"));
        for (const QString& state : prompterStates) {
            const QString expected = state == QLatin1String("closed") ? QStringLiteral("no window")
                : byServer                                            ? state
                                                                      : QStringLiteral("login");
            QTest::addRow("%s, prompter %s", qPrintable(ending), qPrintable(state))
                << ending << state << expected;
        }
    }
}

void TestPrompterSessionEnd::table()
{
    QFETCH(QString, ending);
    QFETCH(QString, prompter);
    QFETCH(QString, expected);
    Fixture f;
    QTRY_COMPARE(f.mainView().route(), QStringLiteral("/"));

    QPointer<PrompterView> view;
    if (prompter != QLatin1String("closed")) {
        QVERIFY(f.prompter.openFromEditor(f.main).ok());
        QTRY_VERIFY((view = f.prompter.window()->findChild<PrompterView*>()) != nullptr);
        QTRY_COMPARE(f.registrar.registeredTexts().size(), qsizetype(6));
        if (prompter == QLatin1String("playing")) {
            view->togglePlay();
            f.clock.advance(1000);
            QCOMPARE(view->scrollBar()->value(), 25);
        }
    }

    if (ending == QLatin1String("sign-out")) { // what the personal center's "确认" does
        f.mainView().settings().set(settings::token, nullptr);
        f.mainView().settings().set(settings::user, nullptr);
        f.mainView().restart(QStringLiteral("/"));
    } else if (ending == QLatin1String("environment restart")) { // the debug page's restart
        f.mainView().settings().set(settings::user, nullptr);
        f.mainView().settings().set(settings::token, nullptr);
        f.mainView().restart(QStringLiteral("/"));
    } else {
        if (ending == QLatin1String("40100 on list at start")) {
            // A fresh main view whose first request is refused.
            QPointer<WindowView> before = &f.mainView();
            f.mainView().restart(QStringLiteral("/"));
            QTRY_VERIFY(before.isNull());
            QTRY_COMPARE(f.mainView().route(), QStringLiteral("/"));
        }
        ApiClient& api = f.mainView().service<ApiClient>();
        QCOMPARE(api.token(), QStringLiteral("t-1"));
        emit api.sessionRejected();
    }
    // The main window turns to the login screen in every case.
    QTRY_COMPARE(f.mainView().route(), QStringLiteral("/login"));
    QTest::qWait(20); // queued route changes of the other window
    f.clock.advance(1000);
    QCoreApplication::processEvents();

    HostWindow* window = f.prompter.window();
    if (expected == QLatin1String("no window")) {
        QVERIFY(!window);
        QCOMPARE(f.windows.labels(), QStringList { QStringLiteral("main") });
        return;
    }
    QVERIFY(window);
    if (expected == QLatin1String("login")) {
        QTRY_COMPARE(window->view().route(), QStringLiteral("/login"));
        QTRY_VERIFY(view.isNull());
        QTRY_VERIFY(f.backend.held().empty());
        QVERIFY(f.prompter.loginCloseButton() && f.prompter.loginCloseButton()->isVisible());
        return;
    }
    // The server ended the session: the prompter carries on as it was, with its shortcuts.
    QCOMPARE(window->view().route(), QString::fromLatin1(PrompterWindow::kRoute));
    QVERIFY(view);
    QCOMPARE(view->isPlaying(), expected == QLatin1String("playing"));
    QCOMPARE(view->scrollBar()->value(), expected == QLatin1String("playing") ? 50 : 0);
    QCOMPARE(f.backend.held().size(), std::size_t(6));
    // The expiry toast is the main window's alone.
    bool toldMain = false;
    for (const auto& toast : f.mainView().toasts().shown()) {
        toldMain = toldMain || toast.text == SessionExpiry::kExpiredText;
    }
    QVERIFY(toldMain);
    QVERIFY(window->view().toasts().shown().empty());
}

QTEST_MAIN(TestPrompterSessionEnd)
#include "TestPrompterSessionEnd.moc"
