// The update service against a local HTTP server: the manifest rules (versions, platforms, dates,
// statuses), the kept update, the download in pieces with its limits (in virtual time), the signature
// check before anything is unpacked, the installer choice and the hand-off, relaunch.
#include "UpdateTestServer.h"
#include "UpdateTestSupport.h"
#include "host/UpdateService.h"
#include "host/platform/InstallerHandoff.h"
#include "support/VirtualClock.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QtTest>
#include <dirent.h>

using namespace kavro;
using namespace kavro::test;

Q_DECLARE_METATYPE(QList<kavro::test::ZipEntry>)
Q_DECLARE_METATYPE(kavro::test::UpdateTestServer::Framing)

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
    void reportsDownloadPieces_data();
    void reportsDownloadPieces();
    void failsDownloads_data();
    void failsDownloads();
    void timesOutInVirtualTime_data();
    void timesOutInVirtualTime();
    void installsOnWindowsOnly_data();
    void installsOnWindowsOnly();
    void relaunches_data();
    void relaunches();

private:
    std::unique_ptr<MinisignKey> m_key;
    std::unique_ptr<MinisignKey> m_otherKey;
};

namespace {

const QByteArray kManifestPath = "/teleprompter/latest.json";
const QByteArray kArchivePath = "/teleprompter/kavro_0.0.11_x64.zip";

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// The folder's regular files in the order the file system lists them (readdir), for comparing with
// the service's choice without going through its code.
QStringList readdirOrder(const QString& folder)
{
    QStringList names;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QStringLiteral(".") && name != QStringLiteral(".."))
            names << name;
    }
    closedir(dir);
    return names;
}

struct Rig {
    UpdateTestServer server;
    VirtualClock clock;
    RecordingHandoff recorder;
    InstallerHandoff* handoff = &recorder;
    RecordingProcess process;
    QTemporaryDir temp;
    QObject context;
    UpdateServiceOptions options;
    std::unique_ptr<UpdateService> service;
    QList<UpdateStatus> statuses;

    std::optional<Result<UpdateService::CheckResult>> checked;
    std::optional<Result<Unit>> installed;

    Rig(const QString& publicKey)
    {
        options.manifestUrl = server.url(QString::fromLatin1(kManifestPath));
        options.publicKey = publicKey;
        options.currentVersion = QStringLiteral("0.0.10");
        options.executablePath = QStringLiteral("/opt/kavro/kavro-teleprompter");
        options.arguments = { QStringLiteral("--flag"), QStringLiteral("value with space") };
        options.temporaryFolder = temp.path();
    }

    UpdateService& build()
    {
        service = std::make_unique<UpdateService>(options, clock, *handoff, process);
        QObject::connect(service.get(), &UpdateService::statusChanged, &context,
            [this](const UpdateStatus& status) { statuses << status; });
        return *service;
    }

    void serveManifest(const QByteArray& body, int status = 200)
    {
        server.setRoute(kManifestPath, { status, body });
    }
    void serveRelease(const QByteArray& archive, const QString& signature, bool elevated = false,
        const QByteArray& path = kArchivePath)
    {
        QByteArray manifest
            = R"({"version":"0.0.11","notes":"new","pub_date":"2026-12-01T08:00:00Z","platforms":{"windows-x86_64":{"url":")"
            + server.url(QString::fromLatin1(path)).toUtf8() + R"(","signature":")" + signature.toLatin1()
            + R"(")" + (elevated ? R"(,"with_elevated_task":true)" : "") + "}}}";
        serveManifest(manifest);
        server.setRoute(path, { 200, archive, "application/zip" });
    }

    Result<UpdateService::CheckResult> check()
    {
        checked.reset();
        service->check(&context, [this](Result<UpdateService::CheckResult> r) { checked = std::move(r); });
        if (!waitFor([this] { return checked.has_value(); }))
            return Result<UpdateService::CheckResult>::failure(QStringLiteral("test: no answer"));
        return *checked;
    }

    void startInstall()
    {
        installed.reset();
        service->install(&context, [this](Result<Unit> r) { installed = std::move(r); });
    }
    // Until the install completed or the process was asked to end.
    bool install()
    {
        startInstall();
        return waitFor([this] { return installed.has_value() || !process.exitCodes.isEmpty(); });
    }

    QList<UpdateStatus::Kind> kinds() const
    {
        QList<UpdateStatus::Kind> result;
        for (const UpdateStatus& status : statuses) {
            if (result.isEmpty() || result.back() != status.kind
                || status.kind != UpdateStatus::Kind::DownloadProgress)
                result << status.kind;
        }
        return result;
    }
    QStringList updateFolders() const
    {
        return QDir(temp.path()).entryList({ QStringLiteral("kavro-update-*") }, QDir::Dirs);
    }
};

