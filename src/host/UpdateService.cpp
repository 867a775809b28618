/*
 * Runs the update check, the download and the hand-off to an installer. check() fetches the
 * manifest with an UpdateTransfer, and judgeManifest() stores a strictly newer release in m_kept.
 * install() takes m_kept, so a successful check must come first. It downloads the archive and
 * passes it to handOver() on the single worker thread, which verifies, extracts and starts the
 * installer; the outcome is queued back to this object's thread. Each request puts its outcome in
 * a shared Result, and a CallRelay passes that Result to the caller's callback when fire() is
 * called.
 */
#include "host/UpdateService.h"

#include "host/CallRelay.h"
#include "host/MinisignVerifier.h"
#include "host/ProcessControl.h"
#include "host/platform/InstallerHandoff.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

namespace kavro {

namespace {

bool isSuccess(int status)
{
    // Both ends are included: 200 and 299 are successes, 300 is not.
    return status >= 200 && status <= 299;
}

} // namespace

UpdateService::UpdateService(UpdateServiceOptions options, Clock& clock, InstallerHandoff& handoff,
    ProcessControl& process, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_clock(clock)
    , m_handoff(handoff)
    , m_process(process)
    , m_network(new QNetworkAccessManager(this))
    , m_currentVersion(SemanticVersion::parse(m_options.currentVersion))
{
    // Registration lets UpdateStatus travel in statusChanged across queued connections.
    qRegisterMetaType<kavro::UpdateStatus>();
    // One thread means that if install() runs again while a hand-off is still running, the new
    // hand-off waits in the queue instead of running beside it.
    m_worker.setMaxThreadCount(1);
    // An empty folder falls back to the system's temporary path, so handOver() always has a base
    // for its extraction folder.
    if (m_options.temporaryFolder.isEmpty())
        m_options.temporaryFolder = QDir::tempPath();
}

UpdateService::~UpdateService()
{
    // The worker's task captures `this` and posts back to it, so the object must not go away while
    // a hand-off is still running.
    m_worker.waitForDone();
}

QString UpdateService::manifestAddress() const
{
    // Example: "updates/{{target}}-{{arch}}.json" with the default options becomes
    // "updates/windows-x86_64.json".
    QString address = m_options.manifestUrl;
    address.replace(QStringLiteral("{{current_version}}"), m_options.currentVersion);
    address.replace(QStringLiteral("{{target}}"), m_options.target);
    address.replace(QStringLiteral("{{arch}}"), m_options.arch);
    return address;
}

void UpdateService::sendStatus(UpdateStatus status)
{
    emit statusChanged(status);
}

void UpdateService::check(QObject* context, Callback<CheckResult> done)
{
    // The answer starts as a failure with empty text. The relay's callback reads *answer, so every
    // path sets it before relay->fire().
    auto answer = std::make_shared<Result<CheckResult>>(Result<CheckResult>::failure(QString()));
    CallRelay* relay = CallRelay::create(this, context, [done, answer] { done(*answer); });
    // StrictMode rejects malformed addresses. A bad address or one that is not http(s) fails
    // without a request, and the error is both sent as a notice and given as the answer.
    const QUrl url(manifestAddress(), QUrl::StrictMode);
    if (!url.isValid()
        || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http"))) {
        *answer = Result<CheckResult>::failure(
            QStringLiteral("the manifest could not be fetched: \"%1\" is not an http(s) address")
                .arg(url.toString()));
        sendStatus({ UpdateStatus::Kind::Error, 0, std::nullopt, answer->error() });
        relay->fire();
        return;
    }
    // There is no piece handler, and the empty user agent means no User-Agent header is set. The
    // default manifestLimits cap the body at 1 MiB. The transfer is parented to this object and
    // deletes itself once finished.
    new UpdateTransfer(
        *m_network, m_clock, url, "application/json", {}, m_options.manifestLimits, {},
        [this, answer, relay](Result<TransferAnswer> fetched) {
            *answer = fetched
                ? judgeManifest(fetched.value())
                : Result<CheckResult>::failure(
                    QStringLiteral("the manifest could not be fetched: %1").arg(fetched.error()));
            // A newer version sends no notice; the caller learns of it only from the UpdateInfo in
            // the answer.
            if (!answer->ok())
                sendStatus({ UpdateStatus::Kind::Error, 0, std::nullopt, answer->error() });
            else if (!answer->value())
                sendStatus({ UpdateStatus::Kind::UpToDate, 0, std::nullopt, {} });
            relay->fire();
        },
        this);
}

Result<UpdateService::CheckResult> UpdateService::judgeManifest(const TransferAnswer& answer)
{
    using R = Result<CheckResult>;
    // 204 counts as up to date before the body is parsed, so an empty 204 body is never an error.
    if (answer.status == 204)
        return R::success(std::nullopt);
    if (!isSuccess(answer.status))
        return R::failure(
            QStringLiteral("the manifest could not be fetched: HTTP status %1").arg(answer.status));
    const auto manifest = UpdateManifest::parse(answer.body);
    if (!manifest)
        return R::failure(QStringLiteral("the manifest could not be read: %1").arg(manifest.error()));
    // The platform entry is looked up before the versions are compared, so a manifest lacking this
    // platform is an error even when it is not newer.
    const auto target = manifest.value().target(m_options.platformKey());
    if (!target)
        return R::failure(target.error());
    // An unparsable currentVersion makes every check answer "up to date". Example: current 0.0.10
    // and manifest 0.0.10 gives nullopt; manifest 0.0.11 passes on.
    if (!m_currentVersion || !(manifest.value().version > *m_currentVersion))
        return R::success(std::nullopt);
    // The previous kept update is replaced only here, on a strictly newer version; every other
    // outcome leaves it as it was.
    m_kept = KeptUpdate { manifest.value().version, target.value() };
    return R::success(
        UpdateInfo { manifest.value().version.toString(), manifest.value().pubDate, manifest.value().notes });
}

void UpdateService::install(QObject* context, Callback<Unit> done)
{
    auto answer = std::make_shared<Result<Unit>>(Result<Unit>::failure(QString()));
    CallRelay* relay = CallRelay::create(this, context, [done, answer] { done(*answer); });
    // This fails without a status notice.
    if (!m_kept) {
        *answer = Result<Unit>::failure(QStringLiteral("there is no update to install: check for one first"));
        relay->fire();
        return;
    }
    // The kept update is cleared before anything can fail, so a failed install needs a new
    // check().
    const KeptUpdate update = std::move(*m_kept);
    m_kept.reset();
    sendStatus({ UpdateStatus::Kind::Pending, 0, std::nullopt, {} });

    // Every failure after the Pending notice goes through here: it sets the answer, sends an Error
    // notice and fires the relay.
    const auto fail = [this, answer, relay](const QString& error) {
        *answer = Result<Unit>::failure(error);
        sendStatus({ UpdateStatus::Kind::Error, 0, std::nullopt, error });
        relay->fire();
    };
    const QString scheme = update.target.url.scheme();
    if (scheme != QStringLiteral("https") && scheme != QStringLiteral("http")) {
        fail(QStringLiteral("the download address \"%1\" is not an http(s) address")
                 .arg(update.target.url.toString()));
        return;
    }
    // Example: currentVersion "0.0.10" gives "kavro-update-service/0.0.10".
    const QByteArray userAgent
        = QStringLiteral("kavro-update-service/%1").arg(m_options.currentVersion).toUtf8();
    new UpdateTransfer(
        *m_network, m_clock, update.target.url, "application/octet-stream", userAgent,
        m_options.downloadLimits,
        [this](qint64 piece, std::optional<qint64> total) {
            // One notice per piece of at most 16,384 bytes. The total is present only when the
            // server sent Content-Length.
            sendStatus({ UpdateStatus::Kind::DownloadProgress, piece, total, {} });
        },
        [this, update, fail, answer, relay](Result<TransferAnswer> downloaded) {
            if (!downloaded) {
                fail(QStringLiteral("the download failed: %1").arg(downloaded.error()));
                return;
            }
            // UpdateTransfer answers a non-2xx status as a success that carries the status, so
            // that case is checked separately here.
            if (!isSuccess(downloaded.value().status)) {
                fail(QStringLiteral("the download failed: HTTP status %1").arg(downloaded.value().status));
                return;
            }
            sendStatus({ UpdateStatus::Kind::Downloaded, 0, std::nullopt, {} });
            // Verification, extraction and the hand-off leave the GUI thread; the outcome comes back
            // to this object, which outlives the worker (the destructor waits for it).
            const UpdateServiceOptions options = m_options;
            InstallerHandoff* handoff = &m_handoff;
            const QByteArray archive = downloaded.value().body;
            // The captured copies keep the worker away from m_options and m_kept, which the GUI
            // thread may change.
            m_worker.start([this, options, handoff, update, archive, fail, answer, relay] {
                const HandoffOutcome outcome = handOver(options, *handoff, update, archive);
                // A queued call with `this` as context runs on this object's thread.
                QMetaObject::invokeMethod(
                    this,
                    [this, outcome, fail, answer, relay] {
                        switch (outcome.kind) {
                        case HandoffOutcome::Kind::Failed:
                            fail(outcome.text);
                            return;
                        case HandoffOutcome::Kind::NoInstaller:
                            sendStatus({ UpdateStatus::Kind::Done, 0, std::nullopt, {} });
                            *answer = Result<Unit>::success(Unit {});
                            relay->fire();
                            return;
                        // The answer is never set and the relay never fires on this path.
                        case HandoffOutcome::Kind::Started:
                            // The installer needs the program's files: end now. The install request
                            // never completes.
                            m_process.exit(0);
                            return;
                        }
                    },
                    Qt::QueuedConnection);
            });
        },
        this);
}

// Static, so it reads no members; it runs on the worker thread. The signature is checked before
// extraction, so no unverified bytes are unpacked.
UpdateService::HandoffOutcome UpdateService::handOver(const UpdateServiceOptions& options,
    InstallerHandoff& handoff, const KeptUpdate& update, const QByteArray& archive)
{
    using Kind = HandoffOutcome::Kind;
    const auto verified = minisign::verifyBase64(options.publicKey, update.target.signature, archive);
    if (!verified)
        return { Kind::Failed, QStringLiteral("the signature check failed: %1").arg(verified.error()) };

    // QTemporaryDir replaces XXXXXX with unique characters, which gives a fresh folder for each
    // install.
    QTemporaryDir folder(QDir(options.temporaryFolder).filePath(QStringLiteral("kavro-update-XXXXXX")));
    if (!folder.isValid())
        return { Kind::Failed,
            QStringLiteral("the archive could not be unpacked: no folder could be created under %1")
                .arg(options.temporaryFolder) };
    // The folder must outlive this function, because the installer runs from it. On a later
    // failure it is left on disk.
    folder.setAutoRemove(false);
    const auto extracted = archive::extractZip(archive, folder.path(), options.extractionLimits);
    if (!extracted)
        return { Kind::Failed,
            QStringLiteral("the archive could not be unpacked: %1").arg(extracted.error()) };

    // The first installer in the order the file system lists the folder; other entries are skipped.
    QDirIterator entries(folder.path(), QDir::Files | QDir::Hidden | QDir::System);
    // Without the Subdirectories flag only the top level is searched, so installers in subfolders
    // are not found.
    while (entries.hasNext()) {
        const QFileInfo entry(entries.next());
        const QString suffix = entry.suffix();
        // The comparison is case-sensitive ("Setup.EXE" is skipped). suffix() is the text after
        // the last dot.
        if (suffix != QStringLiteral("exe") && suffix != QStringLiteral("msi"))
            continue;
        InstallerRequest request;
        request.installerPath = entry.absoluteFilePath();
        request.windowsInstaller = suffix == QStringLiteral("msi");
        request.withElevatedTask = update.target.withElevatedTask;
        request.executablePath = options.executablePath;
        // The program that is started after installation is installedProgramPath when it is set,
        // and executablePath otherwise.
        request.relaunchPath
            = options.installedProgramPath.isEmpty() ? options.executablePath : options.installedProgramPath;
        request.tempFolder = options.temporaryFolder;
        request.installModeArguments = options.installModeArguments;
        // If this installer fails to start, the function returns Failed without trying any other
        // installer.
        const auto started = handoff.start(request);
        if (!started)
            return { Kind::Failed,
                QStringLiteral("the installer could not be started: %1").arg(started.error()) };
        return { Kind::Started, started.value() };
    }
    return { Kind::NoInstaller, {} };
}

bool UpdateService::canInstall() const
{
    return m_handoff.installs();
}

void UpdateService::relaunch(QObject* context, Callback<Unit> done)
{
    // On success the process exits and `done` is never called. Only a failed start answers, and it
    // sends no status notice.
    if (m_process.startDetached(m_options.executablePath, m_options.arguments)) {
        m_process.exit(0);
        return;
    }
    CallRelay::post(this, context,
        [done] { done(Result<Unit>::failure(QStringLiteral("the program could not be started again"))); });
}

} // namespace kavro
