// Every completion of ApiClient::request is bound to its context object: it runs after the call
// returns while the context lives, and never once the context is gone (before or while the reply is on
// its way). A request that gets no reply fails after the client's time-out. Run under ASan: a
// completion that reached a destroyed context would show there too.
#include "ScriptedPeer.h"
#include "account/ApiClient.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

class TestApiClientContext : public QObject {
    Q_OBJECT
private slots:
    void completionFollowsContext_data();
    void completionFollowsContext();
    void silentServerTimesOut();
};

namespace {
// A context that counts its completions in a place that outlives it.
struct Context : QObject {
    explicit Context(int& ran)
        : ranCount(ran)
    {
    }
    void completed() { ++ranCount; }
    int& ranCount;
};
} // namespace

void TestApiClientContext::completionFollowsContext_data()
{
    QTest::addColumn<QString>("reply"); // "ok", "server error", "refused", "bad address"
    QTest::addColumn<QString>("contextEnds"); // "never", "at once", "while on the wire"
    QTest::addColumn<bool>("ran");
    for (const QString reply : { "ok", "server error", "refused", "bad address" }) {
        QTest::addRow("%s, context lives", qPrintable(reply)) << reply << "never" << true;
        QTest::addRow("%s, context ends at once", qPrintable(reply)) << reply << "at once" << false;
        if (reply != QLatin1String("bad address")) {
            QTest::addRow("%s, context ends while on the wire", qPrintable(reply))
                << reply << "while on the wire" << false;
        }
    }
}

void TestApiClientContext::completionFollowsContext()
{
    QFETCH(QString, reply);
    QFETCH(QString, contextEnds);
    QFETCH(bool, ran);
    const QByteArray body
        = reply == QLatin1String("server error") ? R"({"code":5,"msg":"no"})" : R"({"code":0})";
    const bool onTheWire = contextEnds == QLatin1String("while on the wire");
    ScriptedPeer peer;
    peer.setReply(200, body);
    // For "while on the wire": a server that takes the request and answers only when told.
    QTcpServer held;
    QList<QTcpSocket*> sockets;
    connect(&held, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* socket = held.nextPendingConnection()) {
            sockets << socket;
        }
    });
    QString base = peer.baseUrl();
    if (reply == QLatin1String("refused")) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    } else if (reply == QLatin1String("bad address")) {
        base = QStringLiteral("http://example.invalid"); // plain http across a network: refused at once
    } else if (onTheWire) {
        QVERIFY(held.listen(QHostAddress::LocalHost, 0));
        base = QStringLiteral("http://127.0.0.1:%1").arg(held.serverPort());
    }
    ApiClient client(ApiServers { base, base }, nullptr);
    int completions = 0;
    bool returned = false;
    bool calledInside = false;
    auto* context = new Context(completions);
    client.request(QStringLiteral("list_content"), Json::object(), context,
        [context, &returned, &calledInside](Result<Json, HttpError>) {
            calledInside = calledInside || !returned;
            context->completed(); // reaches the context: ASan would catch a dead one
        });
    returned = true;
    if (contextEnds == QLatin1String("at once")) {
        delete context;
    } else if (onTheWire) {
        if (reply != QLatin1String("refused")) {
            QTRY_VERIFY_WITH_TIMEOUT(!sockets.isEmpty() && sockets.front()->bytesAvailable() > 0, 10000);
        }
        delete context; // the request has left; its reply comes after this
        for (QTcpSocket* socket : sockets) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->flush();
        }
    }
    QTest::qWait(300);
    if (ran) {
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 10000);
        delete context;
    }
    QTest::qWait(100);
    QCOMPARE(completions, ran ? 1 : 0);
    QVERIFY(!calledInside);
    qDeleteAll(sockets);
}

void TestApiClientContext::silentServerTimesOut()
{
    // A server that takes the request and never answers.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection()) {
            held << socket;
        }
    });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    ApiClient client(ApiServers { base, base }, nullptr);
    QCOMPARE(ApiClient::kRequestTimeoutMs, 20000);
    client.setRequestTimeoutMs(300);
    std::optional<Result<Json, HttpError>> result;
    QElapsedTimer elapsed;
    elapsed.start();
    client.request(QStringLiteral("update_content"), Json::object(), this,
        [&](Result<Json, HttpError> r) { result.emplace(std::move(r)); });
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
    QVERIFY(!result->ok());
    QCOMPARE(result->error().code, 400); // a transport failure: the notes service retries a save on it
    QVERIFY2(elapsed.elapsed() >= 250, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY(!held.isEmpty());
    qDeleteAll(held);
}

QTEST_GUILESS_MAIN(TestApiClientContext)
#include "TestApiClientContext.moc"