using Kind = UpdateStatus::Kind;

} // namespace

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
    const QByteArray win = R"("windows-x86_64":{"url":"https://r.example/k.zip","signature":"c2ln"})";
    const QByteArray mac = R"("darwin-aarch64":{"url":"https://r.example/m.zip","signature":"c2ln"})";
    const auto manifest = [](const char* version, const QByteArray& platforms) {
        return QByteArray(R"({"version":")") + version + R"(","platforms":{)" + platforms + "}}";
    };
    QTest::newRow("same version") << 200 << manifest("0.0.10", win) << "up to date";
    QTest::newRow("older version") << 200 << manifest("0.0.9", win) << "up to date";
    QTest::newRow("newer") << 200 << manifest("0.0.11", win) << "update 0.0.11";
    QTest::newRow("newer with v") << 200 << manifest("v0.0.11", win) << "update 0.0.11";
    QTest::newRow("newer with vv") << 200 << manifest("vv0.0.11", win) << "update 0.0.11";
    QTest::newRow("beta of the next") << 200 << manifest("0.0.11-beta.1", win) << "update 0.0.11-beta.1";
    QTest::newRow("beta of the current") << 200 << manifest("0.0.10-beta.1", win) << "up to date";
    QTest::newRow("build metadata of the current") << 200 << manifest("0.0.10+2", win) << "update 0.0.10+2";
    QTest::newRow("missing platform, newer") << 200 << manifest("0.0.11", mac) << "error: windows-x86_64";
    QTest::newRow("missing platform, same") << 200 << manifest("0.0.10", mac) << "error: windows-x86_64";
    QTest::newRow("missing platform, older, empty platforms")
        << 200 << manifest("0.0.1", "") << "error: windows-x86_64";
    QTest::newRow("top level url and signature")
        << 200 << QByteArray(R"({"version":"0.0.11","url":"https://r.example/t.zip","signature":"c2ln"})")
        << "update 0.0.11";
    QTest::newRow("neither platforms nor url")
        << 200 << QByteArray(R"({"version":"0.0.11","signature":"c2ln"})") << "error: no url";
    QTest::newRow("date without time")
        << 200
        << QByteArray(
               R"({"version":"0.0.11","pub_date":"2026-12-01","url":"https://r.example/t.zip","signature":"x"})")
        << "error: pub_date";
    QTest::newRow("invalid url") << 200
                                 << QByteArray(R"({"version":"0.0.11","url":"not a url","signature":"x"})")
                                 << "error: not a valid absolute URL";
    QTest::newRow("not json") << 200 << QByteArray("<html></html>") << "error: not JSON";
    QTest::newRow("404") << 404 << QByteArray("missing") << "error: HTTP status 404";
    QTest::newRow("500") << 500 << manifest("0.0.11", win) << "error: HTTP status 500";
    QTest::newRow("204") << 204 << QByteArray() << "up to date";
    QTest::newRow("204 with a newer body ignored") << 204 << manifest("0.0.11", win) << "up to date";
}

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
        QVERIFY2(result.error().contains(expected.mid(7)), qPrintable(why(result)));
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
        QCOMPARE(rig.statuses.size(), 0);
        QVERIFY(rig.service->hasKeptUpdate());
    }
    QCOMPARE(rig.server.requests().size(), 1);
}

