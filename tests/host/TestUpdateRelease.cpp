// The publishing side end to end: scripts/release.sh signs an archive with the real minisign (a key
// made by `minisign -G -W`), checks it with kavro-update-verify and writes latest.json into the folder
// kavro-server publishes; an UpdateService given the public key as a build would give it then finds,
// downloads and verifies the update. Also kavro-update-verify's answers and exit codes.
#include "UpdateTestSupport.h"
#include "host/UpdateManifest.h"
#include "host/UpdateService.h"
#include "server/ServerProcess.h"
#include "support/EventWait.h"
#include "support/VirtualClock.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QProcess>
#include <QtTest>

using namespace kavro;
using namespace kavro::test;

// Runs the release script and kavro-update-verify as child processes. One key signs; the second is
// used only where a mismatch is wanted.
class TestUpdateRelease : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void verifyTool_data();
    void verifyTool();
    void publishesWhatTheProgramAccepts_data();
    void publishesWhatTheProgramAccepts();
    void refusesAMismatchedKey();
    void refusedReleaseLeavesOutAsItWas_data();
    void refusedReleaseLeavesOutAsItWas();
    void checkDate_data();
    void checkDate();
    void refusesBadUsage_data();
    void refusesBadUsage();

private:
    // exitCode stays -1 when the program did not start, did not finish in time or crashed. output
    // holds stdout and stderr merged.
    struct Run {
        int exitCode = -1;
        QString output;
    };
    // Each environment entry is "NAME=value" and is added on top of the inherited system
    // environment.
    static Run run(const QString& program, const QStringList& arguments, const QStringList& environment = {});
    // Runs the script through bash, with the verify tool's path and the public key passed the way
    // a build would pass them.
    Run release(const QStringList& arguments, const QString& publicKey);

    std::unique_ptr<MinisignKey> m_key;
    std::unique_ptr<MinisignKey> m_otherKey;
};

namespace {

// Both paths come from macros defined at build time.
const QString kVerify = QStringLiteral(KAVRO_UPDATE_VERIFY_PATH);
const QString kRelease = QStringLiteral(KAVRO_RELEASE_SCRIPT);

// True only if the file opened and every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TestUpdateRelease::Run TestUpdateRelease::run(
    const QString& program, const QStringList& arguments, const QStringList& environment)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : environment)
        env.insert(entry.section(u'=', 0, 0), entry.section(u'=', 1));
    process.setProcessEnvironment(env);
    // Merged channels let the output checks find messages whichever stream the tool writes to.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    // Allows 10 s to start and 60 s to finish. If either fails, the result keeps exitCode -1 and
    // empty output.
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000))
        return result;
    // A crash reports -1 instead of an exit code that would mean nothing.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

TestUpdateRelease::Run TestUpdateRelease::release(const QStringList& arguments, const QString& publicKey)
{
    return run(QStringLiteral("bash"), QStringList { kRelease } + arguments,
        { QStringLiteral("KAVRO_UPDATE_VERIFY=") + kVerify,
            QStringLiteral("KAVRO_UPDATE_PUBLIC_KEY=") + publicKey });
}

void TestUpdateRelease::initTestCase()
{
    m_key = std::make_unique<MinisignKey>();
    m_otherKey = std::make_unique<MinisignKey>();
    QVERIFY2(m_key->valid() && m_otherKey->valid(), "minisign -G -W failed (is minisign installed?)");
    // The verify tool must exist and be executable before any test runs it.
    QVERIFY(QFileInfo(kVerify).isExecutable());
}

void TestUpdateRelease::verifyTool_data()
{
    QTest::addColumn<QString>("variant");
    // 0 means verified, 1 means verification failed, and 2 means wrong usage, as the rows show.
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("hashed") << "hashed" << 0 << "verified";
    QTest::newRow("legacy") << "legacy" << 0 << "verified";
    QTest::newRow("another key") << "other key" << 1 << "another key";
    QTest::newRow("changed file") << "changed" << 1 << "does not match";
    QTest::newRow("signature not Base64") << "garbage" << 1 << "not valid Base64";
    QTest::newRow("missing file") << "missing file" << 1 << "could not be read";
    QTest::newRow("no signature option") << "no signature" << 2 << "usage";
    QTest::newRow("unknown option") << "unknown option" << 2 << "usage";
}

