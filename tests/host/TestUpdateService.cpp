// The update service against a local HTTP server: the manifest rules (versions, platforms, dates,
// statuses), the kept update, answers for a gone context, the signature check before anything is
// unpacked, unsafe archives, the installer choice and the hand-off, relaunch. Downloads, their limits
// and time limits: TestUpdateDownload.
#include "UpdateServiceRig.h"

#include <QDirIterator>

using namespace kavro;
using namespace kavro::test;

// Each slot builds its own Rig, so no server routes, statuses or kept update carry over from one
// test to the next. Only the two signing keys made in initTestCase are shared.
class TestUpdateService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void checksManifests_data();
    void checksManifests();
    void checkRequest();
    void reportsUpdateInfo();
    void keepsTheLatestUpdate();
    void dropsAnswersForAGoneContext();
    void verifiesBeforeUnpacking_data();
    void verifiesBeforeUnpacking();
    void refusesUnsafeArchives_data();
    void refusesUnsafeArchives();
    void startsTheFirstInstaller_data();
    void startsTheFirstInstaller();
    void installsOnWindowsOnly_data();
    void installsOnWindowsOnly();
    void relaunches_data();
    void relaunches();

private:
    // Every Rig is built with this key's public half, so archives signed with it are the ones the
    // service should accept.
    std::unique_ptr<MinisignKey> m_key;
    // This key is never given to a Rig, so its signatures must be refused as made by another key.
    std::unique_ptr<MinisignKey> m_otherKey;
};

// Runs once before all slots. Both keys are checked with valid() here, so a host without minisign
// fails once with a hint instead of in every later test.
void TestUpdateService::initTestCase()
{
    m_key = std::make_unique<MinisignKey>();
    m_otherKey = std::make_unique<MinisignKey>();
    QVERIFY2(m_key->valid() && m_otherKey->valid(), "minisign -G -W failed (is minisign installed?)");
}

