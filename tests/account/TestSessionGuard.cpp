// The session guard inside real window views: the login screen without a session (and no "/" left in
// the history), the first request of a guarded screen carrying the token to the stored environment,
// a sign-out in one view reaching the other, and an environment change applied to the client.
#include "ScriptedPeer.h"
#include "TestLoginSupport.h"
#include "account/AccountSettings.h"
#include "account/SessionExpiry.h"
#include "account/SessionGuard.h"
#include "account/widgets/AccountRoutes.h"
#include "account/widgets/LoginScreen.h"
#include "account/widgets/PersonalCenterPage.h"
#include "account/widgets/SessionGuardWidget.h"
#include "host/SystemColorScheme.h"
#include "host/widgets/HostWindow.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/WindowManager.h"
#include "host/widgets/WindowView.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

// Each private slot is one QtTest case, run in declaration order after initTestCase; every case
// builds its own Rig, so no case sees another's settings, peers or views.
class TestSessionGuard : public QObject {
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test-only locations, so the settings these cases write
    // never land in the user's real folders.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void withoutSessionShowsLogin();
    void withSessionFirstRequestCarriesToken();
    void signOutReachesTheOtherWindow();
    void signOutFetchesTheCodeOnce();
    void environmentChangeReconfiguresTheClient();
    void rejectedSessionEndsInEveryWindow();
    void onlyTheRejectedSessionIsEnded_data();
    void onlyTheRejectedSessionIsEnded();
};

namespace {
// Everything a case needs: two scripted peers as the prod and dev servers, throw-away settings, a
// virtual clock and the interface root that views are built from.
struct Rig {
    ScriptedPeer prod;
    ScriptedPeer dev;
    TempSettings settings;
    VirtualClock clock;
    SystemColorScheme scheme { nullptr, []() { return false; } };
    RouteTable routes;
    // Members are initialised in declaration order, so root must stay below settings, clock,
    // scheme and routes, which it is handed.
    InterfaceRoot root { settings.database(), clock, scheme, routes };
    // Counts runs of the "/" builder; cases use it to show the main layout was built once, or
    // never.
    int homeBuilt = 0;

    Rig()
    {
        // Both peers answer every request with code 0 unless a case sets another reply.
        prod.setReply(200, R"({"code":0})");
        dev.setReply(200, R"({"code":0})");
        // "/" stands for the main layout: its first act is a request, as the note list's is.
        routes.add(QStringLiteral("/"), [this](WindowView& view) -> QWidget* {
            ++homeBuilt;
            // The request goes through the view's own ApiClient, so the peer that receives it and
            // its Authorization header show that client's environment and token.
            view.service<ApiClient>().request(QStringLiteral("list_content"),
                Json { { "limit", 50 }, { "offset", 0 } }, nullptr, [](Result<Json, HttpError>) {});
            return new QLabel(QStringLiteral("home"));
        });
        // Gives a second window a guarded route of its own, so a case can see it come back to that
        // route rather than to "/".
        routes.add(QStringLiteral("/notes/detail"),
            [](WindowView&) -> QWidget* { return new QLabel(QStringLiteral("prompter")); });
        AccountSetup setup;
        // The prod peer comes first and the dev peer second, so the stored env decides which peer
        // receives a view's requests.
        setup.servers = ApiServers { prod.baseUrl(), dev.baseUrl() };
        installAccount(root, routes, setup);
    }

    // Writes env, token and user through a fresh store, as another window would; open views pick
    // the change up, as signOutReachesTheOtherWindow relies on.
    void signIn(const std::string& env = "prod")
    {
        auto store = settings.makeStore();
        store->set(settings::env, env);
        store->set(settings::token, Json { { "token", "tok-1" }, { "refresh_token", "r" }, { "expire", 1 } });
        store->set(settings::user, Json { { "nickname", "n" } });
    }
};

// qobject_cast yields null when the current screen is of another type, so
// QVERIFY(screenAs<T>(view)) checks the screen's type.
template <typename T> T* screenAs(const WindowView& view)
{
    return qobject_cast<T*>(view.screen());
}

// Matches on the path's ending, so the server's base path does not matter.
int requestsTo(const ScriptedPeer& peer, const char* endpoint)
{
    int count = 0;
    for (const auto& request : peer.requests()) {
        count += request.path.endsWith(endpoint) ? 1 : 0;
    }
    return count;
}
} // namespace

