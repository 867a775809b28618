// The server's login rules in virtual time: SMS code lifetime, wrong tries and resend interval,
// QR ticket lifetime and single use. Times are plain millisecond values handed to each call.
#include "ApiServer.h"
#include "Database.h"
#include "QrTicketBook.h"
#include "SmsCodeBook.h"

#include <QtTest>
#include <regex>
#include <sqlite3.h>
#include <sstream>

using namespace kserver;

class TestServerRules : public QObject {
    Q_OBJECT

private slots:
    void smsCodeLifetime_data();
    void smsCodeLifetime();
    void smsResendInterval();
    void smsWrongTries();
    void smsCodeIsSingleUse();
    void qrTicketLifecycle();
    void qrTicketExpiry();
    void expiredSessionsArePurged();
};

namespace {
// Rows in the sessions table, read through a connection of its own.
int sessionRows(const std::string& path)
{
    sqlite3* db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* count = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM sessions", -1, &count, nullptr) == SQLITE_OK
            && sqlite3_step(count) == SQLITE_ROW) {
            rows = sqlite3_column_int(count, 0);
        }
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return rows;
}
} // namespace

void TestServerRules::smsCodeLifetime_data()
{
    QTest::addColumn<qint64>("age");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("at once") << qint64(0) << true;
    QTest::newRow("4:59.999") << qint64(SmsCodeBook::kLifetimeMs - 1) << true;
    QTest::newRow("5:00") << qint64(SmsCodeBook::kLifetimeMs) << false;
    QTest::newRow("an hour") << qint64(3600 * 1000) << false;
}

void TestServerRules::smsCodeLifetime()
{
    QFETCH(qint64, age);
    QFETCH(bool, accepted);
    SmsCodeBook book;
    const qint64 t0 = 1'700'000'000'000;
    QVERIFY(book.issue("13800138000", "1234", t0).issued);
    const auto verdict = book.verify("13800138000", "1234", t0 + age);
    QCOMPARE(verdict.check == SmsCodeBook::Check::Ok, accepted);
    if (!accepted) {
        QVERIFY(verdict.check == SmsCodeBook::Check::Expired || verdict.check == SmsCodeBook::Check::NoCode);
    }
}

