// ApiClient against a scripted peer: the exact request on the wire, the reply envelope rules and
// every failure kind, the environment switch, the https-only rule and the log's discretion.
#include "ApiTestSupport.h"
#include "ScriptedPeer.h"
#include "account/ApiClient.h"
#include "host/DiagnosticLog.h"

#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

namespace {

// Counts the log's entries as the newline characters in its file. The tests compare this with 0, 1
// or a known total to check how many failures were written.
int lineCount(const QString& path)
{
    return static_cast<int>(readWholeFile(path).count('\n'));
}

// Yields a loopback port with nothing listening. It binds port 0 so the system picks a free port,
// reads that port, then closes the listener, so a later connection to it is refused.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// Each test builds its own ScriptedPeer objects and ApiClient, and points the client at them
// through ApiServers. The first address is production and the second is development.
class TestApiClient : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls initTestCase before any test function and init before each one, wherever they
    // appear in this list, so this test also gets a fresh log.
    void requestOutlivesItsClient();
    // Test mode sends QStandardPaths lookups to test-only locations, so nothing the client stores
    // there lands in the user's real directories.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Runs before every test function and every data row. Each replacement makes a new temporary
    // directory and log, so log line counts start at zero for each case.
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        // The log file lives in the temporary directory; the tests read it back through
        // m_log->filePath().
        m_log.reset(new DiagnosticLog(m_dir->filePath(QStringLiteral("diagnostic.log"))));
    }

    void sendsTheExactRequest();
    void replyEnvelope_data();
    void replyEnvelope();
    void refusedConnectionIs400();
    void tlsFailureIs400();
    void environmentPicksTheServer_data();
    void environmentPicksTheServer();
    void configurationIsReadWhenARequestStarts();
    void baseUrlRule_data();
    void baseUrlRule();
    void buildSettingsAreUsable();
    void plainHttpToARemoteHostIsNeverSent();
    void tokenNeverReachesTheLog();
    void failureWords_data();
    void failureWords();
    void sessionRejection_data();
    void sessionRejection();
    void targetsLoopback_data();
    void targetsLoopback();

private:
    // Held by unique_ptr so that init() can replace both for every case; the client gets only the
    // raw log pointer.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DiagnosticLog> m_log;
};

void TestApiClient::sendsTheExactRequest()
{
    ScriptedPeer peer;
    peer.setReply(200, R"({"code":0})");
    // Both environments point at the same peer, so the environment choice plays no part here.
    ApiClient client(ApiServers { peer.baseUrl(), peer.baseUrl() }, m_log.get());

    // Before a token: the Authorization header is on the wire with an empty value; no arguments = "{}".
    Completion first = runRequest(client, QStringLiteral("weixin_show_mp_qrcode"));
    // result is set only once the completion has run; ok() separates a success from an HttpError.
    QVERIFY(first.result && first.result->ok());
    QCOMPARE(peer.requests().size(), 1);
    const RecordedRequest& bare = peer.requests().at(0);
    QCOMPARE(bare.method, QByteArray("POST"));
    // The path is the fixed prefix /api/razedo/v1/ followed by the endpoint name exactly as
    // passed.
    QCOMPARE(bare.path, QByteArray("/api/razedo/v1/weixin_show_mp_qrcode"));
    QCOMPARE(bare.header("Content-Type"), std::optional<QByteArray>("application/json"));
    QVERIFY2(
        bare.header("Authorization").has_value(), "the Authorization header must be sent without a token");
    // Dereferenced only after the check above, which shows the header was sent; its value must be
    // empty, not absent.
    QCOMPARE(*bare.header("Authorization"), QByteArray());
    QCOMPARE(bare.body, QByteArray("{}"));

    // With a token: "Bearer <token>"; arguments as compact JSON, non-ASCII written as itself.
    client.setToken(QStringLiteral("tok-123"));
    Json args = Json::object();
    args["id"] = 7;
    // Mixes non-ASCII text with quotes, so the body check covers both: quotes are escaped as \"
    // while the Chinese characters stay raw UTF-8.
    args["content"] = "你好 \"q\"";
    Completion second = runRequest(client, QStringLiteral("update_content"), args);
    QVERIFY(second.result && second.result->ok());
    QCOMPARE(peer.requests().size(), 2);
    const RecordedRequest& withToken = peer.requests().at(1);
    QCOMPARE(withToken.path, QByteArray("/api/razedo/v1/update_content"));
    QCOMPARE(withToken.header("Authorization"), std::optional<QByteArray>("Bearer tok-123"));
    // The comparison is byte for byte, so key order, spacing and escaping in the sent body must
    // all match this text.
    QCOMPARE(withToken.body, QByteArray(R"({"id":7,"content":"你好 \"q\""})"));
    // Successful requests write nothing to the log.
    QCOMPARE(lineCount(m_log->filePath()), 0);
}