void TestUpdateRelease::verifyTool()
{
    QFETCH(QString, variant);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kavro.zip"));
    const QByteArray bytes = makeZip({ { "readme.txt", "0.0.11" } });
    QVERIFY(writeFile(file, bytes));
    // The other-key row signs with m_otherKey, while the tool is always given m_key's public key.
    // The legacy row passes true as sign's second argument.
    QString signature = QString::fromLatin1((variant == QStringLiteral("other key") ? *m_otherKey : *m_key)
                                                .sign(bytes, variant == QStringLiteral("legacy"))
                                                .toBase64());
    // Appending one byte after signing makes the file differ from what was signed.
    if (variant == QStringLiteral("changed"))
        QVERIFY(writeFile(file, bytes + "x"));
    if (variant == QStringLiteral("garbage"))
        signature = QStringLiteral("%%%");
    QStringList arguments { QStringLiteral("--public-key"), m_key->publicKeyBase64(),
        QStringLiteral("--signature"), signature,
        variant == QStringLiteral("missing file") ? dir.filePath(QStringLiteral("nope.zip")) : file };
    // Leaves out --signature entirely, which is a usage error (exit 2) rather than a failed
    // verification.
    if (variant == QStringLiteral("no signature"))
        arguments = { QStringLiteral("--public-key"), m_key->publicKeyBase64(), file };
    if (variant == QStringLiteral("unknown option"))
        arguments.prepend(QStringLiteral("--fast"));
    const Run result = run(kVerify, arguments);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.output.contains(output), qPrintable(result.output));
}

void TestUpdateRelease::publishesWhatTheProgramAccepts_data()
{
    QTest::addColumn<bool>("fromFiles");
    QTest::newRow("from a ZIP") << false;
    QTest::newRow("from a folder of files") << true;
}

void TestUpdateRelease::publishesWhatTheProgramAccepts()
{
    QFETCH(bool, fromFiles);
    QTemporaryDir work;
    const QString published = work.filePath(QStringLiteral("published"));
    QVERIFY(QDir().mkpath(published));

    // The release server publishes the folder under /teleprompter/.
    ServerProcess server;
    QVERIFY2(server.start({ QStringLiteral("--releases"), published }), qPrintable(server.output()));
    // The server publishes the folder under /teleprompter/, so the manifest and archive URLs are
    // built from this base.
    const QString baseUrl = server.baseUrl() + QStringLiteral("/teleprompter");

    // The leading "v", the notes with quotes, a newline and non-ASCII text, and the fixed date are
    // all checked to come back unchanged, or normalized, through latest.json.
    QStringList arguments { QStringLiteral("--version"), QStringLiteral("v0.0.11"),
        QStringLiteral("--secret-key"), m_key->secretKeyPath(), QStringLiteral("--base-url"), baseUrl,
        QStringLiteral("--out"), published, QStringLiteral("--notes"),
        QStringLiteral("修复了 \"若干\" 问题\n第二行"), QStringLiteral("--date"),
        QStringLiteral("2026-12-01T08:00:00Z") };
    // A folder of files with a subfolder is packed by the script; otherwise a ready-made ZIP is
    // given. Both must publish the same way.
    if (fromFiles) {
        const QString files = work.filePath(QStringLiteral("files"));
        QVERIFY(QDir().mkpath(files + QStringLiteral("/docs")));
        QVERIFY(writeFile(files + QStringLiteral("/readme.txt"), "Kavro 0.0.11"));
        QVERIFY(writeFile(files + QStringLiteral("/docs/notes.txt"), "notes"));
        arguments << QStringLiteral("--files") << files;
    } else {
        const QString archive = work.filePath(QStringLiteral("build-output.zip"));
        QVERIFY(writeFile(archive, makeZip({ { "readme.txt", "Kavro 0.0.11" } })));
        arguments << QStringLiteral("--archive") << archive;
    }
    // The public key in the environment belongs to the signing key, so the script's own check
    // passes.
    const Run published_ = release(arguments, m_key->publicKeyBase64());
    QVERIFY2(published_.exitCode == 0, qPrintable(published_.output));

    QFile latest(published + QStringLiteral("/latest.json"));
    QVERIFY(latest.open(QIODevice::ReadOnly));
    const auto manifest = UpdateManifest::parse(latest.readAll());
    QVERIFY2(manifest, qPrintable(why(manifest)));
    // The manifest stores the version without the "v" given on the command line.
    QCOMPARE(manifest.value().version.toString(), QStringLiteral("0.0.11"));
    QCOMPARE(manifest.value().notes, QStringLiteral("修复了 \"若干\" 问题\n第二行"));
    QCOMPARE(manifest.value().pubDate, std::optional<QString>(QStringLiteral("2026-12-01T08:00:00Z")));
    const auto target = manifest.value().target(QStringLiteral("windows-x86_64"));
    QVERIFY(target);
    // The archive name is derived from the version and placed under the base URL.
    QCOMPARE(target.value().url.toString(), baseUrl + QStringLiteral("/kavro-teleprompter_0.0.11_x64.zip"));

    // The program's side, configured as a build configures it.
    VirtualClock clock;
    RecordingHandoff handoff;
    RecordingProcess process;
    QTemporaryDir temp;
    // The client is built with the manifest URL, the same public key and a temporary folder,
    // through updateOptions.
    UpdateService service(
        updateOptions(baseUrl + QStringLiteral("/latest.json"), m_key->publicKeyBase64(), temp.path()), clock,
        handoff, process);
    QList<UpdateStatus::Kind> kinds;
    QObject context;
    // Records every status kind in order, to check Downloaded and the final Done.
    connect(&service, &UpdateService::statusChanged, &context,
        [&kinds](const UpdateStatus& s) { kinds << s.kind; });

    std::optional<Result<UpdateService::CheckResult>> checked;
    // This talks to the real server over HTTP, so the waits are real time, up to 15 s each.
    service.check(&context, [&checked](Result<UpdateService::CheckResult> r) { checked = std::move(r); });
    QVERIFY(waitFor([&] { return checked.has_value(); }, 15000));
    QVERIFY2(*checked, qPrintable(why(*checked)));
    // A non-empty result means an update was found, and its version is the published one.
    QVERIFY(checked->value().has_value());
    QCOMPARE(checked->value()->version, QStringLiteral("0.0.11"));

    std::optional<Result<Unit>> installed;
    service.install(&context, [&installed](Result<Unit> r) { installed = std::move(r); });
    QVERIFY(waitFor([&] { return installed.has_value(); }, 15000));
    QVERIFY2(*installed, qPrintable(why(*installed)));
    QVERIFY(kinds.contains(UpdateStatus::Kind::Downloaded));
    QCOMPARE(kinds.back(), UpdateStatus::Kind::Done);
    // Verified and unpacked: the archive's file is in the new folder.
    const QStringList folders = QDir(temp.path()).entryList({ QStringLiteral("kavro-update-*") }, QDir::Dirs);
    QCOMPARE(folders.size(), 1);
    QVERIFY(QFile::exists(temp.filePath(folders.front() + QStringLiteral("/readme.txt"))));
}

