// DiagnosticLog: one well-formed line per event, bounded size with one rotated file, no torn lines
// when many threads write at once, owner-only permissions, and a last guard against bearer tokens.
#include "host/DiagnosticLog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

using namespace kavro;

namespace {

// A file that cannot be opened gives no lines. The empty piece after the final newline is dropped,
// so the count equals the number of lines written.
QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// Each line must be a UTC timestamp with milliseconds ending in Z, then a tag of word characters,
// a colon, a space and the message.
const QRegularExpression kLineShape(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \w+: .*$)"));

} // namespace

class TestDiagnosticLog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void oneLinePerEvent()
    {
        QTemporaryDir dir;
        // The folders in this path do not exist yet, and the log is expected to create them.
        DiagnosticLog log(dir.filePath(QStringLiteral("sub/folder/diagnostic.log")));
        // Every line break is expected to become one space, so "\r\n" turns into two spaces, as
        // the check below shows.
        log.write(QStringLiteral("api"), QStringLiteral("first\nsecond\r\nthird"));
        log.write(QStringLiteral("update"), QStringLiteral("header Authorization: Bearer abc.def-123 sent"));
        const QStringList lines = linesOf(log.filePath());
        QCOMPARE(lines.size(), 2);
        for (const QString& line : lines) {
            QVERIFY2(kLineShape.match(line).hasMatch(), qPrintable(line));
        }
        QVERIFY(lines[0].endsWith(QStringLiteral("api: first second  third")));
        QVERIFY(!lines[1].contains(QStringLiteral("abc.def-123")));
        QVERIFY(lines[1].contains(QStringLiteral("Bearer <redacted> sent")));
        // Neither group nor others may have read permission on the log file.
        QCOMPARE(QFile::permissions(log.filePath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
    }

    void rotatesAtTheLimit()
    {
        QTemporaryDir dir;
        // The 200 events of this loop add up to well over 2048 bytes, so rotation happens more
        // than once. Only one rotated file is kept, so the directory ends up with exactly two
        // files.
        const qint64 limit = 2048;
        DiagnosticLog log(dir.filePath(QStringLiteral("diagnostic.log")), limit);
        for (int i = 0; i < 200; ++i) {
            log.write(
                QStringLiteral("api"), QStringLiteral("event %1 ").arg(i) + QString(40, QLatin1Char('x')));
        }
        QVERIFY(QFileInfo(log.filePath()).size() <= limit);
        QVERIFY(QFileInfo(log.rotatedFilePath()).size() <= limit);
        QVERIFY(QFileInfo(log.rotatedFilePath()).size() > limit / 2); // the rotated file was really used
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
        // The newest event is last in the current file; the rotated file holds the ones just before.
        const QStringList current = linesOf(log.filePath());
        const QStringList older = linesOf(log.rotatedFilePath());
        QVERIFY(current.last().contains(QStringLiteral("event 199 ")));
        // The first event in the current file must directly follow the last one in the rotated
        // file, so no event is lost at the switch.
        const int firstCurrent
            = QRegularExpression(QStringLiteral("event (\\d+) ")).match(current.first()).captured(1).toInt();
        QVERIFY(older.last().contains(QStringLiteral("event %1 ").arg(firstCurrent - 1)));
    }

    void concurrentWritersNeverTearLines()
    {
        QTemporaryDir dir;
        // A 64 MiB limit keeps rotation out of this test, so all 1'600 lines stay in one file and
        // can be counted.
        DiagnosticLog log(dir.filePath(QStringLiteral("diagnostic.log")), 64 * 1024 * 1024);
        constexpr int kThreads = 8;
        constexpr int kEach = 200;
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&log, t]() {
                for (int i = 0; i < kEach; ++i) {
                    log.write(QStringLiteral("t%1").arg(t),
                        QStringLiteral("message %1 ").arg(i) + QString(100, QLatin1Char('y')));
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        const QStringList lines = linesOf(log.filePath());
        QCOMPARE(lines.size(), kThreads * kEach);
        for (const QString& line : lines) {
            // A whole line must match the shape and end with all 100 'y' characters; a line
            // interleaved with another writer's output would fail one of the two checks.
            QVERIFY2(kLineShape.match(line).hasMatch() && line.endsWith(QString(100, QLatin1Char('y'))),
                qPrintable(line));
        }
    }

    void defaultPathIsInTheUsersDataFolder()
    {
        // Test mode, switched on in initTestCase, sends the application data location to a test
        // folder.
        const QString path = DiagnosticLog::defaultFilePath();
        QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
        QVERIFY(path.endsWith(QStringLiteral("/diagnostic.log")));
    }
};

QTEST_GUILESS_MAIN(TestDiagnosticLog)
#include "TestDiagnosticLog.moc"
