// The QR login: the drawn code decodes to the server's confirm address, confirming the ticket signs
// in, leaving the panel stops the polling, the same code within five minutes, the fetch's retries and
// what they wait for. Against kavro-server (requests counted on its console) or a scripted peer.
#include "ScriptedPeer.h"
#include "TestLoginSupport.h"
#include "account/AccountSettings.h"
#include "account/QrLoginController.h"
#include "account/widgets/LoginScreen.h"
#include "account/widgets/QrLoginPanel.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

// Exercises QR login through QrLoginController, QrLoginPanel and LoginScreen. The server is either
// the LoginServer started once for the whole class, which counts requests per endpoint, or a
// per-test ScriptedPeer whose replies are set per endpoint or by a predicate on the request. Time
// runs on a VirtualClock: poll waits of 3,000 ms, fetch retries and code-reuse windows move only
// when the test calls advance, while settle() gives real loopback replies wall-clock time to
// arrive. A QrCodeMemory outlives each controller, so a controller created later can reuse the
// stored code. Tests that build a LoginScreen pass a recorder context straight in; the rest share
// the Rig's LoginController.
class TestQrLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void codeDecodesAndConfirmingSignsIn();
    void leavingStopsPolling();
    void successAfterLeavingStillSignsIn();
    void sameCodeWithinFiveMinutes();
    void fetchRetries();
    void retryWaitsWhileWindowHidden();
    void firstAttemptWaitsForNetwork();
    void replyWithoutUrlDrawsNothing();
    void renewsWhenTheTicketIsGone();
    void expiredCodeIsNotShownAgain_data();
    void expiredCodeIsNotShownAgain();
    void eachFailureLoggedOnce();

private:
    // Shared by every test, so its counts accumulate. Each test reads a count first and compares
    // against that baseline.
    LoginServer m_server;
    // Holds the saved code image and the diagnostic log.
    QTemporaryDir m_dir;
};

namespace {
// Endpoint names matched as path suffixes by countRequests and used as LoginServer count keys.
const QString kShow = QStringLiteral("weixin_show_mp_qrcode");
const QString kQuery = QStringLiteral("weixin_query_mp_stat");

struct Rig {
    // Both API servers get the same base. The log may be null.
    explicit Rig(const QString& base, DiagnosticLog* log = nullptr)
        : api(ApiServers { base, base }, log)
        , log(log)
    {
    }
    TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    VirtualClock clock;
    ApiClient api;
    DiagnosticLog* log;
    LoginRecorder recorder;
    std::unique_ptr<LoginController> login;
    // Built on first use and then reused, so every QR controller or panel in one test shares one
    // LoginController.
    LoginController& controller()
    {
        if (!login) {
            login = std::make_unique<LoginController>(recorder.context(*store, api, clock, log));
        }
        return *login;
    }
};

// Builds a code reply by plain concatenation, without escaping. For example, codeReply("u", "t")
// gives {"code":0,"msg":"ok","weixin_data":{"url":"u","expire_seconds":600},"token":"t"}. A
// lifetime of 0 or less leaves expire_seconds out, for the case where the reply gives no lifetime.
QByteArray codeReply(const QByteArray& url, const QByteArray& ticket, int expireSeconds = 600)
{
    QByteArray data = R"("url":")" + url + '"';
    if (expireSeconds > 0) {
        data += R"(,"expire_seconds":)" + QByteArray::number(expireSeconds);
    }
    return R"({"code":0,"msg":"ok","weixin_data":{)" + data + R"(},"token":")" + ticket + R"("})";
}
// As the tests show, a pending reply keeps polling the same ticket, while a gone reply makes the
// controller fetch a new code.
const QByteArray kPending = R"({"code":40021,"msg":"等待扫码确认"})";
const QByteArray kGone = R"({"code":40020,"msg":"二维码已失效"})";

// Counts recorded requests whose path ends with the endpoint name.
int countRequests(const ScriptedPeer& peer, const QString& endpoint)
{
    int n = 0;
    for (const auto& request : peer.requests()) {
        n += request.path.endsWith(endpoint.toUtf8()) ? 1 : 0;
    }
    return n;
}

