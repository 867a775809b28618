// kavro-server killed with SIGKILL while several clients update their notes, then started again on the
// same database, round after round: the database passes its integrity check and every update that was
// acknowledged before the kill is there (a later, unacknowledged one may be too).
//
// Rounds: KAVRO_CRASH_ROUNDS (default 5); scripts/crash-tests.sh runs many.
#include "account/ApiClient.h"
#include "host/Json.h"
#include "server/ServerProcess.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>
#include <sqlite3.h>

using namespace kavro;

namespace {
constexpr std::size_t kFiller = 20000;
} // namespace

class TestServerKill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void acknowledgedUpdatesSurviveKills();

private:
    struct Writer {
        std::unique_ptr<ApiClient> client;
        Json noteId;
        qint64 sent = 0;
        qint64 acknowledged = 0;
    };
    Result<Json, HttpError> call(ApiClient& client, const QString& endpoint, const Json& args);
    bool signIn(Writer& writer, int index);
    void sendNext(Writer& writer);
    static QString integrityOf(const QString& path);

    test::ServerProcess m_server;
    std::vector<Writer> m_writers;
    bool m_running = false;
};

void TestServerKill::initTestCase()
{
    QVERIFY2(m_server.start(), qPrintable(m_server.output()));
}

Result<Json, HttpError> TestServerKill::call(ApiClient& client, const QString& endpoint, const Json& args)
{
    std::optional<Result<Json, HttpError>> result;
    client.request(endpoint, args, nullptr, [&](Result<Json, HttpError> r) { result.emplace(std::move(r)); });
    QDeadlineTimer deadline(15000);
    while (!result && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return result ? *result : Result<Json, HttpError>::failure(HttpError { "HttpError", 408, "no reply" });
}

bool TestServerKill::signIn(Writer& writer, int index)
{
    writer.client
        = std::make_unique<ApiClient>(ApiServers { m_server.baseUrl(), m_server.baseUrl() }, nullptr);
    const QString phone = QStringLiteral("136%1").arg(10000000 + index);
    Json args = Json::object();
    args["phone"] = phone.toStdString();
    if (!call(*writer.client, "get_sms_code", args).ok()) {
        return false;
    }
    args["code"] = m_server.smsCode(phone).toStdString();
    const auto login = call(*writer.client, "sms_login", args);
    if (!login.ok()) {
        return false;
    }
    writer.client->setToken(QString::fromStdString(login.value().at("token").get<std::string>()));
    Json note = Json::object();
    note["content"] = "0 " + std::string(kFiller, 'x'); // the shape of every later update
    const auto added = call(*writer.client, "add_content", note);
    if (!added.ok()) {
        return false;
    }
    writer.noteId = added.value().at("id");
    return true;
}

// One update at a time per writer, each carrying the next number: what the server holds after a kill
// must be at least the last number it acknowledged.
void TestServerKill::sendNext(Writer& writer)
{
    if (!m_running) {
        return;
    }
    const qint64 number = ++writer.sent;
    Json args = Json::object();
    args["id"] = writer.noteId;
    // A long text, so that a kill can land in the middle of writing one.
    args["content"] = std::to_string(number) + " " + std::string(kFiller, 'x');
    writer.client->request(
        "update_content", args, nullptr, [this, &writer, number](Result<Json, HttpError> result) {
            if (!result.ok()) {
                return; // the server is gone
            }
            writer.acknowledged = number;
            sendNext(writer);
        });
}

QString TestServerKill::integrityOf(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("cannot open");
    }
    sqlite3_stmt* statement = nullptr;
    QString verdict = QStringLiteral("no answer");
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return verdict;
}

void TestServerKill::acknowledgedUpdatesSurviveKills()
{
    const int rounds = qEnvironmentVariableIsSet("KAVRO_CRASH_ROUNDS")
        ? qEnvironmentVariableIntValue("KAVRO_CRASH_ROUNDS")
        : 5;
    constexpr int kWriters = 4;
    m_writers.resize(kWriters);
    for (int i = 0; i < kWriters; ++i) {
        QVERIFY(signIn(m_writers[i], i));
    }
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qint64 acknowledgedInAll = 0;
    for (int round = 1; round <= rounds; ++round) {
        const QString where = QStringLiteral("round %1 of %2 (seed %3)").arg(round).arg(rounds).arg(seed);
        // The port changes with every start; the sessions live in the database and stay valid.
        for (Writer& writer : m_writers) {
            const QString token = writer.client->token();
            writer.client
                = std::make_unique<ApiClient>(ApiServers { m_server.baseUrl(), m_server.baseUrl() }, nullptr);
            writer.client->setToken(token);
        }
        m_running = true;
        qint64 acknowledgedBefore = 0;
        for (Writer& writer : m_writers) {
            acknowledgedBefore += writer.acknowledged;
            sendNext(writer);
        }
        QDeadlineTimer killAt(100 + static_cast<int>(random.bounded(500)));
        while (!killAt.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        m_server.kill();
        m_running = false;
        QCoreApplication::processEvents();

        const QString integrity = integrityOf(m_server.databasePath());
        QVERIFY2(integrity == QLatin1String("ok"), qPrintable(where + QStringLiteral(": ") + integrity));
        QVERIFY2(m_server.start(), qPrintable(where + m_server.output().right(2000)));
        qint64 acknowledgedAfter = 0;
        for (Writer& writer : m_writers) {
            const QString token = writer.client->token();
            auto reader
                = std::make_unique<ApiClient>(ApiServers { m_server.baseUrl(), m_server.baseUrl() }, nullptr);
            reader->setToken(token);
            Json args = Json::object();
            args["limit"] = 50;
            args["offset"] = 0;
            const auto listed = call(*reader, "list_content", args);
            if (!listed.ok()) {
                QFAIL(qPrintable(where + QStringLiteral(": ") + listed.error().message));
            }
            const Json& items = listed.value().at("items");
            QCOMPARE(items.size(), std::size_t(1));
            const std::string content = items[0].at("content").get<std::string>();
            const qint64 stored = std::stoll(content.substr(0, content.find(' ')));
            // Every acknowledged update is there; at most the one that was under way is newer.
            QVERIFY2(stored >= writer.acknowledged && stored <= writer.sent,
                qPrintable(where
                    + QStringLiteral(": stored %1, acknowledged %2, sent %3")
                          .arg(stored)
                          .arg(writer.acknowledged)
                          .arg(writer.sent)));
            QCOMPARE(content.size(), std::to_string(stored).size() + 1 + kFiller); // never a torn text
            writer.acknowledged = stored; // the next round builds on what is there
            writer.sent = stored;
            writer.client = std::move(reader);
            acknowledgedAfter += stored;
        }
        acknowledgedInAll += acknowledgedAfter - acknowledgedBefore;
    }
    QVERIFY2(acknowledgedInAll > 0, "no update was acknowledged between the kills");
    qInfo("server kills survived: %d (seed %u); updates stored across them: %lld", rounds, seed,
        acknowledgedInAll);
}

QTEST_GUILESS_MAIN(TestServerKill)
#include "TestServerKill.moc"
