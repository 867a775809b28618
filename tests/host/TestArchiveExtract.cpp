// Extraction of update archives: ordinary trees land in the folder; names that are absolute, lead
// upwards, name a drive or are links fail the archive with nothing written outside; the entry count and
// the unpacked size are capped.
#include "UpdateTestSupport.h"
#include "host/ArchiveExtractor.h"

#include <QDirIterator>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

// Registers the entry list as a metatype so it can be used as a QtTest data column.
Q_DECLARE_METATYPE(QList<kavro::test::ZipEntry>)

class TestArchiveExtract : public QObject {
    Q_OBJECT
private slots:
    void extractsTrees();
    // QtTest runs each slot once per row that its matching _data slot adds.
    void refusesUnsafeEntries_data();
    void refusesUnsafeEntries();
    void capsArchiveBombs_data();
    void capsArchiveBombs();
    void refusesDamagedArchives_data();
    void refusesDamagedArchives();
};

namespace {

// Every file under `root`, relative, sorted.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    // Hidden and System are included so that dot-files and special files are also caught. Only
    // files are listed, so an empty directory leaves no trace.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

void TestArchiveExtract::extractsTrees()
{
    QTemporaryDir dir;
    // 100,000 bytes checks that a larger body comes back byte for byte.
    const QByteArray big(100'000, 'x');
    // The tree mixes a directory entry, a non-ASCII body, nested folders that have no entries of
    // their own, and a "./" prefix.
    const QByteArray zip = makeZip({ { "setup.msi", "MSI" }, { "docs/", {}, true },
        { "docs/readme.txt", "读我" }, { "a/b/c.bin", big }, { "./dot.txt", "dot" } });
    QVERIFY(!zip.isEmpty());
    const auto result = archive::extractZip(zip, dir.path());
    QVERIFY2(result, qPrintable(why(result)));
    QCOMPARE(
        filesUnder(dir.path()), (QStringList { "a/b/c.bin", "docs/readme.txt", "dot.txt", "setup.msi" }));
    QFile file(dir.filePath(QStringLiteral("a/b/c.bin")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), big);
    QFile readme(dir.filePath(QStringLiteral("docs/readme.txt")));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(readme.readAll()), QStringLiteral("读我"));
}

void TestArchiveExtract::refusesUnsafeEntries_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QString>("reason");
    // Each row gives the entries and a substring the error must contain. Here the valid "ok.txt"
    // comes first, yet the slot expects nothing written at all.
    QTest::newRow("zip-slip") << QList<ZipEntry> { { "ok.txt", "ok" }, { "../escaped.txt", "bad" } }
                              << "leads out";
    QTest::newRow("zip-slip deep") << QList<ZipEntry> { { "a/b/../../../escaped.txt", "bad" } }
                                   << "leads out";
    QTest::newRow("zip-slip backslash") << QList<ZipEntry> { { "..\\escaped.txt", "bad" } } << "leads out";
    // Mixed separators: a\..\.. climbs back to the root, and the final ../ then leaves it.
    QTest::newRow("zip-slip mixed") << QList<ZipEntry> { { "a\\..\\../escaped.txt", "bad" } } << "leads out";
    QTest::newRow("absolute") << QList<ZipEntry> { { "/tmp/kavro-absolute-escape.txt", "bad" } }
                              << "absolute";
    QTest::newRow("absolute backslash") << QList<ZipEntry> { { "\\escaped.txt", "bad" } } << "absolute";
    QTest::newRow("drive letter") << QList<ZipEntry> { { "C:/escaped.txt", "bad" } } << "drive";
    // A drive prefix without a separator is refused just like "C:/".
    QTest::newRow("drive relative") << QList<ZipEntry> { { "C:escaped.txt", "bad" } } << "drive";
    QTest::newRow("symbolic link") << QList<ZipEntry> { { "link", "/etc/passwd", false, true } } << "link";
    // The link to ".." is refused, so the second entry never gets a chance to resolve through it.
    QTest::newRow("link then a file through it")
        << QList<ZipEntry> { { "dir", "..", false, true }, { "dir/escaped.txt", "bad" } } << "link";
}