void TestUpdateService::checkRequest()
{
    Rig rig(m_key->publicKeyBase64());
    rig.options.manifestUrl
        = rig.server.url(QStringLiteral("/teleprompter/{{target}}-{{arch}}/{{current_version}}/latest.json"));
    rig.server.setRoute("/teleprompter/windows-x86_64/0.0.10/latest.json", { 204, {} });
    rig.build();
    QVERIFY(rig.check());
    QCOMPARE(rig.server.requests().size(), 1);
    const auto& request = rig.server.requests().front();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, QByteArray("/teleprompter/windows-x86_64/0.0.10/latest.json"));
    QCOMPARE(request.header("Accept"), std::optional<QByteArray>("application/json"));
    // The service adds no header of its own beyond Accept (Qt's own default User-Agent is not ours).
    QVERIFY(!request.header("User-Agent").value_or(QByteArray()).startsWith("kavro"));
}

void TestUpdateService::reportsUpdateInfo()
{
    Rig rig(m_key->publicKeyBase64());
    rig.build();
    rig.serveManifest(
        R"({"version":"v1.2.0","notes":"修复了若干问题","pub_date":"2026-12-01T08:00:00+08:00","url":"https://r.example/t.zip","signature":"x"})");
    auto result = rig.check();
    QVERIFY2(result && result.value(), qPrintable(result ? QString() : result.error()));
    QCOMPARE(result.value()->version, QStringLiteral("1.2.0"));
    QCOMPARE(result.value()->body, QStringLiteral("修复了若干问题"));
    QCOMPARE(result.value()->date, std::optional<QString>(QStringLiteral("2026-12-01T08:00:00+08:00")));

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
    QVERIFY(rig.statuses.isEmpty());

    const QByteArray first = makeZip({ { "first.txt", "1" } });
    const QByteArray second = makeZip({ { "second.txt", "2" } });
    rig.serveRelease(first, m_key->signatureBase64(first), false, "/teleprompter/first.zip");
    QVERIFY(rig.check());
    rig.serveRelease(second, m_key->signatureBase64(second), false, "/teleprompter/second.zip");
    QVERIFY(rig.check());
    // A failed check leaves the kept update as it was.
    rig.serveManifest("broken", 200);
    QVERIFY(!rig.check());
    QVERIFY(rig.service->hasKeptUpdate());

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
        QObject visit;
        rig.service->check(&visit, [&called](Result<UpdateService::CheckResult>) { called = true; });
    }
    // The check itself still runs to its end and keeps the update; only the answer is dropped.
    QVERIFY(waitFor([&rig] { return rig.service->hasKeptUpdate(); }));
    QCoreApplication::processEvents();
    QVERIFY(!called);
}

void TestUpdateService::verifiesBeforeUnpacking_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("expected"); // "done" or part of the error
    QTest::newRow("hashed signature") << "hashed"
                                      << "done";
    QTest::newRow("legacy signature") << "legacy"
                                      << "done";
    QTest::newRow("another key") << "other key"
                                 << "another key";
    QTest::newRow("one bit flipped") << "flipped"
                                     << "does not match the file";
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
    const QByteArray archive = makeZip({ { "readme.txt", "no installer here" } });
    QVERIFY(!archive.isEmpty());
    QByteArray served = archive;
    QByteArray signature = m_key->sign(archive, variant == QStringLiteral("legacy"));
    if (variant == QStringLiteral("other key"))
        signature = m_otherKey->sign(archive);
    if (variant == QStringLiteral("flipped"))
        served[served.size() / 2] = char(served[served.size() / 2] ^ 0x01);
    if (variant == QStringLiteral("comment")) {
        QList<QByteArray> lines = signature.split('\n');
        lines[2] = "trusted comment: edited";
        signature = lines.join('\n');
    }
    QString signatureText = QString::fromLatin1(signature.toBase64());
    if (variant == QStringLiteral("garbage"))
        signatureText = QStringLiteral("not*base64");
    rig.serveRelease(served, signatureText);
    QVERIFY(rig.check());
    QVERIFY(rig.install());
    QVERIFY(rig.installed.has_value());
    if (expected == QStringLiteral("done")) {
        QVERIFY2(*rig.installed, qPrintable(why(*rig.installed)));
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
        QCOMPARE(rig.kinds(),
            (QList<Kind> { Kind::Pending, Kind::DownloadProgress, Kind::Downloaded, Kind::Error }));
        QCOMPARE(rig.statuses.back().error, rig.installed->error());
        // Rejected before anything was unpacked or started.
        QCOMPARE(rig.updateFolders(), QStringList());
    }
    QCOMPARE(rig.recorder.requests().size(), 0);
    QVERIFY(rig.process.exitCodes.isEmpty());
}