void TestServerRules::smsResendInterval()
{
    SmsCodeBook book;
    const qint64 t0 = 5'000;
    QVERIFY(book.issue("13800138000", "1111", t0).issued);
    const auto early = book.issue("13800138000", "2222", t0 + 59'999);
    QVERIFY(!early.issued);
    QCOMPARE(early.waitMs, qint64(1));
    QVERIFY(book.issue("13900139000", "3333", t0 + 1).issued); // another number is independent
    // The refused send changed nothing: the first code still works.
    QVERIFY(book.verify("13800138000", "1111", t0 + 59'999).check == SmsCodeBook::Check::Ok);
    // A used code does not lift the interval; the interval's end does.
    QVERIFY(!book.issue("13800138000", "2222", t0 + 59'999).issued);
    QVERIFY(book.issue("13800138000", "2222", t0 + 60'000).issued);
    QVERIFY(book.verify("13800138000", "2222", t0 + 60'001).check == SmsCodeBook::Check::Ok);
}

void TestServerRules::smsWrongTries()
{
    SmsCodeBook book;
    QVERIFY(book.issue("13800138000", "1234", 0).issued);
    for (int i = 1; i < SmsCodeBook::kMaxWrongTries; ++i) {
        const auto verdict = book.verify("13800138000", "0000", i);
        QVERIFY(verdict.check == SmsCodeBook::Check::Wrong);
        QCOMPARE(verdict.triesLeft, SmsCodeBook::kMaxWrongTries - i);
    }
    QVERIFY(book.verify("13800138000", "0000", 10).check == SmsCodeBook::Check::TooManyTries);
    // The right code no longer helps once the tries are spent.
    QVERIFY(book.verify("13800138000", "1234", 11).check == SmsCodeBook::Check::NoCode);
    // A fresh code after the resend interval starts a fresh count.
    QVERIFY(book.issue("13800138000", "5678", SmsCodeBook::kResendIntervalMs).issued);
    QVERIFY(book.verify("13800138000", "0000", SmsCodeBook::kResendIntervalMs + 1).check
        == SmsCodeBook::Check::Wrong);
    QVERIFY(book.verify("13800138000", "5678", SmsCodeBook::kResendIntervalMs + 2).check
        == SmsCodeBook::Check::Ok);
}

void TestServerRules::smsCodeIsSingleUse()
{
    SmsCodeBook book;
    QVERIFY(book.issue("13800138000", "1234", 0).issued);
    QVERIFY(book.verify("13800138000", "1234", 1).check == SmsCodeBook::Check::Ok);
    QVERIFY(book.verify("13800138000", "1234", 2).check == SmsCodeBook::Check::NoCode);
    QVERIFY(book.verify("13700137000", "1234", 2).check == SmsCodeBook::Check::NoCode);
    // Old entries are dropped once both the lifetime and the resend interval have passed.
    QVERIFY(book.issue("13900139000", "1", SmsCodeBook::kLifetimeMs + 1).issued);
    QCOMPARE(book.size(), std::size_t(1));
}

void TestServerRules::qrTicketLifecycle()
{
    QrTicketBook book;
    QVERIFY(book.create("t1", 0));
    QVERIFY(book.isPending("t1", 1));
    QVERIFY(book.redeem("t1", 2).state == QrTicketBook::State::Pending);
    QVERIFY(!book.confirm("nope", "alice", 3));
    QVERIFY(book.confirm("t1", "alice", 3));
    QVERIFY(!book.confirm("t1", "mallory", 4)); // a confirmed ticket cannot be taken over
    QVERIFY(!book.isPending("t1", 4));
    const auto poll = book.redeem("t1", 5);
    QVERIFY(poll.state == QrTicketBook::State::Confirmed);
    QCOMPARE(poll.loginName, std::string("alice"));
    QVERIFY(book.redeem("t1", 6).state == QrTicketBook::State::Unknown); // used up
}

void TestServerRules::qrTicketExpiry()
{
    QrTicketBook book;
    QVERIFY(book.create("t1", 0));
    QVERIFY(book.isPending("t1", QrTicketBook::kLifetimeMs - 1));
    QVERIFY(!book.confirm("t1", "alice", QrTicketBook::kLifetimeMs));
    QVERIFY(book.redeem("t1", QrTicketBook::kLifetimeMs).state == QrTicketBook::State::Unknown);

    QVERIFY(book.create("t2", 0));
    QVERIFY(book.confirm("t2", "bob", 10));
    // A confirmed ticket must still be redeemed within its lifetime.
    QVERIFY(book.redeem("t2", QrTicketBook::kLifetimeMs).state == QrTicketBook::State::Unknown);
}

void TestServerRules::expiredSessionsArePurged()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("server.sqlite3")).toStdString();
    Database database(path);
    std::int64_t now = 1'700'000'000'000;
    std::ostringstream console;
    ServerOptions options;
    options.sessionLifetimeMs = 60'000;
    ApiServer server(database, options, console, [&now] { return now; });
    const auto smsLogin = [&](const std::string& phone) {
        server.call("get_sms_code", Json { { "phone", phone } }.dump(), "", "h");
        std::smatch match;
        const std::string printed = console.str();
        if (!std::regex_search(printed, match, std::regex("SMS code for " + phone + ": (\\d{4})"))) {
            return std::string();
        }
        return server
            .call("sms_login", Json { { "phone", phone }, { "code", match[1].str() } }.dump(), "", "h")
            .value("token", std::string());
    };
    const auto list = [&](const std::string& token) {
        return server.call("list_content", "{}", "Bearer " + token, "h").value("code", -1);
    };

    const std::string first = smsLogin("13800138000");
    QVERIFY(!first.empty());
    QCOMPARE(sessionRows(path), 1);
    now += 59'999;
    QCOMPARE(list(first), 0);
    QCOMPARE(sessionRows(path), 1);

    // Expired: refused, and no longer kept.
    now += 1;
    QCOMPARE(list(first), 40100);
    QCOMPARE(sessionRows(path), 0);

    // A login also clears whatever has expired meanwhile.
    const std::string second = smsLogin("13900139000");
    now += 60'000;
    const std::string third = smsLogin("13700137000");
    QVERIFY(!second.empty() && !third.empty());
    QCOMPARE(sessionRows(path), 1);
    QCOMPARE(list(third), 0);
    QCOMPARE(list(second), 40100);
}

QTEST_GUILESS_MAIN(TestServerRules)
#include "TestServerRules.moc"