void TestUpdateService::checksManifests_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // "up to date", "update X", "error: <part of the text>"
    // The rig's platform key is windows-x86_64 (see checkRequest), so only manifests with this
    // entry can offer an update. The darwin entry stands for another platform that must not be
    // picked up.
    const QByteArray win = R"("windows-x86_64":{"url":"https://r.example/k.zip","signature":"c2ln"})";
    const QByteArray mac = R"("darwin-aarch64":{"url":"https://r.example/m.zip","signature":"c2ln"})";
    // Builds {"version":"<version>","platforms":{<platforms>}}. An empty platforms text gives an
    // empty platforms object.
    const auto manifest = [](const char* version, const QByteArray& platforms) {
        return QByteArray(R"({"version":")") + version + R"(","platforms":{)" + platforms + "}}";
    };
    // The running version is 0.0.10, so an equal or lower version reports no update.
    QTest::newRow("same version") << 200 << manifest("0.0.10", win) << "up to date";
    QTest::newRow("older version") << 200 << manifest("0.0.9", win) << "up to date";
    QTest::newRow("newer") << 200 << manifest("0.0.11", win) << "update 0.0.11";
    // Leading v characters are stripped from the reported version: both "v0.0.11" and "vv0.0.11"
    // come back as 0.0.11.
    QTest::newRow("newer with v") << 200 << manifest("v0.0.11", win) << "update 0.0.11";
    QTest::newRow("newer with vv") << 200 << manifest("vv0.0.11", win) << "update 0.0.11";
    // A pre-release of 0.0.11 still beats 0.0.10. The pre-release 0.0.10-beta.1 ranks below the
    // released 0.0.10 and is not offered. Build metadata "+2" on the current version is expected
    // to count as newer.
    QTest::newRow("beta of the next") << 200 << manifest("0.0.11-beta.1", win) << "update 0.0.11-beta.1";
    QTest::newRow("beta of the current") << 200 << manifest("0.0.10-beta.1", win) << "up to date";
    QTest::newRow("build metadata of the current") << 200 << manifest("0.0.10+2", win) << "update 0.0.10+2";
    // When the platforms object lacks this machine's entry, the check fails with an error naming
    // the missing key, whatever the version: newer, equal or older.
    QTest::newRow("missing platform, newer") << 200 << manifest("0.0.11", mac) << "error: windows-x86_64";
    QTest::newRow("missing platform, same") << 200 << manifest("0.0.10", mac) << "error: windows-x86_64";
    QTest::newRow("missing platform, older, empty platforms")
        << 200 << manifest("0.0.1", "") << "error: windows-x86_64";
    // When there is no platforms object, the top-level url and signature are used.
    QTest::newRow("top level url and signature")
        << 200 << QByteArray(R"({"version":"0.0.11","url":"https://r.example/t.zip","signature":"c2ln"})")
        << "update 0.0.11";
    QTest::newRow("neither platforms nor url")
        << 200 << QByteArray(R"({"version":"0.0.11","signature":"c2ln"})") << "error: no url";
    // pub_date must carry a time; a bare date fails the whole check.
    QTest::newRow("date without time")
        << 200
        << QByteArray(
               R"({"version":"0.0.11","pub_date":"2026-12-01","url":"https://r.example/t.zip","signature":"x"})")
        << "error: pub_date";
    QTest::newRow("invalid url") << 200
                                 << QByteArray(R"({"version":"0.0.11","url":"not a url","signature":"x"})")
                                 << "error: not a valid absolute URL";
    QTest::newRow("not json") << 200 << QByteArray("<html></html>") << "error: not JSON";
    // Any status other than 200 or 204 fails with the status in the text, even when the body is a
    // valid newer manifest. A 204 means up to date, and its body is never read.
    QTest::newRow("404") << 404 << QByteArray("missing") << "error: HTTP status 404";
    QTest::newRow("500") << 500 << manifest("0.0.11", win) << "error: HTTP status 500";
    QTest::newRow("204") << 204 << QByteArray() << "up to date";
    QTest::newRow("204 with a newer body ignored") << 204 << manifest("0.0.11", win) << "up to date";
}

// Each row serves one body at the manifest route and runs a single check. Each of the three
// branches also checks the side effects that must go with its outcome.
void TestUpdateService::checksManifests()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    Rig rig(m_key->publicKeyBase64());
    rig.serveManifest(body, status);
    rig.build();
    const auto result = rig.check();
    if (expected.startsWith(QStringLiteral("error: "))) {
        QVERIFY(!result);
        // mid(7) drops the "error: " prefix, leaving the text the error must contain.
        QVERIFY2(result.error().contains(expected.mid(7)), qPrintable(why(result)));
        // A failed check emits exactly one Error status, carrying the same text as the returned
        // error.
        QCOMPARE(rig.kinds(), QList<Kind> { Kind::Error });
        QCOMPARE(rig.statuses.back().error, result.error());
        QVERIFY(!rig.service->hasKeptUpdate());
    } else if (expected == QStringLiteral("up to date")) {
        QVERIFY2(result, qPrintable(why(result)));
        QVERIFY(!result.value().has_value());
        QCOMPARE(rig.kinds(), QList<Kind> { Kind::UpToDate });
        QVERIFY(!rig.service->hasKeptUpdate());
    } else {
        QVERIFY2(result, qPrintable(why(result)));
        QVERIFY(result.value().has_value());
        QCOMPARE(QStringLiteral("update ") + result.value()->version, expected);
        // A found update emits no status at all; it is kept for a later install.
        QCOMPARE(rig.statuses.size(), 0);
        QVERIFY(rig.service->hasKeptUpdate());
    }
    // Every row, failing or not, makes exactly one request to the server.
    QCOMPARE(rig.server.requests().size(), 1);
}

void TestUpdateService::checkRequest()
{
    Rig rig(m_key->publicKeyBase64());
    // The manifest URL is a template. With target windows, arch x86_64 and current version 0.0.10,
    // the placeholders expand to the one path routed below.
    rig.options.manifestUrl
        = rig.server.url(QStringLiteral("/teleprompter/{{target}}-{{arch}}/{{current_version}}/latest.json"));
    // 204 answers "up to date", so the check succeeds without any manifest body.
    rig.server.setRoute("/teleprompter/windows-x86_64/0.0.10/latest.json", { 204, {} });
    rig.build();
    QVERIFY(rig.check());
    QCOMPARE(rig.server.requests().size(), 1);
    const auto& request = rig.server.requests().front();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QByteArray("/teleprompter/windows-x86_64/0.0.10/latest.json"));
    // header() gives an empty optional when the header is absent, so this also proves Accept was
    // sent.
    QCOMPARE(request.header("Accept"), std::optional<QByteArray>("application/json"));
    // The service adds no header of its own beyond Accept (Qt's own default User-Agent is not ours).
    QVERIFY(!request.header("User-Agent").value_or(QByteArray()).startsWith("kavro"));
}