void TestApiClient::requestOutlivesItsClient()
{
    // A view that ends right after its last save (sign-out, closing the window) destroys its client
    // at once; the save must still reach the server, and its completion must not run.
    ScriptedPeer peer;
    peer.setReply(200, R"({"code":0})");
    bool completed = false;
    {
        // The client is destroyed at the closing brace, right after request() returns and before
        // the event loop has had a chance to send anything.
        ApiClient client(ApiServers { peer.baseUrl(), peer.baseUrl() }, m_log.get());
        client.request(QStringLiteral("update_content"), Json { { "id", 1 } }, nullptr,
            [&completed](Result<Json, HttpError>) { completed = true; });
    }
    // QTRY_COMPARE_WITH_TIMEOUT spins the event loop for up to 10 s, so the request can only
    // arrive if it goes out after its client is gone.
    QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), 1, 10000);
    QCOMPARE(peer.requests().at(0).path, QByteArray("/api/razedo/v1/update_content"));
    // A short extra spin gives a stray completion time to run before the check below.
    QTest::qWait(50);
    QVERIFY(!completed);
}

void TestApiClient::replyEnvelope_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("code"); // expected error code when it fails
    QTest::addColumn<QString>("message"); // expected message; "*" = any non-empty text

    QTest::newRow("code 0, msg kept")
        << 200 << QByteArray(R"({"code":0,"msg":"ok","x":1})") << true << 0 << "";
    // The HTTP status does not decide the outcome; the envelope does. A 500 with code 0 and a 404
    // with no code both succeed.
    QTest::newRow("HTTP 500 with success envelope")
        << 500 << QByteArray(R"({"code":0,"msg":"fine"})") << true << 0 << "";
    QTest::newRow("HTTP 404 without code") << 404 << QByteArray(R"({"items":[]})") << true << 0 << "";
    // Numeric 0.0 counts as zero and succeeds, while the text "0" further down fails with 500.
    QTest::newRow("code 0.0") << 200 << QByteArray(R"({"code":0.0})") << true << 0 << "";
    // Without a msg the error message is empty. A msg that is not text becomes its compact JSON,
    // as the next rows show.
    QTest::newRow("code 1 without msg") << 200 << QByteArray(R"({"code":1})") << false << 1 << "";
    QTest::newRow("code 40100 with msg")
        << 200 << QByteArray(R"({"code":40100,"msg":"未登录"})") << false << 40100 << "未登录";
    QTest::newRow("negative code") << 200 << QByteArray(R"({"code":-2,"msg":"m"})") << false << -2 << "m";
    QTest::newRow("msg that is no text")
        << 200 << QByteArray(R"({"code":3,"msg":{"a":1}})") << false << 3 << R"({"a":1})";
    // A body that does not parse, an empty body, or JSON that is neither an object nor an array
    // fails with 400 and some non-empty text.
    QTest::newRow("HTTP 200, not JSON") << 200 << QByteArray("<html>oops</html>") << false << 400 << "*";
    QTest::newRow("empty body") << 200 << QByteArray() << false << 400 << "*";
    QTest::newRow("JSON null") << 200 << QByteArray("null") << false << 400 << "*";
    QTest::newRow("JSON number") << 200 << QByteArray("3") << false << 400 << "*";
    QTest::newRow("JSON text") << 200 << QByteArray("\"s\"") << false << 400 << "*";
    QTest::newRow("JSON truth value") << 200 << QByteArray("true") << false << 400 << "*";
    // An array fails with 500, and its compact JSON text becomes the message.
    QTest::newRow("JSON array") << 200 << QByteArray("[1, \"a\"]") << false << 500 << R"([1,"a"])";
    // A code that is not an integer fails with 500. The message is the msg if one is given,
    // otherwise the code's own JSON text.
    QTest::newRow("text code with msg")
        << 200 << QByteArray(R"({"code":"x","msg":"broken"})") << false << 500 << "broken";
    QTest::newRow("text code without msg")
        << 200 << QByteArray(R"({"code":"x"})") << false << 500 << R"("x")";
    QTest::newRow("text zero is not success")
        << 200 << QByteArray(R"({"code":"0"})") << false << 500 << R"("0")";
    QTest::newRow("fractional code") << 200 << QByteArray(R"({"code":1.5})") << false << 500 << "1.5";
    QTest::newRow("null code") << 200 << QByteArray(R"({"code":null})") << false << 500 << "null";
    // A 302 fails as a transport-level 400. The check on target below shows the Location is never
    // followed.
    QTest::newRow("redirect is not followed") << 302 << QByteArray() << false << 400 << "*";
}

