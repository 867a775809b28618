// Settings files of every earlier shape open, keep every stored text and are brought to the current
// version; a file of a newer version is read but never written. The migration steps of SqliteWriter run
// in order, and one that fails leaves the file as it was.
#include "host/SettingKey.h"
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"
#include "host/SettingsWriter.h"
#include "host/SqliteWriter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <sqlite3.h>
#include <string>

using namespace kavro;

namespace {

using Rows = std::map<std::string, std::string>;

// The rows of the fixture written by the previous settings writer (tests/host/fixtures/README.md).
const Rows kPreviousRows {
    { "backgroundAlpha", "0.25" },
    { "codeCountdown", "1765000000000" },
    { "fontColor", R"("#c81e00")" },
    { "fontSize", "37" },
    { "hotkeys",
        R"({"play":"ctrl + p","reset":"ctrl + shift + r","forward":"ctrl + alt + down","backward":"ctrl + alt + up"})" },
    { "note",
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"提词"}]}]})" },
    { "paletteMode", R"("dark")" },
    { "speed", "abc" },
    { "token", "null" },
    { "user", R"({"nickname":"小明"})" },
};

// Runs statements on a file behind the program's back; false when one failed.
bool execute(const QString& path, const char* sql)
{
    // sqlite3_open creates the file when it is missing, and it sets db even when opening fails, so
    // the close below always runs; the && skips the statements once opening has failed.
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

int userVersion(const QString& path)
{
    sqlite3* db = nullptr;
    int version = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW) {
            // user_version is the number the writer compares against its own version; a zero-byte
            // file reads as 0.
            version = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return version;
}

// Collects the first two columns of a query into a map, so a later row with the same key replaces
// an earlier one; a table that does not exist gives an empty map because prepare fails. For
// one-column tables the callers select the column twice, as in "SELECT a, a".
Rows tableRows(const QString& path, const char* sql = "SELECT key, value FROM settings")
{
    Rows rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                rows[reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))]
                    = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

// A SHA-256 of the whole file, so any byte the program writes shows up; an unreadable file gives
// an empty array.
QByteArray digestOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Fixtures are found under the source tree named by KAVRO_SOURCE_DIR, not beside the test binary.
QString fixture(const QString& name)
{
    return qEnvironmentVariable("KAVRO_SOURCE_DIR") + QStringLiteral("/tests/host/fixtures/") + name;
}

// The default 14 is what get returns for the shapes that hold no rows; the fixture stores 37.
const SettingKey kFontSize { "fontSize", 14 };

} // namespace

class TestSettingsVersions : public QObject {
    Q_OBJECT
private slots:
    void everyShapeOpens_data();
    void everyShapeOpens();
    void newerVersionIsReadOnly();
    void stepsRunInOrderOnce();
    void failingStepLeavesTheFile();
};

// versionBefore -1 marks the shape with no file, where there is no version to check beforehand.
void TestSettingsVersions::everyShapeOpens_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("versionBefore");
    QTest::newRow("no file") << "missing" << -1;
    QTest::newRow("an empty file") << "empty" << 0;
    QTest::newRow("an SQLite file without our table") << "foreign" << 0;
    QTest::newRow("written by the writer of before (version 0)") << "previous" << 0;
    QTest::newRow("version 1") << "current" << 1;
}

void TestSettingsVersions::everyShapeOpens()
{
    QFETCH(QString, shape);
    QFETCH(int, versionBefore);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.sqlite3"));
    Rows expected;
    if (shape == "empty") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (shape == "foreign") {
        QVERIFY(execute(path, "CREATE TABLE other (a TEXT); INSERT INTO other VALUES ('kept');"));
    } else if (shape == "previous" || shape == "current") {
        QVERIFY(QFile::copy(fixture(QStringLiteral("settings-v0.sqlite3")), path));
        // QFile::copy keeps the source's permissions, which may be read-only; without owner write
        // the database could only open read-only and the test would fail.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        expected = kPreviousRows;
        if (shape == "current") {
            // Same rows as the fixture, but already at version 1, so no migration should touch
            // them.
            QVERIFY(execute(path, "PRAGMA user_version=1"));
        }
    }
    if (versionBefore >= 0) {
        QCOMPARE(userVersion(path), versionBefore);
    }
    {
        SettingsDatabase database(path);
        QVERIFY2(database.isAvailable(), qPrintable(database.lastError()));
        QVERIFY(!database.isReadOnly());
        QCOMPARE(database.lastError(), QString());
        // Every stored text as it was, the one that does not parse included.
        QCOMPARE(database.readAll(), expected);
        SettingsStore store(database);
        // For missing, empty and foreign, expected stays empty and the key's default 14 comes
        // back; the two fixture shapes give the stored 37.
        QCOMPARE(store.get(kFontSize), expected.empty() ? Json(14) : Json(37));
        store.set(kFontSize, 50);
        // The inner block closes the database before the raw SQLite reads below look at the file.
        QVERIFY(database.flush());
    }
    // Each of the five shapes ends at the writer's version, whatever it started from.
    QCOMPARE(userVersion(path), SettingsWriter::kVersion);
    expected["fontSize"] = "50";
    QCOMPARE(tableRows(path), expected);
    if (shape == "foreign") {
        // The unknown table of the foreign file survives the upgrade with its row.
        QCOMPARE(tableRows(path, "SELECT a, a FROM other"), (Rows { { "kept", "kept" } }));
    }
    // Opened again, the file is as the program left it.
    SettingsDatabase again(path);
    QVERIFY(!again.isReadOnly());
    QCOMPARE(again.read("fontSize"), std::optional<std::string>("50"));
}

