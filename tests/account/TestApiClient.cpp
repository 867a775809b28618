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

int lineCount(const QString& path)
{
    return static_cast<int>(readWholeFile(path).count('\n'));
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

class TestApiClient : public QObject {
    Q_OBJECT

private slots:
    void requestOutlivesItsClient();
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init()
    {
        m_dir.reset(new QTemporaryDir);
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

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DiagnosticLog> m_log;
};

void TestApiClient::sendsTheExactRequest()
{
    ScriptedPeer peer;
    peer.setReply(200, R"({"code":0})");
    ApiClient client(ApiServers{peer.baseUrl(), peer.baseUrl()}, m_log.get());

    // Before a token: the Authorization header is on the wire with an empty value; no arguments = "{}".
    Completion first = runRequest(client, QStringLiteral("weixin_show_mp_qrcode"));
    QVERIFY(first.result && first.result->ok());
    QCOMPARE(peer.requests().size(), 1);
    const RecordedRequest& bare = peer.requests().at(0);
    QCOMPARE(bare.method, QByteArray("POST"));
    QCOMPARE(bare.path, QByteArray("/api/razedo/v1/weixin_show_mp_qrcode"));
    QCOMPARE(bare.header("Content-Type"), std::optional<QByteArray>("application/json"));
    QVERIFY2(bare.header("Authorization").has_value(), "the Authorization header must be sent without a token");
    QCOMPARE(*bare.header("Authorization"), QByteArray());
    QCOMPARE(bare.body, QByteArray("{}"));

    // With a token: "Bearer <token>"; arguments as compact JSON, non-ASCII written as itself.
    client.setToken(QStringLiteral("tok-123"));
    Json args = Json::object();
    args["id"] = 7;
    args["content"] = "你好 \"q\"";
    Completion second = runRequest(client, QStringLiteral("update_content"), args);
    QVERIFY(second.result && second.result->ok());
    QCOMPARE(peer.requests().size(), 2);
    const RecordedRequest& withToken = peer.requests().at(1);
    QCOMPARE(withToken.path, QByteArray("/api/razedo/v1/update_content"));
    QCOMPARE(withToken.header("Authorization"), std::optional<QByteArray>("Bearer tok-123"));
    QCOMPARE(withToken.body, QByteArray(R"({"id":7,"content":"你好 \"q\""})"));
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
        ApiClient client(ApiServers{peer.baseUrl(), peer.baseUrl()}, m_log.get());
        client.request(QStringLiteral("update_content"), Json{{"id", 1}}, [&completed](Result<Json, HttpError>) {
            completed = true;
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), 1, 10000);
    QCOMPARE(peer.requests().at(0).path, QByteArray("/api/razedo/v1/update_content"));
    QTest::qWait(50);
    QVERIFY(!completed);
}

void TestApiClient::replyEnvelope_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("code");          // expected error code when it fails
    QTest::addColumn<QString>("message");   // expected message; "*" = any non-empty text

    QTest::newRow("code 0, msg kept") << 200 << QByteArray(R"({"code":0,"msg":"ok","x":1})") << true << 0 << "";
    QTest::newRow("HTTP 500 with success envelope") << 500 << QByteArray(R"({"code":0,"msg":"fine"})") << true << 0 << "";
    QTest::newRow("HTTP 404 without code") << 404 << QByteArray(R"({"items":[]})") << true << 0 << "";
    QTest::newRow("code 0.0") << 200 << QByteArray(R"({"code":0.0})") << true << 0 << "";
    QTest::newRow("code 1 without msg") << 200 << QByteArray(R"({"code":1})") << false << 1 << "";
    QTest::newRow("code 40100 with msg") << 200 << QByteArray(R"({"code":40100,"msg":"未登录"})") << false << 40100 << "未登录";
    QTest::newRow("negative code") << 200 << QByteArray(R"({"code":-2,"msg":"m"})") << false << -2 << "m";
    QTest::newRow("msg that is no text") << 200 << QByteArray(R"({"code":3,"msg":{"a":1}})") << false << 3 << R"({"a":1})";
    QTest::newRow("HTTP 200, not JSON") << 200 << QByteArray("<html>oops</html>") << false << 400 << "*";
    QTest::newRow("empty body") << 200 << QByteArray() << false << 400 << "*";
    QTest::newRow("JSON null") << 200 << QByteArray("null") << false << 400 << "*";
    QTest::newRow("JSON number") << 200 << QByteArray("3") << false << 400 << "*";
    QTest::newRow("JSON text") << 200 << QByteArray("\"s\"") << false << 400 << "*";
    QTest::newRow("JSON truth value") << 200 << QByteArray("true") << false << 400 << "*";
    QTest::newRow("JSON array") << 200 << QByteArray("[1, \"a\"]") << false << 500 << R"([1,"a"])";
    QTest::newRow("text code with msg") << 200 << QByteArray(R"({"code":"x","msg":"broken"})") << false << 500 << "broken";
    QTest::newRow("text code without msg") << 200 << QByteArray(R"({"code":"x"})") << false << 500 << R"("x")";
    QTest::newRow("text zero is not success") << 200 << QByteArray(R"({"code":"0"})") << false << 500 << R"("0")";
    QTest::newRow("fractional code") << 200 << QByteArray(R"({"code":1.5})") << false << 500 << "1.5";
    QTest::newRow("null code") << 200 << QByteArray(R"({"code":null})") << false << 500 << "null";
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
    ScriptedPeer target; // where a redirect points; it must never be asked
    peer.setReply(status, body);
    if (status == 302) {
        peer.setRawReply("HTTP/1.1 302 Found\r\nLocation: " + target.baseUrl().toUtf8()
                         + "/x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    ApiClient client(ApiServers{peer.baseUrl(), peer.baseUrl()}, m_log.get());

    const Completion completion = runRequest(client, QStringLiteral("list_content"));
    QVERIFY(completion.result.has_value());
    QVERIFY2(!completion.calledInsideRequest, "completion must be asynchronous");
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
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    ApiClient client(ApiServers{base, base}, m_log.get());
    const Completion completion = runRequest(client, QStringLiteral("list_content"), Json{{"limit", 50}});
    QVERIFY(completion.result && !completion.result->ok());
    QVERIFY(!completion.calledInsideRequest);
    QCOMPARE(completion.result->error().code, 400);
    QVERIFY(!completion.result->error().message.isEmpty());
    QCOMPARE(lineCount(m_log->filePath()), 1);
}

void TestApiClient::tlsFailureIs400()
{
    if (!QSslSocket::supportsSsl()) {
        QSKIP("no TLS backend");
    }
    ScriptedPeer peer;
    peer.setAnswerImmediately(true);
    peer.setRawReply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    const QString base = QStringLiteral("https://127.0.0.1:%1").arg(peer.port());
    ApiClient client(ApiServers{base, base}, m_log.get());
    const Completion completion = runRequest(client, QStringLiteral("list_content"));
    QVERIFY(completion.result && !completion.result->ok());
    QCOMPARE(completion.result->error().code, 400);
    QCOMPARE(lineCount(m_log->filePath()), 1);
}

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
    ApiClient client(ApiServers{prodPeer.baseUrl(), devPeer.baseUrl()}, m_log.get());
    QCOMPARE(client.environment(), QStringLiteral("prod")); // the initial value
    client.setEnvironment(environment);
    const Completion completion = runRequest(client, QStringLiteral("list_content"));
    QVERIFY(completion.result && completion.result->ok());
    QCOMPARE(prodPeer.requests().size(), production ? 1 : 0);
    QCOMPARE(devPeer.requests().size(), production ? 0 : 1);
}

void TestApiClient::configurationIsReadWhenARequestStarts()
{
    ScriptedPeer prodPeer;
    ScriptedPeer devPeer;
    ApiClient client(ApiServers{prodPeer.baseUrl(), devPeer.baseUrl()}, m_log.get());
    client.setToken(QStringLiteral("first"));
    int finished = 0;
    client.request(QStringLiteral("list_content"), [&](Result<Json, HttpError> r) { finished += r.ok(); });
    // Changed before the first request went out: it must keep the configuration it started with.
    client.setToken(QStringLiteral("second"));
    client.setEnvironment(QStringLiteral("dev"));
    client.request(QStringLiteral("list_content"), [&](Result<Json, HttpError> r) { finished += r.ok(); });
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
    QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
    QTest::newRow("no scheme") << "127.0.0.1:8787" << false;
    QTest::newRow("empty") << "" << false;
}

void TestApiClient::baseUrlRule()
{
    QFETCH(QString, base);
    QFETCH(bool, allowed);
    QCOMPARE(ApiClient::baseUrlProblem(base).isEmpty(), allowed);
}

void TestApiClient::buildSettingsAreUsable()
{
    // Whatever the build was configured with must pass the client's own address rule.
    const ApiServers servers = ApiServers::fromBuildSettings();
    QCOMPARE(ApiClient::baseUrlProblem(servers.productionBaseUrl), QString());
    QCOMPARE(ApiClient::baseUrlProblem(servers.developmentBaseUrl), QString());
    QVERIFY(!servers.productionBaseUrl.endsWith(QLatin1Char('/')));
    QVERIFY(!servers.developmentBaseUrl.endsWith(QLatin1Char('/')));
}

void TestApiClient::plainHttpToARemoteHostIsNeverSent()
{
    // 192.0.2.0/24 is reserved for documentation: nothing answers there, and nothing may be tried.
    ApiClient client(ApiServers{QStringLiteral("http://192.0.2.1:8787"), QString()}, m_log.get());
    client.setToken(QStringLiteral("tok-remote"));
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
    QCOMPARE(empty.result->error().code, 400);
}

void TestApiClient::tokenNeverReachesTheLog()
{
    const QByteArray secret = "SECRET-token-4f1e";
    const QList<QByteArray> replies = {
        "not json " + secret,
        R"({"code":1,"msg":"bad"})",
        "[\"" + secret + "\"]",
        R"({"code":"x","token":")" + secret + R"("})",
        R"({"code":7,"msg":"nope","token":")" + secret + R"(","refresh_token":"r"})",
        "null",
    };
    for (const QByteArray& body : replies) {
        ScriptedPeer peer;
        peer.setReply(200, body);
        ApiClient client(ApiServers{peer.baseUrl(), peer.baseUrl()}, m_log.get());
        client.setToken(QString::fromUtf8(secret));
        const Completion completion = runRequest(client, QStringLiteral("sms_login"),
                                                 Json{{"phone", "13800138000"}, {"code", "1234"}});
        QVERIFY(completion.result && !completion.result->ok());
        if (!body.startsWith('[')) { // an array's text is the error message by definition
            QVERIFY2(!completion.result->error().message.contains(QString::fromUtf8(secret)), body.constData());
        }
    }
    const QString refused = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
    ApiClient client(ApiServers{refused, refused}, m_log.get());
    client.setToken(QString::fromUtf8(secret));
    QVERIFY(runRequest(client, QStringLiteral("list_content")).result.has_value());

    const QByteArray log = readWholeFile(m_log->filePath());
    QCOMPARE(lineCount(m_log->filePath()), int(replies.size()) + 1);
    QVERIFY2(!log.contains(secret), log.constData());
    QVERIFY(!log.contains("1234")); // login request bodies are never logged
}

QTEST_GUILESS_MAIN(TestApiClient)
#include "TestApiClient.moc"