void TestUpdateService::reportsUpdateInfo()
{
    Rig rig(m_key->publicKeyBase64());
    rig.build();
    // The manifest is served after build(); each check fetches whatever is served at that moment.
    rig.serveManifest(
        R"({"version":"v1.2.0","notes":"修复了若干问题","pub_date":"2026-12-01T08:00:00+08:00","url":"https://r.example/t.zip","signature":"x"})");
    auto result = rig.check();
    QVERIFY2(result && result.value(), qPrintable(result ? QString() : result.error()));
    // The leading "v" is dropped. The notes come back unchanged as the body, non-ASCII text
    // included, and pub_date comes back as the served text with its offset kept.
    QCOMPARE(result.value()->version, QStringLiteral("1.2.0"));
    QCOMPARE(result.value()->body, QStringLiteral("修复了若干问题"));
    QCOMPARE(result.value()->date, std::optional<QString>(QStringLiteral("2026-12-01T08:00:00+08:00")));

    // In this second check the manifest has no notes and no pub_date. The body becomes an empty
    // string and the date an empty optional; nothing is left over from the first answer.
    rig.serveManifest(R"({"version":"1.3.0","url":"https://r.example/t.zip","signature":"x"})");
    result = rig.check();
    QVERIFY(result && result.value());
    QCOMPARE(result.value()->body, QString());
    QVERIFY(!result.value()->date.has_value());
}

void TestUpdateService::keepsTheLatestUpdate()
{
    Rig rig(m_key->publicKeyBase64());
    rig.build();
    // No check yet: the install fails at once, with no notice.
    QVERIFY(rig.install());
    QVERIFY(rig.installed && !*rig.installed);
    QVERIFY(rig.installed->error().contains(QStringLiteral("no update")));
    // Failing for want of a checked update emits no status at all.
    QVERIFY(rig.statuses.isEmpty());

    const QByteArray first = makeZip({ { "first.txt", "1" } });
    const QByteArray second = makeZip({ { "second.txt", "2" } });
    // Each release is served at its own path, so the recorded requests below show which archive
    // the install fetched.
    rig.serveRelease(first, m_key->signatureBase64(first), false, "/teleprompter/first.zip");
    QVERIFY(rig.check());
    // The second successful check replaces the kept update with the second release.
    rig.serveRelease(second, m_key->signatureBase64(second), false, "/teleprompter/second.zip");
    QVERIFY(rig.check());
    // A failed check leaves the kept update as it was.
    rig.serveManifest("broken", 200);
    QVERIFY(!rig.check());
    QVERIFY(rig.service->hasKeptUpdate());

    // The install downloads only the update kept by the latest successful check: second.zip once,
    // first.zip never.
    QVERIFY(rig.install());
    QVERIFY2(rig.installed && *rig.installed, rig.installed ? qPrintable(why(*rig.installed)) : "none");
    QCOMPARE(rig.server.requestsFor("/teleprompter/second.zip").size(), 1);
    QCOMPARE(rig.server.requestsFor("/teleprompter/first.zip").size(), 0);
    // Consumed: another install needs another check.
    QVERIFY(!rig.service->hasKeptUpdate());
    QVERIFY(rig.install());
    QVERIFY(rig.installed && !*rig.installed);
}

void TestUpdateService::dropsAnswersForAGoneContext()
{
    Rig rig(m_key->publicKeyBase64());
    rig.build();
    rig.serveManifest(R"({"version":"0.0.11","url":"https://r.example/t.zip","signature":"x"})");
    bool called = false;
    {
        // visit lives only inside this block, so it is destroyed before the event loop can deliver
        // the answer.
        QObject visit;
        rig.service->check(&visit, [&called](Result<UpdateService::CheckResult>) { called = true; });
    }
    // The check itself still runs to its end and keeps the update; only the answer is dropped.
    QVERIFY(waitFor([&rig] { return rig.service->hasKeptUpdate(); }));
    // Flushes any answer still queued after the update was kept, so a late delivery would set
    // called.
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

void TestUpdateService::verifiesBeforeUnpacking_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("expected"); // "done" or part of the error
    // Both the hashed and the legacy signature forms must verify and let the install finish.
    QTest::newRow("hashed signature") << "hashed"
                                      << "done";
    QTest::newRow("legacy signature") << "legacy"
                                      << "done";
    QTest::newRow("another key") << "other key"
                                 << "another key";
    // A single flipped bit in the served file, checked against the original's signature, must fail
    // the file check.
    QTest::newRow("one bit flipped") << "flipped"
                                     << "does not match the file";
    // Editing the trusted comment line breaks the global signature that covers it.
    QTest::newRow("trusted comment changed") << "comment"
                                             << "trusted comment";
    QTest::newRow("signature not Base64") << "garbage"
                                          << "not valid Base64";
}

void TestUpdateService::verifiesBeforeUnpacking()
{
    QFETCH(QString, variant);
    QFETCH(QString, expected);
    Rig rig(m_key->publicKeyBase64());
    rig.build();
    // The archive holds no installer, so a verified install unpacks it and ends with Done without
    // starting anything.
    const QByteArray archive = makeZip({ { "readme.txt", "no installer here" } });
    QVERIFY(!archive.isEmpty());
    QByteArray served = archive;
    // The flag picks the legacy form only for the "legacy" row. Every other row starts from a
    // valid hashed signature of the unaltered archive.
    QByteArray signature = m_key->sign(archive, variant == QStringLiteral("legacy"));
    if (variant == QStringLiteral("other key"))
        signature = m_otherKey->sign(archive);
    if (variant == QStringLiteral("flipped"))
        served[served.size() / 2] = char(served[served.size() / 2] ^ 0x01);
    if (variant == QStringLiteral("comment")) {
        // In the signature text, line index 2 is the trusted comment line. Replacing it leaves the
        // signature lines themselves untouched.
        QList<QByteArray> lines = signature.split('\n');
        lines[2] = "trusted comment: edited";
        signature = lines.join('\n');
    }
    // The manifest carries the whole signature file as Base64 text.
    QString signatureText = QString::fromLatin1(signature.toBase64());
    if (variant == QStringLiteral("garbage"))
        signatureText = QStringLiteral("not*base64");
    rig.serveRelease(served, signatureText);
    QVERIFY(rig.check());
    QVERIFY(rig.install());
    QVERIFY(rig.installed.has_value());
    if (expected == QStringLiteral("done")) {
        QVERIFY2(*rig.installed, qPrintable(why(*rig.installed)));
        // A verified install emits Pending, one DownloadProgress, Downloaded and Done, and leaves
        // one update folder holding the unpacked file.
        QCOMPARE(rig.kinds(),
            (QList<Kind> { Kind::Pending, Kind::DownloadProgress, Kind::Downloaded, Kind::Done }));
        QCOMPARE(rig.updateFolders().size(), 1);
        QVERIFY(
            QFile::exists(rig.temp.filePath(rig.updateFolders().front() + QStringLiteral("/readme.txt"))));
    } else {
        QVERIFY(!*rig.installed);
        QVERIFY2(
            rig.installed->error().contains(QStringLiteral("signature")), qPrintable(why(*rig.installed)));
        QVERIFY2(rig.installed->error().contains(expected), qPrintable(why(*rig.installed)));
        // A rejected signature gives Error right after Downloaded instead of Done. The error
        // mentions "signature" and also the row's own reason.
        QCOMPARE(rig.kinds(),
            (QList<Kind> { Kind::Pending, Kind::DownloadProgress, Kind::Downloaded, Kind::Error }));
        QCOMPARE(rig.statuses.back().error, rig.installed->error());
        // Rejected before anything was unpacked or started.
        QCOMPARE(rig.updateFolders(), QStringList());
    }
    // In either case no installer request is recorded and the program does not exit.
    QCOMPARE(rig.recorder.requests().size(), 0);
    QVERIFY(rig.process.exitCodes.isEmpty());
}

void TestUpdateService::refusesUnsafeArchives_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    // Each archive pairs an ordinary installer entry with one that would land outside the update
    // folder or is a link.
    QTest::newRow("zip-slip") << QList<ZipEntry> { { "setup.msi", "MSI" }, { "../../escaped.exe", "MZ" } };
    QTest::newRow("absolute path") << QList<ZipEntry> { { "/tmp/kavro-escaped.exe", "MZ" },
        { "setup.msi", "MSI" } };
    QTest::newRow("link") << QList<ZipEntry> { { "setup.msi", "/etc/passwd", false, true } };
}

void TestUpdateService::refusesUnsafeArchives()
{
    QFETCH(QList<ZipEntry>, entries);
    Rig rig(m_key->publicKeyBase64());
    rig.build();
    // Properly signed: only the archive's own content is at fault.
    const QByteArray archive = makeZip(entries);
    QVERIFY(!archive.isEmpty());
    rig.serveRelease(archive, m_key->signatureBase64(archive));
    QVERIFY(rig.check());
    QVERIFY(rig.install());
    QVERIFY(rig.installed && !*rig.installed);
    QVERIFY2(rig.installed->error().contains(QStringLiteral("unsafe")), qPrintable(why(*rig.installed)));
    // Error is the last status, no installer is handed off and the program does not exit.
    QCOMPARE(rig.kinds().back(), Kind::Error);
    QCOMPARE(rig.recorder.requests().size(), 0);
    QVERIFY(rig.process.exitCodes.isEmpty());
    // The temporary folder holds the (empty) update folder and nothing else, anywhere below it.
    QCOMPARE(rig.updateFolders().size(), 1);
    QDirIterator files(
        rig.temp.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    // The failure message names the first stray file found, hidden and system files included.
    QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/kavro-escaped.exe")));
    // Taken from an update folder inside temp, the zip-slip entry ../../escaped.exe would resolve
    // to temp/../escaped.exe, which is the path checked here.
    QVERIFY(!QFile::exists(QDir(rig.temp.path()).absoluteFilePath(QStringLiteral("../escaped.exe"))));
}

void TestUpdateService::startsTheFirstInstaller_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<bool>("elevated");
    // Where the installer puts the program; empty: the running program is the installed one.
    QTest::addColumn<QString>("installedProgram");
    const QString installed
        = QStringLiteral("C:/Users/李/AppData/Local/Programs/Kavro提词器/kavro-teleprompter.exe");
    // Rows vary the order and mix of installers in the archive. The expected pick is computed from
    // the unpacked folder, not taken from the row.
    QTest::newRow("exe and msi") << QList<ZipEntry> { { "Kavro_0.0.11_x64_en-US.msi", "MSI" },
        { "kavro-setup.exe", "MZ" } }
                                 << false << QString();
    QTest::newRow("msi and exe, elevated")
        << QList<ZipEntry> { { "b-setup.exe", "MZ" }, { "a.msi", "MSI" } } << true << QString();
    QTest::newRow("msi among other files") << QList<ZipEntry> { { "notes.txt", "n" },
        { "setup.MSI", "upper case is no installer" }, { "setup.msi", "MSI" } }
                                           << false << QString();
    // Only top-level files count, so sub/inner.exe is skipped in favour of outer.msi.
    QTest::newRow("installer in a sub-folder does not count")
        << QList<ZipEntry> { { "sub/inner.exe", "MZ" }, { "outer.msi", "MSI" } } << false << QString();
    // A portable copy updates into the installed folder: the installed program is started afterwards,
    // not the portable one (which would offer the same update again).
    QTest::newRow("from a portable copy") << QList<ZipEntry> { { "kavro.msi", "MSI" } } << false << installed;
}

void TestUpdateService::startsTheFirstInstaller()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(bool, elevated);
    QFETCH(QString, installedProgram);
    Rig rig(m_key->publicKeyBase64());
    // When this is empty, the running executable is the one relaunched after the install.
    rig.options.installedProgramPath = installedProgram;
    rig.build();
    const QByteArray archive = makeZip(entries);
    rig.serveRelease(archive, m_key->signatureBase64(archive), elevated);
    QVERIFY(rig.check());
    QVERIFY(rig.install());

    // Handing off to the installer exits the program with code 0, which is why the install
    // callback is never called.
    QCOMPARE(rig.process.exitCodes, QList<int> { 0 });
    QVERIFY2(!rig.installed.has_value(), "an install that started an installer never completes");
    const QList<InstallerRequest> requests = rig.recorder.requests();
    QCOMPARE(requests.size(), 1);
    const InstallerRequest& request = requests.front();
    // The installer must sit in a kavro-update-* folder directly inside the rig's temp folder.
    const QString folder = QFileInfo(request.installerPath).absolutePath();
    QCOMPARE(QFileInfo(folder).dir().absolutePath(), QDir(rig.temp.path()).absolutePath());
    QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("kavro-update-")));
    QString expected;
    // readdirOrder lists the names in file-system order. The first regular file there ending in
    // .exe or .msi is the one the service must hand over, whatever order the archive had.
    for (const QString& name : readdirOrder(folder)) {
        if (QFileInfo(QDir(folder).filePath(name)).isFile()
            && (name.endsWith(QStringLiteral(".exe")) || name.endsWith(QStringLiteral(".msi")))) {
            expected = name;
            break;
        }
    }
    QCOMPARE(QFileInfo(request.installerPath).fileName(), expected);
    // windowsInstaller is true exactly when the picked installer is an .msi.
    QCOMPARE(request.windowsInstaller, expected.endsWith(QStringLiteral(".msi")));
    QCOMPARE(request.withElevatedTask, elevated);
    QCOMPARE(request.executablePath, rig.options.executablePath);
    QCOMPARE(
        request.relaunchPath, installedProgram.isEmpty() ? rig.options.executablePath : installedProgram);
    QCOMPARE(request.tempFolder, rig.temp.path());
    QCOMPARE(request.installModeArguments, QStringList { QStringLiteral("/passive") });
    // There is no Done status: the hand-off happens right after Downloaded.
    QCOMPARE(rig.kinds(), (QList<Kind> { Kind::Pending, Kind::DownloadProgress, Kind::Downloaded }));
}

