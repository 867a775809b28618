// Downloads of the update service against a local HTTP server: pieces of at most 16,384 bytes with and
// without a total, refused statuses and sizes, and the time limits driven in virtual time.
#include "UpdateServiceRig.h"

using namespace kavro;
using namespace kavro::test;

// Every test here shares one minisign key pair, made once per run, and builds its own Rig around
// that key's public half.
class TestUpdateDownload : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reportsDownloadPieces_data();
    void reportsDownloadPieces();
    void failsDownloads_data();
    void failsDownloads();
    void timesOutInVirtualTime_data();
    void timesOutInVirtualTime();

private:
    // Created in initTestCase. Tests sign served archives with it, and each Rig is built with its
    // public key, so the signatures verify.
    std::unique_ptr<MinisignKey> m_key;
};

// Fails the whole run early when no key can be made, because without one no signed archive can be
// served.
void TestUpdateDownload::initTestCase()
{
    m_key = std::make_unique<MinisignKey>();
    QVERIFY2(m_key->valid(), "minisign -G -W failed (is minisign installed?)");
}

void TestUpdateDownload::reportsDownloadPieces_data()
{
    QTest::addColumn<UpdateTestServer::Framing>("framing");
    QTest::newRow("with Content-Length") << UpdateTestServer::Framing::ContentLength;
    QTest::newRow("chunked, no length") << UpdateTestServer::Framing::Chunked;
}

