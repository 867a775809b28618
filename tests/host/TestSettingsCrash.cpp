// The settings store under SIGKILL: a writer process (kavro-settings-writer) stores large "note"
// values and small ones as fast as it can, mostly coalesced on the store's writer thread with a flush
// now and then, and is killed at a random moment; then the next writer starts on the same file, many
// times in a row. After every kill the file must pass SQLite's integrity check, open as a settings
// database, hold for each key a whole value that the writer wrote, and hold at least the step that
// the writer had reported committed (flushed) before it died.
//
// KAVRO_SETTINGS_KILLS sets the number of kills (default 200), KAVRO_SETTINGS_SEED the random seed
// (printed, so that a failing sequence can be replayed).
#include "SettingsValueShapes.h"
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using kavro::Json;
using kavro::SettingsDatabase;
using kavro::test::recognise;

namespace {

QString integrityOf(const QString& path)
{
    sqlite3* db = nullptr;
    QString verdict;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK
            && sqlite3_step(check) == SQLITE_ROW) {
            verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)));
        } else {
            verdict = QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(check);
    } else {
        verdict = QStringLiteral("cannot open");
    }
    sqlite3_close_v2(db);
    return verdict;
}

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

} // namespace

class TestSettingsCrash : public QObject {
    Q_OBJECT
private slots:
    void killedWritersNeverLeaveATornStore();
};

void TestSettingsCrash::killedWritersNeverLeaveATornStore()
{
    const int kills = envInt("KAVRO_SETTINGS_KILLS", 200);
    const quint32 seed = static_cast<quint32>(
        envInt("KAVRO_SETTINGS_SEED", int(QRandomGenerator::global()->generate() >> 1)));
    qInfo("kills %d, seed %u", kills, seed);
    QRandomGenerator random(seed);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.sqlite3"));

    int lastCommittedRun = 0; // the last run that reported a commit, and its step
    int lastCommittedStep = 0;
    int committedChecks = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    for (int run = 1; run <= kills; ++run) {
        QProcess writer;
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(KAVRO_SETTINGS_WRITER), { path, QString::number(run) });
        QVERIFY(writer.waitForStarted());
        // The kill comes after a random number of reported lines: right at the start (while the file
        // is opened and checked), among coalesced writes, or around a flush.
        const int linesBeforeKill = random.bounded(4) == 0 ? 0 : random.bounded(1, 40);
        int lines = 0;
        int committed = 0;
        while (lines < linesBeforeKill) {
            if (!writer.canReadLine()) {
                QVERIFY2(writer.waitForReadyRead(20000),
                    qPrintable(QStringLiteral("run %1: the writer stopped").arg(run)));
                continue;
            }
            const QByteArray line = writer.readLine().trimmed();
            ++lines;
            if (line.startsWith("committed ")) {
                committed = line.mid(10).toInt();
            }
        }
        writer.kill();
        QVERIFY(writer.waitForFinished(20000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        if (committed > 0) {
            lastCommittedRun = run;
            lastCommittedStep = committed;
        }

        const QString where = QStringLiteral("after kill %1 (seed %2)").arg(run).arg(seed);
        if (!QFile::exists(path)) {
            QVERIFY2(lastCommittedRun == 0, qPrintable(where));
            continue; // killed before the file was created, and nothing was ever committed
        }
        QCOMPARE(integrityOf(path), QStringLiteral("ok"));
        SettingsDatabase database(path);
        QVERIFY2(database.isAvailable(), qPrintable(where + QLatin1Char(' ') + database.lastError()));
        for (const std::string key : { "note", "counter" }) {
            const auto text = database.read(key);
            if (!text) {
                QVERIFY2(
                    lastCommittedRun == 0, qPrintable(where + QStringLiteral(": a committed key is gone")));
                continue;
            }
            const auto value = kavro::parseJson(*text);
            QVERIFY2(value.has_value(),
                qPrintable(where + QStringLiteral(": unparsable ") + QString::fromStdString(key)));
            const auto written = recognise(key, *value);
            QVERIFY2(written.has_value(),
                qPrintable(
                    where + QStringLiteral(": not a written value in ") + QString::fromStdString(key)));
            QVERIFY2(written->run <= run, qPrintable(where));
            // Nothing older than the last reported commit.
            const bool older = written->run < lastCommittedRun
                || (written->run == lastCommittedRun && written->step < lastCommittedStep);
            QVERIFY2(!older,
                qPrintable(where
                    + QStringLiteral(": %1 holds run %2 step %3, committed was run %4 step %5")
                          .arg(QString::fromStdString(key))
                          .arg(written->run)
                          .arg(written->step)
                          .arg(lastCommittedRun)
                          .arg(lastCommittedStep)));
            if (written->run == run && committed > 0) {
                ++committedChecks;
            }
        }
    }
    qInfo("%d kills survived in %.1f s; %d keys checked against a commit reported in the killed run", kills,
        elapsed.elapsed() / 1000.0, committedChecks);
    // The kills must have hit writers that had committed something, or the test proved little.
    QVERIFY(committedChecks > 0 || kills < 10);
}

QTEST_GUILESS_MAIN(TestSettingsCrash)
#include "TestSettingsCrash.moc"
