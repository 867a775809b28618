// The journal's storage: entries survive a reopen, stay within their user and environment, coalesce,
// and live in an owner-only file; a file that is not a journal is left alone.
#include "notes/NoteJournal.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>
#include <unistd.h>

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
    void storageFaults_data();
    void storageFaults();
    void earlierVersionIsMigrated();

private:
    // Blocks until the journal's asynchronous load delivers its entries. It returns an empty
    // vector if they do not arrive in time.
    static std::vector<JournalEntry> loadNow(NoteJournal& journal, const JournalScope& scope);
};

namespace {
// The scope most tests record into. The other scopes differ from it only in user or only in
// environment.
const JournalScope kScopeA { "user-a", "prod" };

// The note id is stored as a JSON number, every entry carries the same minimal document text, and
// the last field is 1000 + note.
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
    // QTRY_VERIFY returns from the enclosing function when it fails, which a function returning a
    // vector cannot do, so it runs inside an immediately called lambda. It keeps the event loop
    // running until the callback has stored the entries.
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
        // Entries are recorded without sync, so only the destructor can have put them on disk.
        journal.record(kScopeA, entry("e1", 7, "第一", 123456));
        journal.record(kScopeA, entry("e2", 8, "第二"));
    } // the destructor writes what was recorded
    NoteJournal reopened(path);
    const auto entries = loadNow(reopened, kScopeA);
    // Entries come back in the order they were recorded. A base value that was set or left empty
    // must both survive.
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

// A scope is matched on user and environment together, so differing in only one of them is enough
// to keep two entries apart.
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
        // Syncing first puts e1 on disk, so forget must remove the stored row and not only an
        // unwritten one.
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
    // Five hundred records for one entry id must leave one entry with the last title and base,
    // written in fewer transactions than there were records.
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
    // After sync, the main file and its write-ahead log file must both exist. Each must be
    // readable by the owner and not readable or writable by group or others.
    for (const QString& file : { path, path + QStringLiteral("-wal") }) {
        QVERIFY2(QFile::exists(file), qPrintable(file));
        const auto permissions = QFile::permissions(file);
        QVERIFY(permissions & QFileDevice::ReadOwner);
        QVERIFY(!(permissions
            & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                | QFileDevice::WriteOther)));
    }
}

// A text file at the journal's path makes the journal unavailable. Recording then stores nothing,
// loading returns nothing, and the file's bytes stay the same.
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
    // The scope is derived from the user object. Neither the uuid nor the mobile value may appear
    // in scope.user, yet the same input must always give the same scope.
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
    // A null user object gives an invalid scope.
    QVERIFY(!JournalScope::of(Json(), QStringLiteral("prod")).isValid());
}