void TestUpdateRelease::refusesAMismatchedKey()
{
    // The build is configured with another key than the one that signs: nothing is published.
    QTemporaryDir work;
    const QString archive = work.filePath(QStringLiteral("k.zip"));
    QVERIFY(writeFile(archive, makeZip({ { "readme.txt", "x" } })));
    const QString out = work.filePath(QStringLiteral("out"));
    const Run result = release(
        { QStringLiteral("--version"), QStringLiteral("0.0.11"), QStringLiteral("--archive"), archive,
            QStringLiteral("--secret-key"), m_key->secretKeyPath(), QStringLiteral("--base-url"),
            QStringLiteral("https://releases.example/teleprompter"), QStringLiteral("--out"), out },
        m_otherKey->publicKeyBase64());
    // Exit 1 with "refusing to publish", and no file (hidden ones included) is left in the out
    // folder.
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.output.contains(QStringLiteral("refusing to publish")), qPrintable(result.output));
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestUpdateRelease::refusesBadUsage_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // Every row expects exit 2 and the given text in the output.
    QTest::newRow("bad version") << QStringList { "--version", "0.11" } << "semantic version";
    QTest::newRow("no archive") << QStringList { "--version", "0.0.11" } << "--archive or --files";
    QTest::newRow("date without time")
        << QStringList { "--version", "0.0.11", "--archive", "x.zip", "--date", "2026-12-01" } << "RFC 3339";
    // The unknown-argument row has no version at all; the unknown argument is what must be
    // reported.
    QTest::newRow("unknown argument") << QStringList { "--publish-now" } << "unknown argument";
    // Dates of the right shape that do not exist: the program would reject such a manifest.
    QTest::newRow("month 13, hour 99") << QStringList { "--version", "0.0.11", "--archive", "x.zip", "--date",
        "2026-13-45T99:99:99Z" } << "RFC 3339";
    QTest::newRow("30 February") << QStringList { "--version", "0.0.11", "--archive", "x.zip", "--date",
        "2026-02-30T08:00:00Z" } << "RFC 3339";
    QTest::newRow("offset hour 24") << QStringList { "--version", "0.0.11", "--archive", "x.zip", "--date",
        "2026-12-01T08:00:00+24:00" }
                                    << "RFC 3339";
}

void TestUpdateRelease::refusesBadUsage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QTemporaryDir work;
    // The common arguments are added to every row, so each row fails only because of its own
    // argument. x.zip never exists, so the date rows pass only if the date is refused with the RFC
    // 3339 message.
    arguments << QStringLiteral("--secret-key") << m_key->secretKeyPath() << QStringLiteral("--out")
              << work.path() << QStringLiteral("--base-url") << QStringLiteral("https://r.example/t");
    const Run result = release(arguments, m_key->publicKeyBase64());
    QCOMPARE(result.exitCode, 2);
    QVERIFY2(result.output.contains(message), qPrintable(result.output));
    // A refused run writes no file into the out folder.
    QCOMPARE(QDir(work.path()).entryList(QDir::Files), QStringList());
}