void TestUpdateDownload::reportsDownloadPieces()
{
    QFETCH(UpdateTestServer::Framing, framing);
    Rig rig(m_key->publicKeyBase64());
    rig.build();
    // 100,000 random bytes hardly compress, so the ZIP stays large enough to need several pieces;
    // the next check guards that.
    const QByteArray archive = makeZip({ { "payload.bin", randomBytes(100'000) } });
    QVERIFY(archive.size() > 90'000);
    rig.serveRelease(archive, m_key->signatureBase64(archive));
    rig.server.setRoute(kArchivePath, { 200, archive, "application/zip", framing, 30'000 });
    // As in every test in this file, install follows a successful check, which finds the release
    // that serveRelease set up.
    QVERIFY(rig.check());
    QVERIFY(rig.install());
    QVERIFY(rig.installed && *rig.installed);

    // The piece lengths must add up to the archive size, so no byte is reported twice or lost.
    qint64 sum = 0;
    int pieces = 0;
    for (const UpdateStatus& status : rig.statuses) {
        if (status.kind != Kind::DownloadProgress)
            continue;
        ++pieces;
        QVERIFY(status.chunkLength > 0);
        QVERIFY2(status.chunkLength <= 16'384, qPrintable(QString::number(status.chunkLength)));
        sum += status.chunkLength;
        // With Content-Length, every progress status carries the full total; with chunked framing,
        // none carries a total.
        if (framing == UpdateTestServer::Framing::ContentLength)
            QCOMPARE(status.contentLength, std::optional<qint64>(archive.size()));
        else
            QVERIFY(!status.contentLength.has_value());
    }
    QCOMPARE(sum, qint64(archive.size()));
    // A lower bound from the 16,384-byte cap: an archive of, say, 100,200 bytes gives 100,200 /
    // 16,384 = 6, so at least 6 pieces.
    QVERIFY(pieces >= int(archive.size() / 16'384));
    const auto downloads = rig.server.requestsFor(kArchivePath);
    // Exactly one request, so a finished download is never fetched a second time.
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.front().header("Accept"), std::optional<QByteArray>("application/octet-stream"));
    QVERIFY(
        downloads.front().header("User-Agent").value_or(QByteArray()).startsWith("kavro-update-service/"));
}

void TestUpdateDownload::failsDownloads_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<UpdateTestServer::Framing>("framing");
    // The value 1 is a flag that makes failsDownloads announce a 600 MiB length over a short body
    // that then stalls.
    QTest::addColumn<qint64>("announced"); // -1: the body's own length
    QTest::addColumn<QString>("error");
    QTest::newRow("404") << 404 << UpdateTestServer::Framing::ContentLength << qint64(-1)
                         << "HTTP status 404";
    QTest::newRow("503") << 503 << UpdateTestServer::Framing::ContentLength << qint64(-1)
                         << "HTTP status 503";
    QTest::newRow("Content-Length above the cap")
        << 200 << UpdateTestServer::Framing::ContentLength << qint64(1) << "too large";
    // No length is known up front here, so the body can only be refused once more than the
    // 65,536-byte cap has been read.
    QTest::newRow("chunked body above the cap")
        << 200 << UpdateTestServer::Framing::Chunked << qint64(-1) << "too large";
}

void TestUpdateDownload::failsDownloads()
{
    QFETCH(int, status);
    QFETCH(UpdateTestServer::Framing, framing);
    QFETCH(qint64, announced);
    QFETCH(QString, error);
    Rig rig(m_key->publicKeyBase64());
    // 65,536 bytes, well below the archive, which the other test checks is above 90,000 bytes.
    rig.options.downloadLimits.maxBytes = 64 * 1024;
    rig.build();
    const QByteArray archive = makeZip({ { "payload.bin", randomBytes(100'000) } });
    rig.serveRelease(archive, m_key->signatureBase64(archive));
    UpdateTestServer::Route route { status, archive, "application/zip", framing, 10'000 };
    if (announced == 1) {
        // A small body, but a length far above the cap: refused before any of it is read.
        route.body = archive.left(1000);
        // 600 << 20 = 629,145,600 bytes. With HeadersThenStall no body bytes follow, so the
        // failure can only come from the announced length.
        route.announcedLength = qint64(600) << 20;
        route.framing = UpdateTestServer::Framing::HeadersThenStall;
    }
    rig.server.setRoute(kArchivePath, route);
    QVERIFY(rig.check());
    QVERIFY(rig.install());
    // installed is set but holds a failure, whose text must name the row's reason.
    QVERIFY(rig.installed && !*rig.installed);
    QVERIFY2(rig.installed->error().contains(error), qPrintable(why(*rig.installed)));
    QCOMPARE(rig.kinds().front(), Kind::Pending);
    QCOMPARE(rig.kinds().back(), Kind::Error);
    QVERIFY(!rig.kinds().contains(Kind::Downloaded));
    // A chunked body may report pieces before it crosses the cap, so missing progress is only
    // required for the header and status refusals.
    if (announced == 1 || status != 200)
        QVERIFY(!rig.kinds().contains(Kind::DownloadProgress));
    // A failed download leaves no update folder behind and records no requests.
    QCOMPARE(rig.updateFolders(), QStringList());
    QCOMPARE(rig.recorder.requests().size(), 0);
}

void TestUpdateDownload::timesOutInVirtualTime_data()
{
    QTest::addColumn<bool>("duringCheck");
    QTest::addColumn<UpdateTestServer::Framing>("framing");
    // The virtual milliseconds after which the row must fail: 15,000 when no answer comes and
    // 20,000 for a stall, matching the limits set in timesOutInVirtualTime.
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

void TestUpdateDownload::timesOutInVirtualTime()
{
    QFETCH(bool, duringCheck);
    QFETCH(UpdateTestServer::Framing, framing);
    QFETCH(qint64, limit);
    QFETCH(QString, error);
    Rig rig(m_key->publicKeyBase64());
    // The first two values equal the rows' limits, so each row can test its own limit to the
    // millisecond.
    rig.options.manifestLimits = { 15'000, 20'000, 1 << 20 };
    rig.options.downloadLimits = { 15'000, 20'000, 1 << 24 };
    rig.build();
    const QByteArray archive = makeZip({ { "payload.bin", randomBytes(50'000) } });
    rig.serveRelease(archive, m_key->signatureBase64(archive));
    std::function<bool()> failed;
    if (duringCheck) {
        // The manifest route uses the row's framing, and check is started without waiting, so the
        // test can move the clock while the check is still pending.
        rig.server.setRoute(kManifestPath,
            { 200, R"({"version":"0.0.11","url":"https://r.example/t.zip","signature":"x"})",
                "application/json", framing, 10 });
        rig.service->check(
            &rig.context, [&rig](Result<UpdateService::CheckResult> r) { rig.checked = std::move(r); });
        failed = [&rig] { return rig.checked.has_value(); };
    } else {
        QVERIFY(rig.check());
        // The check has already succeeded normally; only the archive route then misbehaves, and
        // startInstall returns while the download is running.
        rig.server.setRoute(kArchivePath, { 200, archive, "application/zip", framing, 1000 });
        rig.startInstall();
        failed = [&rig] { return rig.installed.has_value(); };
    }
    const QByteArray path = duringCheck ? kManifestPath : kArchivePath;
    // Virtual time is moved only once the request has reached the server, so the client's time
    // limit is already running.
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
    // For example, with a limit of 15,000: at 14,999 nothing has failed, and the final millisecond
    // brings the failure.
    rig.clock.advance(limit - 1);
    QVERIFY(!waitFor(failed, 50));
    rig.clock.advance(1);
    QVERIFY(waitFor(failed));
    // The error is read from whichever result this row was waiting for.
    const QString text = duringCheck ? (rig.checked->ok() ? QString() : rig.checked->error())
                                     : (rig.installed->ok() ? QString() : rig.installed->error());
    QVERIFY2(text.contains(error), qPrintable(text));
    QCOMPARE(rig.kinds().back(), Kind::Error);
}
QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "TestUpdateDownload.moc"