void TestApiClient::replyEnvelope()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, succeeds);
    QFETCH(int, code);
    QFETCH(QString, message);

    ScriptedPeer peer;
    // Used only by the 302 row. Its request list must stay empty, which proves the redirect was
    // not followed.
    ScriptedPeer target; // where a redirect points; it must never be asked
    peer.setReply(status, body);
    // For the redirect row, the raw bytes replace what setReply built, pointing Location at target
    // with an empty body.
    if (status == 302) {
        peer.setRawReply("HTTP/1.1 302 Found\r\nLocation: " + target.baseUrl().toUtf8()
            + "/x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    ApiClient client(ApiServers { peer.baseUrl(), peer.baseUrl() }, m_log.get());

    const Completion completion = runRequest(client, QStringLiteral("list_content"));
    QVERIFY(completion.result.has_value());
    // The completion must run only after request() has returned, never inside the call.
    QVERIFY2(!completion.calledInsideRequest, "completion must be asynchronous");
    // Exactly one completion per request, whether it succeeds or fails.
    QCOMPARE(completion.calls, 1);
    QCOMPARE(peer.requests().size(), 1);
    QCOMPARE(target.requests().size(), 0);
    QCOMPARE(completion.result->ok(), succeeds);
    if (succeeds) {
        // The caller gets the whole object, code and msg included.
        QCOMPARE(dumpJson(completion.result->value()), dumpJson(Json::parse(body.toStdString())));
        QCOMPARE(lineCount(m_log->filePath()), 0);
        return;
    }
    const HttpError& error = completion.result->error();
    QCOMPARE(error.name, QStringLiteral("HttpError"));
    QCOMPARE(error.code, code);
    // "*" rows only need some non-empty text; their exact wording is left to failureWords.
    if (message == QLatin1String("*")) {
        QVERIFY(!error.message.isEmpty());
    } else {
        QCOMPARE(error.message, message);
    }
    // Logged exactly once, naming the endpoint.
    QCOMPARE(lineCount(m_log->filePath()), 1);
    QVERIFY(readWholeFile(m_log->filePath()).contains("list_content"));
}

void TestApiClient::refusedConnectionIs400()
{
    // Connecting to a port nobody listens on gives a refused connection, reported as code 400.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    ApiClient client(ApiServers { base, base }, m_log.get());
    const Completion completion
        = runRequest(client, QStringLiteral("list_content"), Json { { "limit", 50 } });
    QVERIFY(completion.result && !completion.result->ok());
    QVERIFY(!completion.calledInsideRequest);
    QCOMPARE(completion.result->error().code, 400);
    QVERIFY(!completion.result->error().message.isEmpty());
    // A transport failure is logged once, like an envelope failure.
    QCOMPARE(lineCount(m_log->filePath()), 1);
}

void TestApiClient::tlsFailureIs400()
{
    // Without a TLS backend an https request cannot be tried at all, so the case is skipped.
    if (!QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    ScriptedPeer peer;
    // The plain peer answers the client's first TLS bytes with HTTP text, so the handshake fails
    // instead of hanging.
    peer.setAnswerImmediately(true);
    peer.setRawReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    // https is pointed at a peer that does not speak TLS.
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(peer.port());
    ApiClient client(ApiServers { base, base }, m_log.get());
    const Completion completion = runRequest(client, QStringLiteral("list_content"));
    QVERIFY(completion.result && !completion.result->ok());
    QCOMPARE(completion.result->error().code, 400);
    QCOMPARE(lineCount(m_log->filePath()), 1);
}

// Only the exact text "prod" picks production. Every other value, including empty text, a
// different case or a trailing space, picks development.
void TestApiClient::environmentPicksTheServer_data()
{
    QTest::addColumn<QString>("environment");
    QTest::addColumn<bool>("production");
    QTest::newRow("prod") << "prod" << true;
    QTest::newRow("dev") << "dev" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("x") << "x" << false;
    QTest::newRow("Prod (case matters)") << "Prod" << false;
    QTest::newRow("prod with space") << "prod " << false;
}

void TestApiClient::environmentPicksTheServer()
{
    QFETCH(QString, environment);
    QFETCH(bool, production);
    ScriptedPeer prodPeer;
    ScriptedPeer devPeer;
    ApiClient client(ApiServers { prodPeer.baseUrl(), devPeer.baseUrl() }, m_log.get());
    // A fresh client starts in "prod" before setEnvironment is called.
    QCOMPARE(client.environment(), QStringLiteral("prod")); // the initial value
    client.setEnvironment(environment);
    const Completion completion = runRequest(client, QStringLiteral("list_content"));
    QVERIFY(completion.result && completion.result->ok());
    // Exactly one request is sent, to exactly one of the two peers.
    QCOMPARE(prodPeer.requests().size(), production ? 1 : 0);
    QCOMPARE(devPeer.requests().size(), production ? 0 : 1);
}

void TestApiClient::configurationIsReadWhenARequestStarts()
{
    ScriptedPeer prodPeer;
    ScriptedPeer devPeer;
    ApiClient client(ApiServers { prodPeer.baseUrl(), devPeer.baseUrl() }, m_log.get());
    client.setToken(QStringLiteral("first"));
    int finished = 0;
    // Neither peer has a reply set; the test still expects both requests to succeed.
    client.request(
        QStringLiteral("list_content"), nullptr, [&](Result<Json, HttpError> r) { finished += r.ok(); });
    // Changed before the first request went out: it must keep the configuration it started with.
    client.setToken(QStringLiteral("second"));
    // Changed before the event loop runs. The first request must still use prod and "first", which
    // shows the configuration is taken when request() is called.
    client.setEnvironment(QStringLiteral("dev"));
    client.request(
        QStringLiteral("list_content"), nullptr, [&](Result<Json, HttpError> r) { finished += r.ok(); });
    // QTRY_COMPARE spins the event loop until both completions have run, or until its default
    // time-out expires.
    QTRY_COMPARE(finished, 2);
    QCOMPARE(prodPeer.requests().size(), 1);
    QCOMPARE(prodPeer.requests().at(0).header("Authorization"), std::optional<QByteArray>("Bearer first"));
    QCOMPARE(devPeer.requests().size(), 1);
    QCOMPARE(devPeer.requests().at(0).header("Authorization"), std::optional<QByteArray>("Bearer second"));
}

void TestApiClient::baseUrlRule_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https remote") << "https://api.example.com" << true;
    QTest::newRow("https remote with port") << "https://api.example.com:8443" << true;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8787" << true;
    QTest::newRow("http 127.9.8.7") << "http://127.9.8.7" << true;
    QTest::newRow("http localhost") << "http://localhost:8787" << true;
    QTest::newRow("http LOCALHOST") << "http://LOCALHOST" << true;
    QTest::newRow("http ::1") << "http://[::1]:8787" << true;
    QTest::newRow("http remote") << "http://api.example.com" << false;
    QTest::newRow("http private address") << "http://10.0.0.1:8787" << false;
    QTest::newRow("http 128.0.0.1") << "http://128.0.0.1" << false;
    QTest::newRow("http 127 as a name") << "http://127.example.com" << false;
    QTest::newRow("http localhost as a prefix") << "http://localhost.example.com" << false;
    QTest::newRow("http mapped v4 loopback is not trusted blindly") << "http://[::ffff:10.0.0.1]" << false;
    // Schemes other than http and https, text without a scheme, and empty text are all refused.
    QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
    QTest::newRow("no scheme") << "127.0.0.1:8787" << false;
    QTest::newRow("empty") << "" << false;
}

void TestApiClient::baseUrlRule()
{
    QFETCH(QString, base);
    QFETCH(bool, allowed);
    // baseUrlProblem returns empty text for an allowed address and otherwise text describing the
    // problem.
    QCOMPARE(ApiClient::baseUrlProblem(base).isEmpty(), allowed);
}

void TestApiClient::buildSettingsAreUsable()
{
    // Whatever the build was configured with must pass the client's own address rule.
    const ApiServers servers = ApiServers::fromBuildSettings();
    QCOMPARE(ApiClient::baseUrlProblem(servers.productionBaseUrl), QString());
    QCOMPARE(ApiClient::baseUrlProblem(servers.developmentBaseUrl), QString());
    // The endpoint path starts with "/", so a trailing slash here would put a double slash in
    // every request path.
    QVERIFY(!servers.productionBaseUrl.endsWith(QLatin1Char('/')));
    QVERIFY(!servers.developmentBaseUrl.endsWith(QLatin1Char('/')));
}

void TestApiClient::plainHttpToARemoteHostIsNeverSent()
{
    // 192.0.2.0/24 is reserved for documentation: nothing answers there, and nothing may be tried.
    ApiClient client(ApiServers { QStringLiteral("http://192.0.2.1:8787"), QString() }, m_log.get());
    client.setToken(QStringLiteral("tok-remote"));
    // Times the refusal: a real connection attempt to an address where nothing answers would take
    // far longer than the 2 s limit below.
    QElapsedTimer timer;
    timer.start();
    const Completion completion = runRequest(client, QStringLiteral("list_content"));
    QVERIFY(completion.result && !completion.result->ok());
    QVERIFY(!completion.calledInsideRequest);
    QCOMPARE(completion.result->error().code, 400);
    QVERIFY(completion.result->error().message.contains(QStringLiteral("https://")));
    QVERIFY2(timer.elapsed() < 2000, "refused before any connection attempt");
    QCOMPARE(lineCount(m_log->filePath()), 1);

    client.setEnvironment(QStringLiteral("dev")); // an empty development address fails the same way
    const Completion empty = runRequest(client, QStringLiteral("list_content"));
    QVERIFY(empty.result && !empty.result->ok());
    // An empty address is refused with the same 400 code.
    QCOMPARE(empty.result->error().code, 400);
}

void TestApiClient::tokenNeverReachesTheLog()
{
    // A distinctive value, so any appearance of it anywhere in the log shows a leak.
    const QByteArray secret = "SECRET-token-4f1e";
    // Covers each failure path: text that is not JSON, a plain error envelope, an array holding
    // the secret, a text code beside a token field, an error with token fields, and JSON null.
    const QList<QByteArray> replies = {
        "not json " + secret,
        R"({"code":1,"msg":"bad"})",
        "[\"" + secret + "\"]",
        R"({"code":"x","token":")" + secret + R"("})",
        R"({"code":7,"msg":"nope","token":")" + secret + R"(","refresh_token":"r"})",
        "null",
    };
    // Each round has a new peer and client but shares m_log, so the log gains one line per failed
    // reply.
    for (const QByteArray& body : replies) {
        ScriptedPeer peer;
        peer.setReply(200, body);
        ApiClient client(ApiServers { peer.baseUrl(), peer.baseUrl() }, m_log.get());
        client.setToken(QString::fromUtf8(secret));
        const Completion completion = runRequest(
            client, QStringLiteral("sms_login"), Json { { "phone", "13800138000" }, { "code", "1234" } });
        QVERIFY(completion.result && !completion.result->ok());
        if (!body.startsWith('[')) { // an array's text is the error message by definition
            QVERIFY2(
                !completion.result->error().message.contains(QString::fromUtf8(secret)), body.constData());
        }
    }
    // A refused connection adds one more failure, this time from the transport path.
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    ApiClient client(ApiServers { refused, refused }, m_log.get());
    client.setToken(QString::fromUtf8(secret));
    QVERIFY(runRequest(client, QStringLiteral("list_content")).result.has_value());

    const QByteArray log = readWholeFile(m_log->filePath());
    // Six replies plus the refused connection give seven lines.
    QCOMPARE(lineCount(m_log->filePath()), int(replies.size()) + 1);
    QVERIFY2(!log.contains(secret), log.constData());
    // "1234" is the login code in the request body; it must not appear in the log.
    QVERIFY(!log.contains("1234")); // login request bodies are never logged
}

void TestApiClient::failureWords_data()
{
    // What a person reads in a toast such as "登录失败 …": the server's words, or Chinese words for
    // the kind of failure; the transport's English detail only in the log.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("accepted");
    QTest::addColumn<QByteArray>("logged");
    // A refused connection shows the generic network text, while the log keeps the transport's
    // detail containing "refused".
    QTest::newRow("refused connection")
        << "refused" << QByteArray() << QStringList { ApiClient::kNetworkFailureText }
        << QByteArray("refused");
    // A failed handshake may surface as either the secure-connection text or the network text; the
    // log must contain "failed".
    QTest::newRow("TLS to a plain peer")
        << "tls" << QByteArray()
        << QStringList { ApiClient::kSecureConnectionFailureText, ApiClient::kNetworkFailureText }
        << QByteArray("failed");
    QTest::newRow("not JSON") << "peer" << QByteArray("<html>502</html>")
                              << QStringList { ApiClient::kUnreadableReplyText } << QByteArray("not JSON");
    // Valid JSON that is only a text value is as unreadable to the client as HTML; the log names
    // it a JSON string.
    QTest::newRow("JSON text") << "peer" << QByteArray("\"busy\"")
                               << QStringList { ApiClient::kUnreadableReplyText }
                               << QByteArray("JSON string");
    // The server's own msg reaches the user unchanged, and the log keeps its code.
    QTest::newRow("the server's msg is kept")
        << "peer" << QByteArray(R"({"code":40300,"msg":"验证码错误"})")
        << QStringList { QStringLiteral("验证码错误") } << QByteArray("40300");
}

void TestApiClient::failureWords()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, accepted);
    QFETCH(QByteArray, logged);
    // Only the TLS row needs a TLS backend; the other rows still run without one.
    if (kind == QLatin1String("tls") && !QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    ScriptedPeer peer;
    // Rows other than "refused" and "tls" talk to the peer with its scripted body.
    QString base = peer.baseUrl();
    if (kind == QLatin1String("refused")) {
        base = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    } else if (kind == QLatin1String("tls")) {
        peer.setAnswerImmediately(true);
        peer.setRawReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        base = QStringLiteral("https://127.0.0.1:%1").arg(peer.port());
    } else {
        peer.setReply(200, body);
    }
    ApiClient client(ApiServers { base, base }, m_log.get());
    const Completion completion = runRequest(client, QStringLiteral("sms_login"));
    QVERIFY(completion.result && !completion.result->ok());
    QVERIFY2(accepted.contains(completion.result->error().message),
        qPrintable(completion.result->error().message));
    const QByteArray log = readWholeFile(m_log->filePath());
    // Compared in lower case, so the log's wording may use any capitalisation.
    QVERIFY2(log.toLower().contains(logged.toLower()), log.constData());
}