namespace {

// Every file of `folder` (hidden ones too) with its bytes.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(
        folder, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Keys are paths relative to folder. An entry that cannot be opened, such as a subfolder,
        // is stored as "<folder>", so an added folder also changes the snapshot.
        files.insert(QDir(folder).relativeFilePath(path),
            file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder>"));
    }
    return files;
}

} // namespace

void TestUpdateRelease::refusedReleaseLeavesOutAsItWas_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("signed with another key") << "other key";
    QTest::newRow("unsigned Windows program") << "unsigned program";
    QTest::newRow("archive that is not a ZIP") << "not a zip";
}

void TestUpdateRelease::refusedReleaseLeavesOutAsItWas()
{
    // 0.0.11 is live; publishing it again is refused: the live release stays exactly as it was
    // (archive, signature, latest.json), and nothing of the refused run is left beside it.
    QFETCH(QString, fault);
    QTemporaryDir work;
    const QString out = work.filePath(QStringLiteral("out"));
    const QString archive = work.filePath(QStringLiteral("k.zip"));
    QVERIFY(writeFile(archive, makeZip({ { "readme.txt", "live" } })));
    // The same version, base URL, out folder and date are used for the live run and the refused
    // run.
    const QStringList common { QStringLiteral("--version"), QStringLiteral("0.0.11"),
        QStringLiteral("--base-url"), QStringLiteral("https://releases.example/teleprompter"),
        QStringLiteral("--out"), out, QStringLiteral("--date"), QStringLiteral("2026-12-01T08:00:00Z") };
    const Run live = release(common
            + QStringList { QStringLiteral("--archive"), archive, QStringLiteral("--secret-key"),
                m_key->secretKeyPath() },
        m_key->publicKeyBase64());
    QVERIFY2(live.exitCode == 0, qPrintable(live.output));
    // The live release is exactly three files: the archive, its .minisig signature and
    // latest.json.
    const QMap<QString, QByteArray> before = snapshot(out);
    QCOMPARE(before.keys(),
        QStringList({ "kavro-teleprompter_0.0.11_x64.zip", "kavro-teleprompter_0.0.11_x64.zip.minisig",
            "latest.json" }));

    QStringList arguments = common;
    const QString again = work.filePath(QStringLiteral("again.zip"));
    // Each fault yields an archive that must be refused. For "other key", the archive itself is a
    // valid ZIP and only the signing key is wrong.
    if (fault == QStringLiteral("unsigned program")) {
        QVERIFY(writeFile(again, makeZip({ { "kavro-teleprompter.exe", "MZ not signed" } })));
    } else if (fault == QStringLiteral("not a zip")) {
        QVERIFY(writeFile(again, "PK but not an archive"));
    } else {
        QVERIFY(writeFile(again, makeZip({ { "readme.txt", "again" } })));
    }
    // The other-key row signs with m_otherKey, while the environment still carries m_key's public
    // key.
    arguments << QStringLiteral("--archive") << again << QStringLiteral("--secret-key")
              << (fault == QStringLiteral("other key") ? m_otherKey->secretKeyPath()
                                                       : m_key->secretKeyPath());
    const Run refused = release(arguments, m_key->publicKeyBase64());
    QCOMPARE(refused.exitCode, 1);
    // Names and bytes must match exactly, so neither the live files nor any leftover of the
    // refused run may differ.
    QCOMPARE(snapshot(out), before);
}

void TestUpdateRelease::checkDate_data()
{
    // Exit 0 means the tool accepts the date, and 1 means it refuses it.
    QTest::addColumn<QString>("date");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("UTC") << "2026-12-01T08:00:00Z" << 0;
    // 2028 is a leap year, and second 60 with a fraction and an offset must still be accepted.
    QTest::newRow("offset and fraction") << "2028-02-29T23:59:60.5+08:00" << 0;
    QTest::newRow("29 February of a common year") << "2026-02-29T08:00:00Z" << 1;
    QTest::newRow("hour 24") << "2026-12-01T24:00:00Z" << 1;
    QTest::newRow("no zone") << "2026-12-01T08:00:00" << 1;
}

void TestUpdateRelease::checkDate()
{
    // The release tooling's date check is the update check's own.
    QFETCH(QString, date);
    QFETCH(int, exitCode);
    const Run result = run(kVerify, { QStringLiteral("--check-date"), date });
    // Checks the exit code against the table, and also against isRfc3339DateTime for the same
    // text.
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.exitCode == 0, isRfc3339DateTime(date));
}

QTEST_GUILESS_MAIN(TestUpdateRelease)
#include "TestUpdateRelease.moc"