// With no stored session the guard shows its spinner, then swaps "/" for "/login". homeBuilt
// staying 0 proves the home builder never ran, and the single recorded route proves no other
// change was announced.
void TestSessionGuard::withoutSessionShowsLogin()
{
    Rig rig;
    QStringList routes;
    WindowView view(rig.root, QStringLiteral("main"), QStringLiteral("/"));
    // Connected after construction, so only later route changes are recorded.
    connect(&view, &WindowView::routeChanged, &view, [&routes](const QString& r) { routes << r; });
    QVERIFY(screenAs<SessionGuardWidget>(view));
    QVERIFY(screenAs<SessionGuardWidget>(view)->isSpinnerShown());
    // The switch to the login screen happens later on the event loop; QTRY_COMPARE keeps the loop
    // running until it does or the wait runs out.
    QTRY_COMPARE(view.route(), QStringLiteral("/login"));
    QVERIFY(screenAs<LoginScreen>(view));
    QVERIFY(!view.canGoBack()); // "/" was replaced, not kept
    QCOMPARE(rig.homeBuilt, 0);
    QCOMPARE(routes, QStringList { QStringLiteral("/login") });
}

// With a dev session the guarded screen is there as soon as the view is constructed. The home
// builder's first request reaches the dev peer carrying "Bearer tok-1".
void TestSessionGuard::withSessionFirstRequestCarriesToken()
{
    Rig rig;
    rig.signIn("dev");
    QStringList routes;
    WindowView view(rig.root, QStringLiteral("main"), QStringLiteral("/"));
    connect(&view, &WindowView::routeChanged, &view, [&routes](const QString& r) { routes << r; });
    auto* guard = screenAs<SessionGuardWidget>(view);
    QVERIFY(guard && guard->isScreenShown());
    QCOMPARE(rig.homeBuilt, 1);
    QTRY_COMPARE(rig.dev.requests().size(), 1);
    QCOMPARE(rig.dev.requests()[0].header("Authorization").value_or("missing"), QByteArray("Bearer tok-1"));
    // Gives a stray request to prod time to arrive before its count is checked to be 0.
    QTest::qWait(100);
    QCOMPARE(rig.prod.requests().size(), 0);
    QCOMPARE(view.route(), QStringLiteral("/"));
    QVERIFY(routes.isEmpty());
}

void TestSessionGuard::signOutReachesTheOtherWindow()
{
    Rig rig;
    rig.signIn();
    WindowView main(rig.root, QStringLiteral("main"), QStringLiteral("/"));
    WindowView note(rig.root, QStringLiteral("note"), QStringLiteral("/notes/detail"));
    QVERIFY(screenAs<SessionGuardWidget>(note)->isScreenShown());
    QString restartedAt;
    connect(
        &main, &WindowView::restartRequested, &main, [&restartedAt](const QString& r) { restartedAt = r; });

    // No parent is given here, so the unique_ptr owns the page and deletes it when the case ends.
    std::unique_ptr<QWidget> page(makePersonalCenterPage(main));
    auto* center = qobject_cast<PersonalCenterPage*>(page.get());
    QVERIFY(center);
    // The restart request is checked right after the call, with no waiting, so it must come from
    // inside signOut.
    center->signOut();
    QCOMPARE(restartedAt, QStringLiteral("/"));
    // The writer's own guard hides its screen at once; the other window follows the notice.
    QVERIFY(screenAs<SessionGuardWidget>(main)->isSpinnerShown());
    QTRY_COMPARE(note.route(), QStringLiteral("/login"));
    QVERIFY(screenAs<LoginScreen>(note));
    QVERIFY(!note.canGoBack());
    // The other view reads the same stored settings, which the sign-out has cleared.
    QVERIFY(note.settings().get(settings::user).is_null());

    // Signing in again elsewhere brings the prompter window back to the prompter view, not to "/".
    rig.signIn();
    QTRY_COMPARE(note.route(), QStringLiteral("/notes/detail"));
    QVERIFY(screenAs<SessionGuardWidget>(note) && screenAs<SessionGuardWidget>(note)->isScreenShown());
}