void TestSettingsVersions::newerVersionIsReadOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.sqlite3"));
    QVERIFY(QFile::copy(fixture(QStringLiteral("settings-v0.sqlite3")), path));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A later program's file: a version above ours and a table we do not know.
    QVERIFY(execute(path,
        "PRAGMA journal_mode=DELETE; CREATE TABLE later (x TEXT); INSERT INTO later VALUES ('theirs');"
        "PRAGMA user_version=2;"));
    const QByteArray before = digestOf(path);
    {
        SettingsDatabase database(path);
        QVERIFY(database.isAvailable());
        QVERIFY(database.isReadOnly());
        QVERIFY(database.lastError().contains(QStringLiteral("newer")));
        QCOMPARE(database.readAll(), kPreviousRows);
        // Writes still reach the other windows of this run, but not the file.
        auto main = std::make_unique<SettingsStore>(database);
        auto prompter = std::make_unique<SettingsStore>(database);
        QSignalSpy spy(prompter.get(), &SettingsStore::changed);
        main->set(kFontSize, 60);
        main->reset(SettingKey { "token", nullptr });
        // The prompter's changed signal is awaited through the event loop; its get then returns 60
        // even though nothing reaches the file.
        QVERIFY(spy.wait());
        QCOMPARE(prompter->get(kFontSize), Json(60));
        QVERIFY(database.flush());
        // flush still reports success, yet no commit was made.
        QCOMPARE(database.commits(), std::uint64_t(0));
    }
    // Byte for byte the same file: no version bump, no rows, no dropped table.
    QCOMPARE(digestOf(path), before);
    QCOMPARE(userVersion(path), 2);
    QCOMPARE(tableRows(path), kPreviousRows);
    QCOMPARE(tableRows(path, "SELECT x, x FROM later"), (Rows { { "theirs", "theirs" } }));
}

void TestSettingsVersions::stepsRunInOrderOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.sqlite3"));
    QVERIFY(execute(path, "CREATE TABLE t (v INTEGER); PRAGMA user_version=1;"));
    QList<int> steps;
    // Builds a schema with the given target version; its step is called with the version to
    // migrate from, records it and inserts that number as a row.
    const auto schema = [&](int version) {
        return SqliteWriter::Schema { version, [&](SqliteConnection& db, int from) {
                                         steps << from;
                                         const std::string sql
                                             = "INSERT INTO t VALUES (" + std::to_string(from) + ")";
                                         return db.exec(sql.c_str());
                                     } };
    };
    {
        // The file is at 1 and the target is 4, so the step runs for 1, then 2, then 3.
        SqliteWriter writer(path, schema(4), {});
        QCOMPARE(writer.state(), SqliteWriter::State::Writable);
        QCOMPARE(writer.fileVersion(), 1);
    }
    QCOMPARE(steps, (QList<int> { 1, 2, 3 }));
    QCOMPARE(userVersion(path), 4);
    QCOMPARE(tableRows(path, "SELECT v, v FROM t"), (Rows { { "1", "1" }, { "2", "2" }, { "3", "3" } }));
    steps.clear();
    {
        // Opened a second time at version 4, there is nothing to migrate and no step runs.
        SqliteWriter writer(path, schema(4), {});
        QCOMPARE(writer.fileVersion(), 4);
    }
    QVERIFY(steps.isEmpty());
}

void TestSettingsVersions::failingStepLeavesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.sqlite3"));
    QVERIFY(execute(path, "CREATE TABLE t (v INTEGER); PRAGMA user_version=1;"));
    // The step from 1 inserts a row; the step from 2 fails, so the migration from 1 to 3 cannot
    // finish.
    SqliteWriter::Schema schema { 3, [](SqliteConnection& db, int from) {
                                     return from == 1 ? db.exec("INSERT INTO t VALUES (1)") : false;
                                 } };
    {
        SqliteWriter writer(path, schema, {});
        // A failed migration leaves the writer unusable, with an error naming both versions.
        QCOMPARE(writer.state(), SqliteWriter::State::Unavailable);
        QVERIFY(writer.error().contains(QStringLiteral("from version 1 to 3")));
        bool ran = false;
        // On an unavailable writer the queued callback never runs, yet flush reports true.
        writer.put("k", [&](SqliteConnection&) { return ran = true; });
        QVERIFY(writer.flush());
        QVERIFY(!ran);
    }
    // The row inserted by the step from 1 is gone and the version is still 1: all steps are kept
    // or none is.
    QCOMPARE(userVersion(path), 1);
    QCOMPARE(tableRows(path, "SELECT v, v FROM t"), Rows {});
}

QTEST_GUILESS_MAIN(TestSettingsVersions)
#include "TestSettingsVersions.moc"