void TestArchiveExtract::refusesUnsafeEntries()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QString, reason);
    // The target sits inside an outer folder, so "outside" is observable.
    QTemporaryDir outer;
    // Extracting into a subfolder means an entry named ../escaped.txt would land in `outer`, where
    // filesUnder can see it.
    const QString target = outer.filePath(QStringLiteral("update"));
    QVERIFY(QDir().mkpath(target));
    const QByteArray zip = makeZip(entries);
    QVERIFY(!zip.isEmpty());

    const auto result = archive::extractZip(zip, target);
    QVERIFY(!result);
    QVERIFY2(result.error().contains(reason), qPrintable(why(result)));
    // Nothing anywhere: not outside, and (since names are checked first) not inside either.
    QCOMPARE(filesUnder(outer.path()), QStringList());
    // The absolute row aims outside both temporary folders, so that path is checked on its own.
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/kavro-absolute-escape.txt")));
}

void TestArchiveExtract::capsArchiveBombs_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<qint64>("maxEntries");
    QTest::addColumn<QString>("reason"); // empty: extracts
    // 2 << 20 is 2,097,152 bytes.
    const QByteArray zeros(2 << 20, '\0'); // 2 MiB that deflate to a few KiB
    QTest::newRow("one file above the size cap") << QList<ZipEntry> { { "zeros", zeros } } << qint64(1 << 20)
                                                 << qint64(100) << "more than 1048576 bytes";
    QTest::newRow("many files adding up")
        << QList<ZipEntry> { { "a", zeros.left(600'000) }, { "b", zeros.left(600'000) } } << qint64(1 << 20)
        << qint64(100) << "more than 1048576 bytes";
    QTest::newRow("exactly at the cap")
        << QList<ZipEntry> { { "a", zeros.left(1 << 20) } } << qint64(1 << 20) << qint64(100) << "";
    QTest::newRow("too many entries")
        << QList<ZipEntry> { { "1", "x" }, { "2", "x" }, { "3", "x" }, { "4", "x" } } << qint64(1 << 20)
        << qint64(3) << "more than 3 entries";
    QTest::newRow("entry count at the cap")
        << QList<ZipEntry> { { "1", "x" }, { "2", "x" }, { "3", "x" } } << qint64(1 << 20) << qint64(3) << "";
}

void TestArchiveExtract::capsArchiveBombs()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(qint64, maxBytes);
    QFETCH(qint64, maxEntries);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QByteArray zip = makeZip(entries);
    QVERIFY(!zip.isEmpty());
    // For the failing size rows, the archive itself must be under a tenth of the cap (104,857
    // bytes). That way the refusal can only come from the unpacked size, not from the archive's
    // own length.
    QVERIFY(zip.size() < maxBytes / 10 || reason.isEmpty() || maxEntries < 100);
    const auto result = archive::extractZip(zip, dir.path(), { maxBytes, maxEntries });
    if (reason.isEmpty()) {
        QVERIFY2(result, qPrintable(why(result)));
        // None of these rows has a directory entry, so the file count equals the entry count.
        QCOMPARE(filesUnder(dir.path()).size(), entries.size());
    } else {
        QVERIFY(!result);
        QVERIFY2(result.error().contains(reason), qPrintable(why(result)));
    }
}

void TestArchiveExtract::refusesDamagedArchives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = makeZip({ { "setup.exe", QByteArray(5000, 'e') } });
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a zip") << QByteArray("this is not an archive");
    // The first half keeps the local headers but loses the end of the archive.
    QTest::newRow("truncated") << good.left(good.size() / 2);
    QByteArray corrupted = good;
    corrupted[40] = char(corrupted[40] ^ 0xff); // inside the compressed data: the CRC no longer matches
    QTest::newRow("corrupted data") << corrupted;
}

void TestArchiveExtract::refusesDamagedArchives()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const auto result = archive::extractZip(bytes, dir.path());
    QVERIFY(!result);
    // Every kind of damage must come with a non-empty message.
    QVERIFY(!result.error().isEmpty());
}

QTEST_GUILESS_MAIN(TestArchiveExtract)
#include "TestArchiveExtract.moc"
