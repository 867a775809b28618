#pragma once
// Finding, downloading, verifying and handing over program updates. Works only when asked; shows
// nothing itself (the About page drives it). Holds no state across runs.
//
//  check(): GET the manifest (placeholders {{current_version}}, {{target}}, {{arch}} replaced; header
//    "Accept: application/json"). 204 -> up to date; a status outside 200-299, a body that is not a
//    valid manifest, or a manifest without this platform's entry (even when not newer) -> error. A
//    strictly newer version becomes the kept update (replacing any kept before) and is reported as an
//    UpdateInfo; otherwise up to date. A failed check leaves the kept update as it was.
//  install(): takes the kept update (gone afterwards, whatever happens), downloads it in pieces of at
//    most 16,384 bytes with a notice per piece, verifies its minisign signature, extracts the ZIP into
//    a new folder under the temporary folder and hands the first .exe/.msi (in the folder's listing
//    order) to the platform, then ends the program with exit code 0. With no installer in the archive
//    it reports done and succeeds; the caller then asks for relaunch().
//  relaunch(): starts the program's executable with the same arguments, then exits with code 0.
//
// Network work runs on the GUI thread's event loop (asynchronous); verification, extraction and the
// hand-off run on a worker thread. Completions run on the GUI thread, queued, and only while the
// `context` given with the request exists; notices come through statusChanged().
#include "host/ArchiveExtractor.h"
#include "host/Clock.h"
#include "host/Result.h"
#include "host/SemanticVersion.h"
#include "host/UpdateManifest.h"
#include "host/UpdateTransfer.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kavro {

class InstallerHandoff;
class ProcessControl;

struct UpdateInfo {
    QString version; // normal form: "1.2.0" also for "v1.2.0"
    std::optional<QString> date; // pub_date as published
    QString body; // the notes; empty without notes
};

struct UpdateStatus {
    enum class Kind { Pending, DownloadProgress, Downloaded, Done, UpToDate, Error };
    Kind kind = Kind::Pending;
    qint64 chunkLength = 0; // DownloadProgress: the piece just received
    std::optional<qint64> contentLength; // DownloadProgress: the total, when the server gave one
    QString error; // Error
};

struct UpdateServiceOptions {
    QString manifestUrl;
    QString publicKey; // Base64 of the minisign public key text
    QString currentVersion; // "0.0.10"
    QString target = QStringLiteral("windows");
    QString arch = QStringLiteral("x86_64");
    QStringList installModeArguments { QStringLiteral("/passive") };
    QString executablePath; // the running program (relaunch, the hand-off)
    QString installedProgramPath; // where the installer puts the program, started after it; empty:
                                  // executablePath
    QStringList arguments; // its command-line arguments, without the program
    QString temporaryFolder; // where the extraction folder is made
    TransferLimits manifestLimits { 30'000, 30'000, qint64(1) << 20 };
    TransferLimits downloadLimits {};
    ExtractionLimits extractionLimits {};

    // The platform key of `platforms`: "<target>-<arch>".
    QString platformKey() const { return target + u'-' + arch; }
};

class UpdateService : public QObject {
    Q_OBJECT
public:
    // nullopt: up to date.
    using CheckResult = std::optional<UpdateInfo>;

    UpdateService(UpdateServiceOptions options, Clock& clock, InstallerHandoff& handoff,
        ProcessControl& process, QObject* parent = nullptr);
    ~UpdateService() override;

    void check(QObject* context, Callback<CheckResult> done);
    void install(QObject* context, Callback<Unit> done);
    void relaunch(QObject* context, Callback<Unit> done);

    bool hasKeptUpdate() const { return m_kept.has_value(); }
    // Whether this platform installs updates at all (InstallerHandoff::installs()).
    bool canInstall() const;
    const UpdateServiceOptions& options() const { return m_options; }

    // The manifest address with its placeholders replaced.
    QString manifestAddress() const;

signals:
    void statusChanged(const kavro::UpdateStatus& status);

private:
    struct KeptUpdate {
        SemanticVersion version;
        UpdateTarget target;
    };
    struct HandoffOutcome {
        enum class Kind { Failed, NoInstaller, Started } kind = Kind::Failed;
        QString text; // the error, or how the installer was started
    };

    Result<CheckResult> judgeManifest(const TransferAnswer& answer);
    void sendStatus(UpdateStatus status);
    static HandoffOutcome handOver(const UpdateServiceOptions& options, InstallerHandoff& handoff,
        const KeptUpdate& update, const QByteArray& archive);

    UpdateServiceOptions m_options;
    Clock& m_clock;
    InstallerHandoff& m_handoff;
    ProcessControl& m_process;
    QNetworkAccessManager* m_network;
    std::optional<SemanticVersion> m_currentVersion;
    std::optional<KeptUpdate> m_kept;
    QThreadPool m_worker;
};

} // namespace kavro

Q_DECLARE_METATYPE(kavro::UpdateStatus)