void TestUpdateService::installsOnWindowsOnly_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QString>("expected");
    // These rows expect the hand-off of a host other than Windows. An archive with an installer
    // fails with this text, and one without an installer still completes.
    QTest::newRow("exe") << QList<ZipEntry> { { "setup.exe", "MZ" } }
                         << "this update installs on Windows only";
    QTest::newRow("msi") << QList<ZipEntry> { { "setup.msi", "MSI" } }
                         << "this update installs on Windows only";
    QTest::newRow("no installer") << QList<ZipEntry> { { "readme.md", "# hi" } } << "done";
}

void TestUpdateService::installsOnWindowsOnly()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(QString, expected);
    Rig rig(m_key->publicKeyBase64());
    // The platform's own hand-off, as the program builds it on this machine.
    const std::unique_ptr<InstallerHandoff> platform = createInstallerHandoff();
    // The rig uses the real hand-off for this host instead of its own.
    rig.handoff = platform.get();
    rig.build();
    const QByteArray archive = makeZip(entries);
    rig.serveRelease(archive, m_key->signatureBase64(archive));
    QVERIFY(rig.check());
    QVERIFY(rig.install());
    QVERIFY(rig.installed.has_value());
    // In no row does the program end, whether or not an installer was found.
    QVERIFY(rig.process.exitCodes.isEmpty());
    if (expected == QStringLiteral("done")) {
        QVERIFY2(*rig.installed, qPrintable(why(*rig.installed)));
        QCOMPARE(rig.kinds().back(), Kind::Done);
    } else {
        QVERIFY(!*rig.installed);
        QVERIFY2(rig.installed->error().contains(expected), qPrintable(why(*rig.installed)));
        QCOMPARE(rig.kinds().back(), Kind::Error);
    }
}