void TestApiClient::sessionRejection_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("tokenReplacedMeanwhile");
    QTest::addColumn<bool>("rejected");
    // A rejection requires code 40100, a non-empty token sent with the request, and that token
    // still being the current one when the reply arrives.
    QTest::newRow("40100 to the current token")
        << "tok" << QByteArray(R"({"code":40100,"msg":"登录已过期"})") << false << true;
    QTest::newRow("40100 without a token") << "" << QByteArray(R"({"code":40100})") << false << false;
    QTest::newRow("another code") << "tok" << QByteArray(R"({"code":40101})") << false << false;
    QTest::newRow("success") << "tok" << QByteArray(R"({"code":0})") << false << false;
    QTest::newRow("40100 to a token replaced meanwhile")
        << "tok" << QByteArray(R"({"code":40100})") << true << false;
}

void TestApiClient::sessionRejection()
{
    QFETCH(QString, token);
    QFETCH(QByteArray, body);
    QFETCH(bool, tokenReplacedMeanwhile);
    QFETCH(bool, rejected);
    ScriptedPeer peer;
    peer.setReply(200, body);
    ApiClient client(ApiServers { peer.baseUrl(), peer.baseUrl() }, m_log.get());
    client.setToken(token);
    QStringList events;
    // The receiver lives in the same thread, so the connection is direct and events records the
    // order in which the signal and the completion happen.
    connect(&client, &ApiClient::sessionRejected, &client, [&] { events << QStringLiteral("rejected"); });
    std::optional<Result<Json, HttpError>> result;
    client.request(
        QStringLiteral("list_content"), Json { { "limit", 50 } }, nullptr, [&](Result<Json, HttpError> r) {
            events << QStringLiteral("done");
            result.emplace(std::move(r));
        });
    if (tokenReplacedMeanwhile) {
        // Replaced before the event loop runs, so the reply answers a token the client no longer
        // holds and must not end the new session.
        client.setToken(QStringLiteral("newer")); // a new sign-in while the old request was out
    }
    QTRY_VERIFY(result.has_value());
    // The session ends before the caller hears of the failure.
    const QStringList expected = rejected ? QStringList { QStringLiteral("rejected"), QStringLiteral("done") }
                                          : QStringList { QStringLiteral("done") };
    QCOMPARE(events, expected);
    // The rejected state stays set until a new token is given, as the next two lines show.
    QCOMPARE(client.isSessionRejected(), rejected);
    client.setToken(QStringLiteral("fresh"));
    // Setting any token clears the rejected state.
    QVERIFY(!client.isSessionRejected());
}