// Lets replies that are on their way arrive (loopback: well within this time).
void settle(int ms = 300)
{
    QTest::qWait(ms);
}
} // namespace

void TestQrLogin::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // Every server-backed test depends on this start. If it fails, the whole class stops here.
    QVERIFY(m_server.start());
    QVERIFY(m_dir.isValid());
}

void TestQrLogin::codeDecodesAndConfirmingSignsIn()
{
    Rig rig(m_server.baseUrl());
    const int shows = m_server.count(kShow);
    const int queriesBefore = m_server.count(kQuery);
    LoginScreen screen(rig.recorder.context(*rig.store, rig.api, rig.clock));
    screen.resize(960, 640);
    screen.show();
    QrLoginPanel* panel = screen.qrPanel();
    QVERIFY(panel);
    QVERIFY(!screen.smsPanel());
    // The spinner stays until the first code is drawn, then gives way to the image.
    QVERIFY(panel->isSpinnerShown());
    QTRY_VERIFY(!panel->codeImage().isNull());
    QVERIFY(!panel->isSpinnerShown());
    QCOMPARE(m_server.count(kShow), shows + 1);
    QCOMPARE(panel->codeImage().size(), QSize(250, 250));
    QCOMPARE(screen.column()->width(), 300);
    QCOMPARE(screen.column()->geometry().center().x(), screen.rect().center().x());
    QCOMPARE(panel->switchButton()->text(), QStringLiteral("手机号登录/注册"));

    const QString url = panel->controller().codeText();
    // The code carries the server's confirm address with the ticket in its query string.
    QVERIFY(url.startsWith(m_server.baseUrl() + QStringLiteral("/weixin/confirm?ticket=")));

    // A phone camera would read this: decode the drawn image.
    const QString png = m_dir.filePath(QStringLiteral("code.png"));
    QVERIFY(panel->codeImage().save(png));
    QProcess zbar;
    // Needs zbarimg on PATH. --raw prints only the decoded payload, and -q suppresses status
    // lines, so stdout is just the address.
    zbar.start(QStringLiteral("zbarimg"), { QStringLiteral("--raw"), QStringLiteral("-q"), png });
    QVERIFY(zbar.waitForFinished(20000));
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), url);

    // Unconfirmed: the query fails and the next one follows 3,000 ms later, no sooner.
    QVERIFY(m_server.waitForCount(kQuery, queriesBefore + 1));
    settle();
    // The first query goes out as soon as the code is shown. Once it fails, nothing is in flight.
    const int queries = queriesBefore + 1;
    QCOMPARE(m_server.count(kQuery), queries);
    QVERIFY(!panel->controller().isQueryUnderWay());
    // At 2,999 ms no second query has been sent. The 1 ms that follows triggers it.
    rig.clock.advance(2'999);
    settle();
    QCOMPARE(m_server.count(kQuery), queries);
    rig.clock.advance(1);
    QVERIFY(m_server.waitForCount(kQuery, queries + 1));

    // The server marks the ticket confirmed under this nickname. The poll after the next 3,000 ms
    // sees it.
    QVERIFY(m_server.confirm(url, QStringLiteral("扫码用户")));
    settle();
    rig.clock.advance(3'000);
    QTRY_VERIFY(!rig.store->get(settings::token).is_null());
    const Json session = rig.store->get(settings::token);
    QVERIFY(session["token"].is_string() && !session["token"].get<std::string>().empty());
    QVERIFY(session.contains("refresh_token") && session.contains("expire"));
    // The token entry holds exactly three keys: token, refresh_token and expire. The rest of the
    // reply, including code, msg and uuid but not the token, goes into the user entry.
    QCOMPARE(session.size(), size_t(3));
    const Json user = rig.store->get(settings::user);
    QCOMPARE(user["nickname"].get<std::string>(), std::string("扫码用户"));
    QVERIFY(user.contains("code") && user.contains("msg") && user.contains("uuid"));
    QVERIFY(!user.contains("token"));
    QTRY_COMPARE(rig.recorder.routes, QStringList { QStringLiteral("/") });
    // Success routes to "/" once, with no toast.
    QVERIFY(rig.recorder.toasts.isEmpty()); // the QR login shows no toast
}

void TestQrLogin::leavingStopsPolling()
{
    Rig rig(m_server.baseUrl());
    LoginScreen screen(rig.recorder.context(*rig.store, rig.api, rig.clock));
    screen.show();
    const int queries = m_server.count(kQuery);
    QTRY_VERIFY(screen.qrPanel() && screen.qrPanel()->controller().isPolling());
    QVERIFY(m_server.waitForCount(kQuery, queries + 1));
    settle();
    rig.clock.advance(3'000);
    QVERIFY(m_server.waitForCount(kQuery, queries + 2));
    settle();

    // Switch while the next query is under way: it schedules nothing more.
    rig.clock.advance(3'000);
    // Advancing exactly one poll wait sends the third query at once, so the switch below happens
    // while it is in flight.
    QVERIFY(screen.qrPanel()->controller().isQueryUnderWay());
    QTest::mouseClick(screen.qrPanel()->switchButton(), Qt::LeftButton);
    QTRY_VERIFY(screen.smsPanel());
    QVERIFY(!screen.qrPanel());
    // The in-flight query still reaches the server. It must not schedule another.
    QVERIFY(m_server.waitForCount(kQuery, queries + 3));
    settle();
    rig.clock.advance(60'000);
    settle(500);
    QCOMPARE(m_server.count(kQuery), queries + 3);
    // No timer is left pending on the virtual clock after leaving.
    QCOMPARE(rig.clock.activeTimerCount(), 0);
}

void TestQrLogin::successAfterLeavingStillSignsIn()
{
    Rig rig(m_server.baseUrl());
    QrCodeMemory memory;
    QrLoginController qr(rig.controller(), memory);
    qr.open();
    QTRY_VERIFY(qr.isPolling() && !qr.isQueryUnderWay());
    // The ticket is confirmed before the next query goes out, so the query under way will bring
    // success.
    QVERIFY(m_server.confirm(qr.codeText(), QStringLiteral("late")));
    rig.clock.advance(3'000);
    QVERIFY(qr.isQueryUnderWay());
    // Leaving while that query is in flight must not drop its reply: sign-in still completes.
    qr.leave();
    QTRY_VERIFY(!rig.store->get(settings::token).is_null());
    QCOMPARE(rig.store->get(settings::user)["nickname"].get<std::string>(), std::string("late"));
}

void TestQrLogin::sameCodeWithinFiveMinutes()
{
    Rig rig(m_server.baseUrl());
    QrCodeMemory memory;
    auto qr = std::make_unique<QrLoginController>(rig.controller(), memory);
    qr->open();
    QTRY_VERIFY(qr->isPolling() && !qr->isQueryUnderWay());
    const QString first = qr->codeText();
    // Destroying the controller counts as leaving. The memory keeps the code and its ticket.
    qr.reset(); // the panel is left (and discarded)

    const int shows = m_server.count(kShow);
    const int queries = m_server.count(kQuery);
    rig.clock.advance(5 * 60'000);
    qr = std::make_unique<QrLoginController>(rig.controller(), memory);
    qr->open();
    // Exactly 5 minutes later the stored code is shown again without a fetch, and polling resumes
    // on its ticket.
    QCOMPARE(qr->codeText(), first);
    QVERIFY(!qr->isFetching());
    QVERIFY(m_server.waitForCount(kQuery, queries + 1)); // polling resumed with the same ticket
    settle();
    QCOMPARE(m_server.count(kShow), shows);
    qr.reset();

    // A further 5 min + 1 ms later the stored code is no longer used, so a fresh fetch starts and
    // returns a different address.
    rig.clock.advance(5 * 60'000 + 1);
    qr = std::make_unique<QrLoginController>(rig.controller(), memory);
    qr->open();
    QVERIFY(qr->isFetching());
    QTRY_VERIFY(!qr->codeText().isEmpty() && qr->codeText() != first);
    QCOMPARE(m_server.count(kShow), shows + 1);
}

void TestQrLogin::fetchRetries()
{
    ScriptedPeer peer;
    // HTTP 200 with a non-zero code in the body counts as a failed fetch.
    peer.setReply(200, R"({"code":500,"msg":"down"})");
    Rig rig(peer.baseUrl());
    QrCodeMemory memory;
    QrLoginController qr(rig.controller(), memory);
    qr.open();
    QTRY_COMPARE(peer.requests().size(), 1);
    settle(100);
    QVERIFY(qr.isFetching());
    // The waits before the 2nd, 3rd and 4th attempts. Each is checked 1 ms short, with no new
    // request, and then exactly at the wait.
    const qint64 waits[] = { 1'000, 2'000, 4'000 };
    for (int i = 0; i < 3; ++i) {
        rig.clock.advance(waits[i] - 1);
        settle(100);
        QCOMPARE(peer.requests().size(), i + 1);
        rig.clock.advance(1);
        QTRY_COMPARE(peer.requests().size(), i + 2);
        settle(100);
    }
    // After the fourth failure: no spinner, no code, nothing more.
    QVERIFY(!qr.isFetching());
    QVERIFY(qr.codeText().isEmpty());
    rig.clock.advance(60'000);
    settle(100);
    QCOMPARE(peer.requests().size(), 4);
    for (const auto& request : peer.requests()) {
        QCOMPARE(request.path, QByteArray("/api/razedo/v1/weixin_show_mp_qrcode"));
        // Every attempt posts the same path with an empty JSON object as its body.
        QCOMPARE(request.body, QByteArray("{}"));
    }
    // Leaving and opening again starts a new attempt.
    qr.leave();
    qr.open();
    QTRY_COMPARE(peer.requests().size(), 5);
}

void TestQrLogin::retryWaitsWhileWindowHidden()
{
    ScriptedPeer peer;
    peer.setReply(200, R"({"code":500})");
    Rig rig(peer.baseUrl());
    QrCodeMemory memory;
    QWidget window;
    window.resize(400, 500);
    auto* panel = new QrLoginPanel(rig.controller(), memory, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(peer.requests().size(), 1);
    settle(100);
    window.hide(); // a minimised window counts alike (WindowStateChange)
    // 10 s is well past the 1,000 ms retry wait, yet no retry is sent while the window is hidden.
    rig.clock.advance(10'000);
    settle(100);
    QCOMPARE(peer.requests().size(), 1);
    // Children of a hidden window report not visible, so either state passes.
    QVERIFY(panel->isSpinnerShown() || !panel->isVisible());
    window.show();
    // Showing the window again sends the retry that was due, without advancing the clock.
    QTRY_COMPARE(peer.requests().size(), 2);

    settle(100);
    window.setWindowState(Qt::WindowMinimized);
    // The next wait is 2,000 ms. While minimised, it is held back the same way.
    rig.clock.advance(2'000);
    settle(100);
    QCOMPARE(peer.requests().size(), 2);
    window.setWindowState(Qt::WindowNoState);
    QTRY_COMPARE(peer.requests().size(), 3);
}

void TestQrLogin::firstAttemptWaitsForNetwork()
{
    ScriptedPeer peer;
    peer.setReply(200, R"({"code":0,"weixin_data":{"url":"https://example.invalid/t"}})");
    Rig rig(peer.baseUrl());
    // The recorder reports no network before the screen exists, so the first fetch must wait for
    // it.
    rig.recorder.network.online = false;
    LoginContext context = rig.recorder.context(*rig.store, rig.api, rig.clock);
    LoginScreen screen(context);
    screen.show();
    settle(200);
    QCOMPARE(peer.requests().size(), 0);
    QVERIFY(screen.qrPanel()->isSpinnerShown());
    // Going online alone triggers the first request. The returned address is only drawn, never
    // opened.
    rig.recorder.network.setOnline(true);
    QTRY_COMPARE(peer.requests().size(), 1);
    QTRY_VERIFY(!screen.qrPanel()->codeImage().isNull());
}

void TestQrLogin::replyWithoutUrlDrawsNothing()
{
    ScriptedPeer peer;
    // A successful code with no url and no token.
    peer.setReply(200, R"({"code":0,"weixin_data":{}})");
    Rig rig(peer.baseUrl());
    QrCodeMemory memory;
    QrLoginPanel panel(rig.controller(), memory);
    panel.show();
    QTRY_VERIFY(!panel.controller().isFetching());
    QVERIFY(panel.codeImage().isNull());
    QVERIFY(!panel.isSpinnerShown());
    // With nothing drawn, no spinner and no polling, the single request is the only one, and no
    // retry follows.
    QVERIFY(!panel.controller().isPolling()); // no ticket, nothing to ask about
    settle(100);
    QCOMPARE(peer.requests().size(), 1);
}

void TestQrLogin::renewsWhenTheTicketIsGone()
{
    ScriptedPeer peer;
    peer.setReplyFor(kShow.toUtf8(), 200, codeReply("https://example.invalid/a", "ticket-a"));
    peer.setReplyFor(kQuery.toUtf8(), 200, kPending);
    Rig rig(peer.baseUrl());
    QrCodeMemory memory;
    QrLoginController qr(rig.controller(), memory);
    qr.open();
    QTRY_COMPARE(qr.codeText(), QStringLiteral("https://example.invalid/a"));
    QTRY_VERIFY(countRequests(peer, kQuery) == 1 && !qr.isQueryUnderWay());

    // The server forgets the ticket (it expired): the next query hears so and a new code is fetched.
    peer.setReplyWhen([](const RecordedRequest& r) { return r.body.contains("ticket-a"); }, 200, kGone);
    peer.setReplyFor(kShow.toUtf8(), 200, codeReply("https://example.invalid/b", "ticket-b"));
    rig.clock.advance(3'000);
    QTRY_COMPARE(qr.codeText(), QStringLiteral("https://example.invalid/b"));
    // Sequence so far: query 1 pending, query 2 for ticket-a gone, then show 2 brings ticket-b.
    QCOMPARE(countRequests(peer, kShow), 2);
    // The memory holds the newest code reply, so a later controller would reuse ticket-b.
    QVERIFY(memory.reply && memory.reply->value("token", std::string()) == "ticket-b");
    // Polling goes on with the new ticket.
    QTRY_VERIFY(countRequests(peer, kQuery) == 3 && !qr.isQueryUnderWay());
    QVERIFY(peer.requests().last().body.contains("ticket-b"));
    QCOMPARE(qr.ticket(), QStringLiteral("ticket-b"));
    QCOMPARE(qr.codeText(), QStringLiteral("https://example.invalid/b"));

    // A server that reports every new ticket gone at once is not asked for codes in a tight loop: a
    // code follows no sooner than one poll wait after the previous fetch, and no dead code is shown.
    peer.setReplyFor(kQuery.toUtf8(), 200, kGone);
    peer.setReplyFor(kShow.toUtf8(), 200, codeReply("https://example.invalid/c", "ticket-c"));
    rig.clock.advance(3'000); // ticket-b gone: c is fetched at once (b was fetched 3,000 ms ago)
    QTRY_VERIFY(countRequests(peer, kQuery) == 5 && !qr.isQueryUnderWay()); // ticket-c gone at once
    settle(100);
    QCOMPARE(countRequests(peer, kShow), 3);
    // After query 5, c is dead and is not left on screen. The next fetch is held back, so the
    // spinner state shows.
    QVERIFY(qr.codeText().isEmpty());
    QVERIFY(qr.isFetching());
    // Show 4 waits until 3,000 ms after show 3: nothing at 2,999 ms, and the request goes out 1 ms
    // later.
    rig.clock.advance(2'999);
    settle(100);
    QCOMPARE(countRequests(peer, kShow), 3);
    rig.clock.advance(1);
    QTRY_COMPARE(countRequests(peer, kShow), 4);
}

void TestQrLogin::expiredCodeIsNotShownAgain_data()
{
    // A code is reused after time away only within both its stated lifetime and 5 minutes. At 120
    // s of a 120 s lifetime it is dropped, while at exactly 5 min of a 600 s lifetime it is still
    // used.
    QTest::addColumn<int>("expireSeconds"); // 0: the reply gives no lifetime
    QTest::addColumn<qint64>("awayMs");
    QTest::addColumn<bool>("reused");
    QTest::newRow("lifetime 120 s, back after 119 s") << 120 << qint64(119'000) << true;
    QTest::newRow("lifetime 120 s, back after 120 s") << 120 << qint64(120'000) << false;
    QTest::newRow("lifetime 600 s, back after 5 min") << 600 << qint64(5 * 60'000) << true;
    QTest::newRow("lifetime 600 s, back after 5 min 1 ms") << 600 << qint64(5 * 60'000 + 1) << false;
    QTest::newRow("no lifetime, back after 5 min") << 0 << qint64(5 * 60'000) << true;
}

void TestQrLogin::expiredCodeIsNotShownAgain()
{
    QFETCH(int, expireSeconds);
    QFETCH(qint64, awayMs);
    QFETCH(bool, reused);
    ScriptedPeer peer;
    peer.setReplyFor(kShow.toUtf8(), 200, codeReply("https://example.invalid/a", "ticket-a", expireSeconds));
    peer.setReplyFor(kQuery.toUtf8(), 200, kPending);
    Rig rig(peer.baseUrl());
    QrCodeMemory memory;
    auto qr = std::make_unique<QrLoginController>(rig.controller(), memory);
    qr->open();
    QTRY_VERIFY(qr->isPolling() && !qr->isQueryUnderWay());
    // The controller is discarded while ticket-a stays in memory.
    qr.reset();

    // From now on a fetch returns address b, so a new fetch can be told apart from reuse.
    peer.setReplyFor(kShow.toUtf8(), 200, codeReply("https://example.invalid/b", "ticket-b", expireSeconds));
    rig.clock.advance(awayMs);
    qr = std::make_unique<QrLoginController>(rig.controller(), memory);
    qr->open();
    if (reused) {
        QCOMPARE(qr->codeText(), QStringLiteral("https://example.invalid/a"));
        QVERIFY(!qr->isFetching());
    } else {
        QVERIFY(qr->codeText().isEmpty()); // the dead code is never on screen
        QVERIFY(qr->isFetching());
        QTRY_COMPARE(qr->codeText(), QStringLiteral("https://example.invalid/b"));
    }
    settle(100);
    // One show request when the code is reused, two when it is fetched again.
    QCOMPARE(countRequests(peer, kShow), reused ? 1 : 2);
}

void TestQrLogin::eachFailureLoggedOnce()
{
    ScriptedPeer peer;
    // The first fetch fails with a message that the log must show once.
    peer.setReplyFor(kShow.toUtf8(), 200, R"({"code":50000,"msg":"取码失败"})");
    peer.setReplyFor(kQuery.toUtf8(), 200, kPending);
    DiagnosticLog log(
        m_dir.filePath(QStringLiteral("diagnostic-%1.log").arg(QDateTime::currentMSecsSinceEpoch())));
    Rig rig(peer.baseUrl(), &log);
    QrCodeMemory memory;
    QrLoginController qr(rig.controller(), memory);
    qr.open();
    QTRY_COMPARE(countRequests(peer, kShow), 1);
    settle(100);
    peer.setReplyFor(kShow.toUtf8(), 200, codeReply("https://example.invalid/a", "ticket-a"));
    // The 1,000 ms retry brings ticket-a, then one pending query follows.
    rig.clock.advance(1'000);
    QTRY_VERIFY(countRequests(peer, kQuery) == 1 && !qr.isQueryUnderWay());
    // A second pending query, so two failed polls in all.
    rig.clock.advance(3'000);
    QTRY_VERIFY(countRequests(peer, kQuery) == 2 && !qr.isQueryUnderWay());
    settle(100);

    QFile file(log.filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Counts log lines that contain the given text.
    const auto linesWith = [&lines](const QString& text) {
        return int(std::count_if(
            lines.begin(), lines.end(), [&text](const QString& line) { return line.contains(text); }));
    };
    QCOMPARE(linesWith(QStringLiteral("取码失败")), 1); // one failed fetch
    // Each failure yields exactly one log line containing the server's message.
    QCOMPARE(linesWith(QStringLiteral("等待扫码确认")), 2); // two failed polls
}

QTEST_MAIN(TestQrLogin)
#include "TestQrLogin.moc"
