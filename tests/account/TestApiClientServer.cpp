// ApiClient against the real kavro-server on a free loopback port: a whole SMS login, the bearer
// token on every later call, and the environment switch between two configured servers.
#include "ApiTestSupport.h"
#include "account/ApiClient.h"
#include "host/DiagnosticLog.h"
#include "server/ServerProcess.h"

#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

class TestApiClientServer : public QObject {
    Q_OBJECT

private slots:
    // Test mode keeps standard paths away from the user's real folders, and the server must be up
    // before either test runs; the temporary directory holds the log files of both tests.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(m_server.start());
        QVERIFY(m_dir.isValid());
    }
    void loginThenNotesCarryTheToken();
    void environmentSwitch();

private:
    // One server process serves both tests, so anything one test stores stays on it for the next.
    ServerProcess m_server;
    QTemporaryDir m_dir;
};

void TestApiClientServer::loginThenNotesCarryTheToken()
{
    DiagnosticLog log(m_dir.filePath(QStringLiteral("client.log")));
    // Both environments point at the same live server here, so which one the client picks cannot
    // affect this test.
    ApiClient client(ApiServers { m_server.baseUrl(), m_server.baseUrl() }, &log);

    // No token yet: the server sees an empty credential and refuses the notes endpoints.
    const Completion anonymous
        = runRequest(client, QStringLiteral("list_content"), Json { { "limit", 50 }, { "offset", 0 } });
    // Without a token the test expects a refusal with code 40100 and a non-empty message.
    QVERIFY(anonymous.result && !anonymous.result->ok());
    QCOMPARE(anonymous.result->error().code, 40100);
    QVERIFY(!anonymous.result->error().message.isEmpty());

    const QString phone = QStringLiteral("13812345678");
    const Completion sent
        = runRequest(client, QStringLiteral("get_sms_code"), Json { { "phone", phone.toStdString() } });
    QVERIFY(sent.result && sent.result->ok());
    // The code is read from the server's own output, not from the client's reply.
    const QString code = m_server.smsCode(phone);
    QCOMPARE(code.size(), 4);

    const Completion login = runRequest(client, QStringLiteral("sms_login"),
        Json { { "phone", phone.toStdString() }, { "code", code.toStdString() } });
    QVERIFY(login.result && login.result->ok());
    const Json& reply = login.result->value();
    QCOMPARE(reply.value("code", -1), 0);
    for (const char* name :
        { "msg", "token", "refresh_token", "expire", "nickname", "avatar_url", "uuid", "mobile" }) {
        QVERIFY2(reply.contains(name), name);
    }
    QCOMPARE(reply["mobile"].get<std::string>(), phone.toStdString());
    const QString token = QString::fromStdString(reply["token"].get<std::string>());
    QVERIFY(token.size() >= 32);

    // From here on the client carries the token; the list then reports exactly one note, the one
    // just added.
    client.setToken(token);
    const Completion added
        = runRequest(client, QStringLiteral("add_content"), Json { { "content", "第一条" } });
    QVERIFY(added.result && added.result->ok());
    const Completion listed
        = runRequest(client, QStringLiteral("list_content"), Json { { "limit", 50 }, { "offset", 0 } });
    QVERIFY(listed.result && listed.result->ok());
    QCOMPARE(listed.result->value()["total_count"].get<int>(), 1);
    QCOMPARE(listed.result->value()["items"][0]["content"].get<std::string>(), std::string("第一条"));
    QCOMPARE(listed.result->value()["items"][0]["id"], added.result->value()["id"]);

    // The raw token must never appear in the client's log file, whatever the client wrote about
    // these calls.
    QVERIFY(!readWholeFile(log.filePath()).contains(token.toUtf8()));
}

void TestApiClientServer::environmentSwitch()
{
    // Listening on port 0 lets the system pick a free port; closing the probe right away leaves a
    // port that nothing is expected to answer on.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();

    DiagnosticLog log(m_dir.filePath(QStringLiteral("switch.log")));
    // Production is the live server, development a port where nothing listens.
    ApiClient client(ApiServers { m_server.baseUrl(), closed }, &log);
    // Each of these three values other than "prod" is expected to fail with code 400, so none of
    // them reached the live production server.
    for (const QString& environment : { QStringLiteral("dev"), QString(), QStringLiteral("x") }) {
        client.setEnvironment(environment);
        const Completion completion = runRequest(client, QStringLiteral("weixin_show_mp_qrcode"));
        QVERIFY(completion.result && !completion.result->ok());
        QCOMPARE(completion.result->error().code, 400);
    }
    client.setEnvironment(QStringLiteral("prod"));
    const Completion live = runRequest(client, QStringLiteral("weixin_show_mp_qrcode"));
    QVERIFY(live.result && live.result->ok());
    // Only "prod" reaches the live server, whose QR reply carries a URL starting with its base
    // URL.
    QVERIFY(live.result->value()["weixin_data"]["url"].get<std::string>().starts_with(
        m_server.baseUrl().toStdString()));
}

QTEST_GUILESS_MAIN(TestApiClientServer)
#include "TestApiClientServer.moc"
