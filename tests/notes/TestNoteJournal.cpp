// The journal's storage: entries survive a reopen, stay within their user and environment, coalesce,
// and live in an owner-only file; a file that is not a journal is left alone.
#include "notes/NoteJournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace kavro;

class TestNoteJournal : public QObject {
    Q_OBJECT
private slots:
    void entriesSurviveReopen();
    void scopesAreSeparate_data();
    void scopesAreSeparate();
    void forgottenEntriesAreGone();
    void changesToOneEntryCoalesce();
    void fileIsOwnerOnly();
    void foreignFileLeftUntouched();
    void scopeHoldsNoPersonalDetails();

private:
    static std::vector<JournalEntry> loadNow(NoteJournal& journal, const JournalScope& scope);
};

namespace {
const JournalScope kScopeA { "user-a", "prod" };

JournalEntry entry(const std::string& id, int note, const std::string& title, std::optional<qint64> base = {})
{
    return JournalEntry { id, Json(note), title, "{\"type\":\"doc\"}", base, 1000 + note };
}
} // namespace

std::vector<JournalEntry> TestNoteJournal::loadNow(NoteJournal& journal, const JournalScope& scope)
{
    std::optional<std::vector<JournalEntry>> result;
    QObject context;
    journal.load(scope, &context, [&](std::vector<JournalEntry> entries) { result = std::move(entries); });
    [&] { QTRY_VERIFY(result.has_value()); }();
    return result.value_or(std::vector<JournalEntry> {});
}

void TestNoteJournal::entriesSurviveReopen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite3"));
    {
        NoteJournal journal(path);
        QVERIFY(journal.isAvailable());
        journal.record(kScopeA, entry("e1", 7, "第一", 123456));
        journal.record(kScopeA, entry("e2", 8, "第二"));
    } // the destructor writes what was recorded
    NoteJournal reopened(path);
    const auto entries = loadNow(reopened, kScopeA);
    QCOMPARE(entries.size(), std::size_t(2));
    QCOMPARE(entries[0].entryId, std::string("e1"));
    QVERIFY(entries[0].noteId == Json(7));
    QCOMPARE(entries[0].title, std::string("第一"));
    QCOMPARE(entries[0].documentText, std::string("{\"type\":\"doc\"}"));
    QCOMPARE(entries[0].baseUpdatedAt, std::optional<qint64>(123456));
    QCOMPARE(entries[1].baseUpdatedAt, std::optional<qint64>());
    QCOMPARE(entries[1].title, std::string("第二"));
}

void TestNoteJournal::scopesAreSeparate_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("env");
    QTest::newRow("another user, same environment") << "user-b"
                                                    << "prod";
    QTest::newRow("same user, other environment") << "user-a"
                                                  << "dev";
}

void TestNoteJournal::scopesAreSeparate()
{
    QFETCH(QString, user);
    QFETCH(QString, env);
    QTemporaryDir dir;
    NoteJournal journal(dir.filePath(QStringLiteral("journal.sqlite3")));
    const JournalScope other { user.toStdString(), env.toStdString() };
    journal.record(kScopeA, entry("a1", 1, "A 的笔记"));
    journal.record(other, entry("b1", 2, "别人的笔记"));
    const auto mine = loadNow(journal, kScopeA);
    QCOMPARE(mine.size(), std::size_t(1));
    QCOMPARE(mine[0].entryId, std::string("a1"));
    const auto theirs = loadNow(journal, other);
    QCOMPARE(theirs.size(), std::size_t(1));
    QCOMPARE(theirs[0].entryId, std::string("b1"));
}

void TestNoteJournal::forgottenEntriesAreGone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite3"));
    {
        NoteJournal journal(path);
        journal.record(kScopeA, entry("e1", 1, "一"));
        journal.record(kScopeA, entry("e2", 2, "二"));
        journal.sync();
        journal.forget("e1");
    }
    NoteJournal reopened(path);
    const auto entries = loadNow(reopened, kScopeA);
    QCOMPARE(entries.size(), std::size_t(1));
    QCOMPARE(entries[0].entryId, std::string("e2"));
}

void TestNoteJournal::changesToOneEntryCoalesce()
{
    QTemporaryDir dir;
    NoteJournal journal(dir.filePath(QStringLiteral("journal.sqlite3")));
    constexpr int kChanges = 500;
    for (int i = 1; i <= kChanges; ++i) {
        journal.record(kScopeA, entry("e1", 1, "版本 " + std::to_string(i), i));
    }
    journal.sync();
    const auto entries = loadNow(journal, kScopeA);
    QCOMPARE(entries.size(), std::size_t(1));
    QCOMPARE(entries[0].title, "版本 " + std::to_string(kChanges));
    QCOMPARE(entries[0].baseUpdatedAt, std::optional<qint64>(kChanges));
    // Changes made while a write is under way go out together.
    QVERIFY2(journal.transactions() < kChanges, qPrintable(QString::number(journal.transactions())));
}

void TestNoteJournal::fileIsOwnerOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite3"));
    NoteJournal journal(path);
    journal.record(kScopeA, entry("e1", 1, "一"));
    journal.sync();
    for (const QString& file : { path, path + QStringLiteral("-wal") }) {
        QVERIFY2(QFile::exists(file), qPrintable(file));
        const auto permissions = QFile::permissions(file);
        QVERIFY(permissions & QFileDevice::ReadOwner);
        QVERIFY(!(permissions
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                | QFileDevice::WriteOther)));
    }
}

void TestNoteJournal::foreignFileLeftUntouched()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite3"));
    const QByteArray foreign = "not a database, somebody's text\n";
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(foreign);
    }
    {
        NoteJournal journal(path);
        QVERIFY(!journal.isAvailable());
        journal.record(kScopeA, entry("e1", 1, "一"));
        QVERIFY(loadNow(journal, kScopeA).empty());
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), foreign);
}

void TestNoteJournal::scopeHoldsNoPersonalDetails()
{
    const Json user = Json::parse(R"({"uuid":"u-12345","mobile":"13800138000","nickname":"用户8000"})");
    const JournalScope scope = JournalScope::of(user, QStringLiteral("prod"));
    QVERIFY(scope.isValid());
    QVERIFY(scope.user.find("u-12345") == std::string::npos);
    QVERIFY(scope.user.find("13800138000") == std::string::npos);
    // The same user on the same environment is the same scope; a different uuid is not.
    QVERIFY(JournalScope::of(user, QStringLiteral("prod")) == scope);
    Json other = user;
    other["uuid"] = "u-99999";
    QVERIFY(!(JournalScope::of(other, QStringLiteral("prod")) == scope));
    // Every environment but "prod" selects the development server, so it is one scope.
    QCOMPARE(JournalScope::of(user, QStringLiteral("dev")).env, std::string("dev"));
    QCOMPARE(JournalScope::of(user, QStringLiteral("")).env, std::string("dev"));
    QVERIFY(!JournalScope::of(Json(), QStringLiteral("prod")).isValid());
}

QTEST_GUILESS_MAIN(TestNoteJournal)
#include "TestNoteJournal.moc"