namespace {
// True only when the program starts, finishes within 10 seconds and exits normally with code 0.
bool runCommand(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// A small file system of its own at `path` (root only: mount), removed again by the guard.
struct Mount {
    QString path;
    bool mounted = false;
    bool mount(const QString& options)
    {
        mounted = runCommand("mount", { "-t", "tmpfs", "-o", options, "tmpfs", path });
        return mounted;
    }
    ~Mount()
    {
        if (mounted) {
            runCommand("umount", { path });
        }
    }
};
} // namespace

void TestNoteJournal::storageFaults_data()
{
    QTest::addColumn<QString>("fault");
    // The problem is kept as an int so the data column needs no metatype for JournalProblem.
    QTest::addColumn<int>("problem");
    QTest::addColumn<bool>("keepsAfterwards"); // a later edit is kept (the journal started afresh)
    QTest::newRow("not an SQLite file") << "foreign" << int(JournalProblem::NotADatabase) << false;
    QTest::newRow("damaged pages") << "damaged" << int(JournalProblem::Damaged) << true;
    QTest::newRow("read-only folder") << "read-only" << int(JournalProblem::CannotCreate) << false;
    QTest::newRow("disk full") << "full" << int(JournalProblem::DiskFull) << false;
}

void TestNoteJournal::storageFaults()
{
    // Every fault is reported (once, as a signal the window turns into a message) with its reason,
    // and a damaged journal is set aside, kept, and started afresh.
    QFETCH(QString, fault);
    QFETCH(int, problem);
    QFETCH(bool, keepsAfterwards);
    QTemporaryDir dir;
    Mount mount { dir.filePath(QStringLiteral("data")) };
    QVERIFY(QDir().mkpath(mount.path));
    const QString path = mount.path + QStringLiteral("/journal.sqlite3");
    if (fault == QLatin1String("foreign")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("somebody's text, not a journal\n");
    } else if (fault == QLatin1String("damaged")) {
        {
            NoteJournal journal(path);
            for (int i = 0; i < 40; ++i) {
                // Forty entries with 2000-character titles make the file grow past five 4096-byte
                // pages, which the size check then confirms.
                JournalEntry e = entry("e" + std::to_string(i), i, std::string(2000, 'x'));
                journal.record(kScopeA, e);
            }
        }
        QFile file(path);
        QVERIFY(file.size() > 5 * 4096);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Overwrites 3000 bytes in each of pages 1 to 4, starting 8 bytes into the page, while
        // page 0 keeps its header. The file still opens as SQLite, but its contents are damaged.
        for (qint64 page = 1; page < 5; ++page) {
            file.seek(page * 4096 + 8);
            file.write(QByteArray(3000, '\xa5')); // the header page stays valid
        }
    } else if (fault == QLatin1String("read-only")) {
        // Root ignores permission bits, so as root the test remounts a small tmpfs read-only.
        // Other users instead take write permission away from the folder.
        if (geteuid() == 0) {
            if (!mount.mount("size=1m")) {
                QSKIP("cannot mount a file system here");
            }
            QVERIFY(runCommand("mount", { "-o", "remount,ro", mount.path }));
        } else {
            QVERIFY(QFile::setPermissions(mount.path, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
    } else if (fault == QLatin1String("full")) {
        // A 256 KiB tmpfs. Eight entries with 60000-character titles come to about 480000 bytes,
        // more than it holds.
        if (geteuid() != 0 || !mount.mount("size=256k")) {
            QSKIP("a small file system needs root here");
        }
    }
    NoteJournal journal(path);
    QSignalSpy reported(&journal, &NoteJournal::problemFound);
    // A sync after each record makes the fault come up on several writes, so the single signal is
    // checked against repeated failures.
    for (int i = 0; i < 8; ++i) {
        journal.record(kScopeA, entry("big" + std::to_string(i), 100 + i, std::string(60000, 'y')));
        journal.sync();
    }
    QTRY_VERIFY(!reported.isEmpty());
    QCOMPARE(reported.size(), 1); // once, however many writes failed
    QVERIFY(!journal.problemDetail().isEmpty());
    QCOMPARE(int(journal.problem()), problem);
    // The first claim succeeds and every later one fails, so the user is told about a problem only
    // once.
    QVERIFY(journal.claimProblemNotice());
    QVERIFY(!journal.claimProblemNotice()); // the user is told once
    if (fault == QLatin1String("damaged")) {
        const QStringList kept = QDir(mount.path).entryList({ QStringLiteral("journal.sqlite3.damaged-*") });
        QVERIFY2(!kept.isEmpty(), "the damaged journal must be kept for recovery");
    }
    if (fault == QLatin1String("foreign")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("somebody's text, not a journal\n"));
    }
    if (fault != QLatin1String("full")) { // (a full disk may have taken the first entries)
        QCOMPARE(loadNow(journal, kScopeA).size() >= 1, keepsAfterwards);
    }
    // Gives write permission back to the folder so the temporary directory can delete its
    // contents.
    if (fault == QLatin1String("read-only") && geteuid() != 0) {
        QFile::setPermissions(
            mount.path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// Builds a journal the old way with raw SQLite: WAL mode, one entries table and one row.
// NoteJournal must open it with no problem, keep the old row with base 5, and store the new
// entry's in-flight list.
void TestNoteJournal::earlierVersionIsMigrated()
{
    // A journal of the first shape (no version, no in_flight) keeps its entries and takes the new one.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal.sqlite3"));
    {
        sqlite3* db = nullptr;
        // encodeName converts the path into the bytes the file system expects.
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; CREATE TABLE entries (entry_id TEXT PRIMARY KEY NOT NULL,"
                     " user TEXT NOT NULL, env TEXT NOT NULL, note_id TEXT NOT NULL, title TEXT NOT NULL,"
                     " document TEXT NOT NULL, base_updated_at INTEGER, written_at INTEGER NOT NULL);"
                     "INSERT INTO entries VALUES ('old', 'user-a', 'prod', '7', '旧的', '\"\"', 5, 1);",
                     nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    NoteJournal journal(path);
    QVERIFY(journal.isAvailable());
    QCOMPARE(journal.problem(), JournalProblem::None);
    JournalEntry next = entry("new", 8, "新的");
    next.inFlight = { "abc" };
    journal.record(kScopeA, next);
    const auto entries = loadNow(journal, kScopeA);
    QCOMPARE(entries.size(), std::size_t(2));
    QCOMPARE(entries[0].title, std::string("旧的"));
    QCOMPARE(entries[0].baseUpdatedAt, std::optional<qint64>(5));
    QCOMPARE(entries[1].inFlight, std::vector<std::string> { "abc" });
}

// Runs the tests without a GUI application, because the journal needs only the event loop.
QTEST_GUILESS_MAIN(TestNoteJournal)
#include "TestNoteJournal.moc"