void TestUpdateService::refusesUnsafeArchives_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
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
    QCOMPARE(rig.kinds().back(), Kind::Error);
    QCOMPARE(rig.recorder.requests().size(), 0);
    QVERIFY(rig.process.exitCodes.isEmpty());
    // The temporary folder holds the (empty) update folder and nothing else, anywhere below it.
    QCOMPARE(rig.updateFolders().size(), 1);
    QDirIterator files(
        rig.temp.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/kavro-escaped.exe")));
    QVERIFY(!QFile::exists(QDir(rig.temp.path()).absoluteFilePath(QStringLiteral("../escaped.exe"))));
}

void TestUpdateService::startsTheFirstInstaller_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<bool>("elevated");
    QTest::newRow("exe and msi") << QList<ZipEntry> { { "Kavro_0.0.11_x64_en-US.msi", "MSI" },
        { "kavro-setup.exe", "MZ" } }
                                 << false;
    QTest::newRow("msi and exe, elevated")
        << QList<ZipEntry> { { "b-setup.exe", "MZ" }, { "a.msi", "MSI" } } << true;
    QTest::newRow("msi among other files") << QList<ZipEntry> { { "notes.txt", "n" },
        { "setup.MSI", "upper case is no installer" }, { "setup.msi", "MSI" } }
                                           << false;
    QTest::newRow("installer in a sub-folder does not count")
        << QList<ZipEntry> { { "sub/inner.exe", "MZ" }, { "outer.msi", "MSI" } } << false;
}

void TestUpdateService::startsTheFirstInstaller()
{
    QFETCH(QList<ZipEntry>, entries);
    QFETCH(bool, elevated);
    Rig rig(m_key->publicKeyBase64());
    rig.build();
    const QByteArray archive = makeZip(entries);
    rig.serveRelease(archive, m_key->signatureBase64(archive), elevated);
    QVERIFY(rig.check());
    QVERIFY(rig.install());

    QCOMPARE(rig.process.exitCodes, QList<int> { 0 });
    QVERIFY2(!rig.installed.has_value(), "an install that started an installer never completes");
    const QList<InstallerRequest> requests = rig.recorder.requests();
    QCOMPARE(requests.size(), 1);
    const InstallerRequest& request = requests.front();
    const QString folder = QFileInfo(request.installerPath).absolutePath();
    QCOMPARE(QFileInfo(folder).dir().absolutePath(), QDir(rig.temp.path()).absolutePath());
    QVERIFY(QFileInfo(folder).fileName().startsWith(QStringLiteral("kavro-update-")));
    QString expected;
    for (const QString& name : readdirOrder(folder)) {
        if (QFileInfo(QDir(folder).filePath(name)).isFile()
            && (name.endsWith(QStringLiteral(".exe")) || name.endsWith(QStringLiteral(".msi")))) {
            expected = name;
            break;
        }
    }
    QCOMPARE(QFileInfo(request.installerPath).fileName(), expected);
    QCOMPARE(request.windowsInstaller, expected.endsWith(QStringLiteral(".msi")));
    QCOMPARE(request.withElevatedTask, elevated);
    QCOMPARE(request.executablePath, rig.options.executablePath);
    QCOMPARE(request.tempFolder, rig.temp.path());
    QCOMPARE(request.installModeArguments, QStringList { QStringLiteral("/passive") });
    QCOMPARE(rig.kinds(), (QList<Kind> { Kind::Pending, Kind::DownloadProgress, Kind::Downloaded }));
}

void TestUpdateService::reportsDownloadPieces_data()
{
    QTest::addColumn<UpdateTestServer::Framing>("framing");
    QTest::newRow("with Content-Length") << UpdateTestServer::Framing::ContentLength;
    QTest::newRow("chunked, no length") << UpdateTestServer::Framing::Chunked;
}