// The prod peer hands out a code and then keeps answering 40001 to the status query. Once the
// restarted view shows the login screen and has polled at least once, the code must have been
// fetched exactly once across the sign-out and restart.
void TestSessionGuard::signOutFetchesTheCodeOnce()
{
    Rig rig;
    rig.prod.setReplyFor("weixin_show_mp_qrcode", 200,
        R"({"code":0,"token":"ticket-1","weixin_data":{"url":"https://example.invalid/qr"}})");
    rig.prod.setReplyFor("weixin_query_mp_stat", 200, R"({"code":40001,"msg":"waiting"})");
    rig.signIn();
    // A real window, whose view the sign-out restarts.
    WindowManager windows(rig.root);
    WindowOptions options;
    options.label = QStringLiteral("main");
    options.innerSize = QSize(960, 640);
    HostWindow* window = windows.create(options).value();
    QVERIFY(screenAs<SessionGuardWidget>(window->view())->isScreenShown());
    // Attached before the sign-out so that the restart it causes is counted.
    QSignalSpy restarted(window, &HostWindow::viewRestarted);

    // The page lives in the view, as it does in the settings dialog, and goes with it.
    auto* page = qobject_cast<PersonalCenterPage*>(makePersonalCenterPage(window->view(), &window->view()));
    QVERIFY(page);
    page->signOut();
    QTRY_COMPARE(restarted.size(), 1);
    QTRY_VERIFY(screenAs<LoginScreen>(window->view()));
    QTRY_VERIFY(requestsTo(rig.prod, "weixin_query_mp_stat") >= 1);
    // Whatever else was still on its way has arrived by now.
    QTest::qWait(300);
    QCOMPARE(requestsTo(rig.prod, "weixin_show_mp_qrcode"), 1);
    window->close();
}

// Writing env "dev" through another store moves the view's client to dev but keeps its token. The
// screen stays shown and homeBuilt stays 1, so the layout is not rebuilt.
void TestSessionGuard::environmentChangeReconfiguresTheClient()
{
    Rig rig;
    rig.signIn();
    WindowView view(rig.root, QStringLiteral("main"), QStringLiteral("/"));
    ApiClient& api = view.service<ApiClient>();
    QCOMPARE(api.environment(), QStringLiteral("prod"));
    QCOMPARE(api.token(), QStringLiteral("tok-1"));
    auto other = rig.settings.makeStore();
    other->set(settings::env, "dev");
    QTRY_COMPARE(api.environment(), QStringLiteral("dev"));
    QCOMPARE(api.token(), QStringLiteral("tok-1"));
    QVERIFY(screenAs<SessionGuardWidget>(view)->isScreenShown());
    QCOMPARE(rig.homeBuilt, 1);
}

void TestSessionGuard::rejectedSessionEndsInEveryWindow()
{
    Rig rig;
    // Every prod reply now carries code 40100, starting with the main layout's first list_content.
    rig.prod.setReply(200, R"({"code":40100,"msg":"未登录或登录已过期"})");
    rig.signIn();
    WindowView main(rig.root, QStringLiteral("main"), QStringLiteral("/"));
    WindowView note(rig.root, QStringLiteral("note"), QStringLiteral("/notes/detail"));
    bool restarted = false;
    connect(&main, &WindowView::restartRequested, &main, [&restarted](const QString&) { restarted = true; });
    // The main layout's first request is answered 40100: the session is over in both windows.
    QTRY_COMPARE(main.route(), QStringLiteral("/login"));
    QTRY_COMPARE(note.route(), QStringLiteral("/login"));
    QVERIFY(screenAs<LoginScreen>(main));
    QVERIFY(screenAs<LoginScreen>(note));
    QVERIFY(main.settings().get(settings::token).is_null());
    QVERIFY(main.settings().get(settings::user).is_null());
    QVERIFY(note.settings().get(settings::user).is_null());
    // Only error toasts count: the main view shows the expiry text exactly once.
    QStringList errors;
    for (const auto& toast : main.toasts().shown()) {
        if (toast.style == ToastStyle::Error) {
            errors << toast.text;
        }
    }
    QCOMPARE(errors, QStringList { SessionExpiry::kExpiredText });
    // Not a sign-out: the view and what it holds stay for the same user's return.
    QVERIFY(!restarted);
    int lists = 0;
    for (const auto& request : rig.prod.requests()) {
        lists += request.path.endsWith("list_content") ? 1 : 0;
    }
    QCOMPARE(lists, 1); // not retried behind the user's back
    // Let the login screens' first requests finish while their clients still exist.
    QTest::qWait(300);
}

// Each row pairs the token in storage with the token the client was using; only when they match is
// the session ended.
void TestSessionGuard::onlyTheRejectedSessionIsEnded_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("client");
    QTest::addColumn<bool>("ended");
    QTest::newRow("the stored session was rejected") << "tok-1"
                                                     << "tok-1" << true;
    QTest::newRow("another window signed in anew meanwhile") << "tok-2"
                                                             << "tok-1" << false;
}

// In the second row storage holds tok-2 and the client tok-1, so the rejection belongs to an older
// session: token and user stay and no notice is given.
void TestSessionGuard::onlyTheRejectedSessionIsEnded()
{
    QFETCH(QString, stored);
    QFETCH(QString, client);
    QFETCH(bool, ended);
    TempSettings settings;
    auto store = settings.makeStore();
    store->set(settings::token, Json { { "token", stored.toStdString() } });
    store->set(settings::user, Json { { "nickname", "n" } });
    // No request is made in this case; the addresses are never contacted.
    ApiClient api(
        ApiServers { QStringLiteral("http://127.0.0.1:1"), QStringLiteral("http://127.0.0.1:1") }, nullptr);
    api.setToken(client);
    QStringList notices;
    SessionExpiry expiry(*store, api, [&notices](const QString& text) { notices << text; });
    // The results are compared right after the emit with no event loop in between, so
    // SessionExpiry must react during the emit itself.
    emit api.sessionRejected();
    QCOMPARE(store->get(settings::token).is_null(), ended);
    QCOMPARE(store->get(settings::user).is_null(), ended);
    QCOMPARE(notices.size(), ended ? 1 : 0);
}

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestSessionGuard)
#include "TestSessionGuard.moc"