void TestUpdateService::relaunches_data()
{
    QTest::addColumn<bool>("canStart");
    QTest::newRow("started") << true;
    QTest::newRow("cannot start") << false;
}

void TestUpdateService::relaunches()
{
    QFETCH(bool, canStart);
    Rig rig(m_key->publicKeyBase64());
    // canStart decides whether starting the relaunched program succeeds.
    rig.process.canStart = canStart;
    rig.build();
    std::optional<Result<Unit>> answer;
    rig.service->relaunch(&rig.context, [&answer](Result<Unit> r) { answer = std::move(r); });
    // relaunch starts the program once, inside the call itself.
    QCOMPARE(rig.process.started.size(), 1);
    QCOMPARE(rig.process.started.front().first, QStringLiteral("/opt/kavro/kavro-teleprompter"));
    // The argument containing spaces arrives as a single list item, not split.
    QCOMPARE(rig.process.started.front().second, (QStringList { "--flag", "value with space" }));
    if (canStart) {
        // After a successful start the program exits with code 0, and no answer is ever given.
        QCOMPARE(rig.process.exitCodes, QList<int> { 0 });
        QCoreApplication::processEvents();
        QVERIFY(!answer.has_value());
    } else {
        QVERIFY(rig.process.exitCodes.isEmpty());
        QVERIFY(!answer.has_value()); // never inside the call
        // A failed start is answered later, through the event loop, with an error, and the program
        // keeps running.
        QVERIFY(waitFor([&answer] { return answer.has_value(); }));
        QVERIFY(!*answer);
    }
}
QTEST_GUILESS_MAIN(TestUpdateService)
#include "TestUpdateService.moc"