void TestUpdateService::reportsDownloadPieces()
{
    QFETCH(UpdateTestServer::Framing, framing);
    Rig rig(m_key->publicKeyBase64());
    rig.build();
    const QByteArray archive = makeZip({ { "payload.bin", randomBytes(100'000) } });
    QVERIFY(archive.size() > 90'000);
    rig.serveRelease(archive, m_key->signatureBase64(archive));
    rig.server.setRoute(kArchivePath, { 200, archive, "application/zip", framing, 30'000 });
    QVERIFY(rig.check());
    QVERIFY(rig.install());
    QVERIFY(rig.installed && *rig.installed);

    qint64 sum = 0;
    int pieces = 0;
    for (const UpdateStatus& status : rig.statuses) {
        if (status.kind != Kind::DownloadProgress)
            continue;
        ++pieces;
        QVERIFY(status.chunkLength > 0);
        QVERIFY2(status.chunkLength <= 16'384, qPrintable(QString::number(status.chunkLength)));
        sum += status.chunkLength;
        if (framing == UpdateTestServer::Framing::ContentLength)
            QCOMPARE(status.contentLength, std::optional<qint64>(archive.size()));
        else
            QVERIFY(!status.contentLength.has_value());
    }
    QCOMPARE(sum, qint64(archive.size()));
    QVERIFY(pieces >= int(archive.size() / 16'384));
    const auto downloads = rig.server.requestsFor(kArchivePath);
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.front().header("Accept"), std::optional<QByteArray>("application/octet-stream"));
    QVERIFY(
        downloads.front().header("User-Agent").value_or(QByteArray()).startsWith("kavro-update-service/"));
}

void TestUpdateService::failsDownloads_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<UpdateTestServer::Framing>("framing");
    QTest::addColumn<qint64>("announced"); // -1: the body's own length
    QTest::addColumn<QString>("error");
    QTest::newRow("404") << 404 << UpdateTestServer::Framing::ContentLength << qint64(-1)
                         << "HTTP status 404";
    QTest::newRow("503") << 503 << UpdateTestServer::Framing::ContentLength << qint64(-1)
                         << "HTTP status 503";
    QTest::newRow("Content-Length above the cap")
        << 200 << UpdateTestServer::Framing::ContentLength << qint64(1) << "too large";
    QTest::newRow("chunked body above the cap")
        << 200 << UpdateTestServer::Framing::Chunked << qint64(-1) << "too large";
}

void TestUpdateService::failsDownloads()
{
    QFETCH(int, status);
    QFETCH(UpdateTestServer::Framing, framing);
    QFETCH(qint64, announced);
    QFETCH(QString, error);
    Rig rig(m_key->publicKeyBase64());
    rig.options.downloadLimits.maxBytes = 64 * 1024;
    rig.build();
    const QByteArray archive = makeZip({ { "payload.bin", randomBytes(100'000) } });
    rig.serveRelease(archive, m_key->signatureBase64(archive));
    UpdateTestServer::Route route { status, archive, "application/zip", framing, 10'000 };
    if (announced == 1) {
        // A small body, but a length far above the cap: refused before any of it is read.
        route.body = archive.left(1000);
        route.announcedLength = qint64(600) << 20;
        route.framing = UpdateTestServer::Framing::HeadersThenStall;
    }
    rig.server.setRoute(kArchivePath, route);
    QVERIFY(rig.check());
    QVERIFY(rig.install());
    QVERIFY(rig.installed && !*rig.installed);
    QVERIFY2(rig.installed->error().contains(error), qPrintable(why(*rig.installed)));
    QCOMPARE(rig.kinds().front(), Kind::Pending);
    QCOMPARE(rig.kinds().back(), Kind::Error);
    QVERIFY(!rig.kinds().contains(Kind::Downloaded));
    if (announced == 1 || status != 200)
        QVERIFY(!rig.kinds().contains(Kind::DownloadProgress));
    QCOMPARE(rig.updateFolders(), QStringList());
    QCOMPARE(rig.recorder.requests().size(), 0);
}

void TestUpdateService::timesOutInVirtualTime_data()
{
    QTest::addColumn<bool>("duringCheck");
    QTest::addColumn<UpdateTestServer::Framing>("framing");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("error");
    QTest::newRow("manifest never answered")
        << true << UpdateTestServer::Framing::NoAnswer << qint64(15'000) << "no answer";
    QTest::newRow("manifest stalls") << true << UpdateTestServer::Framing::HeadersThenStall << qint64(20'000)
                                     << "stalled";
    QTest::newRow("download never answered")
        << false << UpdateTestServer::Framing::NoAnswer << qint64(15'000) << "no answer";
    QTest::newRow("download stalls") << false << UpdateTestServer::Framing::HeadersThenStall << qint64(20'000)
                                     << "stalled";
}

void TestUpdateService::timesOutInVirtualTime()
{
    QFETCH(bool, duringCheck);
    QFETCH(UpdateTestServer::Framing, framing);
    QFETCH(qint64, limit);
    QFETCH(QString, error);
    Rig rig(m_key->publicKeyBase64());
    rig.options.manifestLimits = { 15'000, 20'000, 1 << 20 };
    rig.options.downloadLimits = { 15'000, 20'000, 1 << 24 };
    rig.build();
    const QByteArray archive = makeZip({ { "payload.bin", randomBytes(50'000) } });
    rig.serveRelease(archive, m_key->signatureBase64(archive));
    std::function<bool()> failed;
    if (duringCheck) {
        rig.server.setRoute(kManifestPath,
            { 200, R"({"version":"0.0.11","url":"https://r.example/t.zip","signature":"x"})",
                "application/json", framing, 10 });
        rig.service->check(
            &rig.context, [&rig](Result<UpdateService::CheckResult> r) { rig.checked = std::move(r); });
        failed = [&rig] { return rig.checked.has_value(); };
    } else {
        QVERIFY(rig.check());
        rig.server.setRoute(kArchivePath, { 200, archive, "application/zip", framing, 1000 });
        rig.startInstall();
        failed = [&rig] { return rig.installed.has_value(); };
    }
    const QByteArray path = duringCheck ? kManifestPath : kArchivePath;
    QVERIFY(waitFor([&] { return !rig.server.requestsFor(path).isEmpty(); }));
    if (framing == UpdateTestServer::Framing::HeadersThenStall) {
        // The answer began: from here on only the stall limit counts.
        if (duringCheck)
            QVERIFY(waitFor([&] { return failed(); }, 300) == false);
        else
            QVERIFY(waitFor([&] { return rig.kinds().contains(Kind::DownloadProgress); }));
    }
    // Real time passing changes nothing; virtual time decides, to the millisecond.
    QVERIFY(!waitFor(failed, 200));
    rig.clock.advance(limit - 1);
    QVERIFY(!waitFor(failed, 50));
    rig.clock.advance(1);
    QVERIFY(waitFor(failed));
    const QString text = duringCheck ? (rig.checked->ok() ? QString() : rig.checked->error())
                                     : (rig.installed->ok() ? QString() : rig.installed->error());
    QVERIFY2(text.contains(error), qPrintable(text));
    QCOMPARE(rig.kinds().back(), Kind::Error);
}

void TestUpdateService::installsOnWindowsOnly_data()
{
    QTest::addColumn<QList<ZipEntry>>("entries");
    QTest::addColumn<QString>("expected");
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
    rig.handoff = platform.get();
    rig.build();
    const QByteArray archive = makeZip(entries);
    rig.serveRelease(archive, m_key->signatureBase64(archive));
    QVERIFY(rig.check());
    QVERIFY(rig.install());
    QVERIFY(rig.installed.has_value());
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
    rig.process.canStart = canStart;
    rig.build();
    std::optional<Result<Unit>> answer;
    rig.service->relaunch(&rig.context, [&answer](Result<Unit> r) { answer = std::move(r); });
    QCOMPARE(rig.process.started.size(), 1);
    QCOMPARE(rig.process.started.front().first, QStringLiteral("/opt/kavro/kavro-teleprompter"));
    QCOMPARE(rig.process.started.front().second, (QStringList { "--flag", "value with space" }));
    if (canStart) {
        QCOMPARE(rig.process.exitCodes, QList<int> { 0 });
        QCoreApplication::processEvents();
        QVERIFY(!answer.has_value());
    } else {
        QVERIFY(rig.process.exitCodes.isEmpty());
        QVERIFY(!answer.has_value()); // never inside the call
        QVERIFY(waitFor([&answer] { return answer.has_value(); }));
        QVERIFY(!*answer);
    }
}

QTEST_GUILESS_MAIN(TestUpdateService)
#include "TestUpdateService.moc"