void TestApiClient::targetsLoopback_data()
{
    QTest::addColumn<QString>("production");
    QTest::addColumn<QString>("development");
    QTest::addColumn<QString>("environment");
    QTest::addColumn<bool>("loopback");
    // Looks only at the address of the current environment: the production address for "prod", the
    // development address for any other value.
    QTest::newRow("127.0.0.1") << "http://127.0.0.1:8830"
                               << "https://dev.example.com"
                               << "prod" << true;
    // Loopback is judged by the host alone, so https to localhost counts as well.
    QTest::newRow("localhost over https") << "https://localhost:8443"
                                          << ""
                                          << "prod" << true;
    QTest::newRow("::1") << "http://[::1]:8830"
                         << ""
                         << "prod" << true;
    QTest::newRow("remote") << "https://api.example.com"
                            << "http://127.0.0.1:1"
                            << "prod" << false;
    QTest::newRow("dev on loopback") << "https://api.example.com"
                                     << "http://127.0.0.1:1"
                                     << "dev" << true;
    // An address the https-only rule refuses is never treated as loopback.
    QTest::newRow("refused address") << "http://10.0.0.1"
                                     << ""
                                     << "prod" << false;
}

void TestApiClient::targetsLoopback()
{
    QFETCH(QString, production);
    QFETCH(QString, development);
    QFETCH(QString, environment);
    QFETCH(bool, loopback);
    ApiClient client(ApiServers { production, development }, m_log.get());
    client.setEnvironment(environment);
    // The answer changes with setEnvironment, as the "remote" and "dev on loopback" rows show with
    // the same two addresses.
    QCOMPARE(client.targetsLoopback(), loopback);
}

QTEST_GUILESS_MAIN(TestApiClient)
#include "TestApiClient.moc"
