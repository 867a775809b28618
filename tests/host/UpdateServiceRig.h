/*
 * A test serves a manifest and an archive, calls build, then check or install; every statusChanged
 * emission is appended to statuses and the callbacks' results land in checked and installed. The
 * status connection and both callbacks use context as their receiver.
 */
#pragma once
// The update service's test rig: a local HTTP server, virtual time, a recording hand-off and process
// control, a temporary folder, and helpers that run a check or an install to its end.
#include "UpdateTestServer.h"
#include "UpdateTestSupport.h"
#include "host/UpdateService.h"
#include "host/platform/InstallerHandoff.h"
#include "support/EventWait.h"
#include "support/VirtualClock.h"

#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QtTest>
#include <dirent.h>

// Registered so these types can be used as columns in QTest data-driven tests.
Q_DECLARE_METATYPE(QList<kavro::test::ZipEntry>)
Q_DECLARE_METATYPE(kavro::test::UpdateTestServer::Framing)

namespace kavro::test {

// serveRelease serves the archive at kArchivePath unless a test passes another path.
inline const QByteArray kManifestPath = "/teleprompter/latest.json";
inline const QByteArray kArchivePath = "/teleprompter/kavro_0.0.11_x64.zip";

// The fixed seed makes every call with the same size return the same bytes, so archives and their
// signatures repeat from run to run.
inline QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// The folder's regular files in the order the file system lists them (readdir), for comparing with
// the service's choice without going through its code.
inline QStringList readdirOrder(const QString& folder)
{
    QStringList names;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    // A folder that cannot be opened gives an empty list.
    if (!dir)
        return names;
    while (dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        // readdir also reports the "." and ".." entries, which are dropped here.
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
    // The service is built from this pointer, so a test may point it at another hand-off before
    // calling build.
    InstallerHandoff* handoff = &recorder;
    RecordingProcess process;
    QTemporaryDir temp;
    QObject context;
    UpdateServiceOptions options;
    std::unique_ptr<UpdateService> service;
    QList<UpdateStatus> statuses;

    // Empty until a callback arrives; check and startInstall reset them, so each wait sees only
    // its own answer.
    std::optional<Result<UpdateService::CheckResult>> checked;
    std::optional<Result<Unit>> installed;

    // options is declared after server and temp, so both already exist when updateOptions reads
    // the server URL and the folder path.
    Rig(const QString& publicKey)
        : options(updateOptions(server.url(QString::fromLatin1(kManifestPath)), publicKey, temp.path()))
    {
        options.arguments = { QStringLiteral("--flag"), QStringLiteral("value with space") };
    }

    // Replaces any earlier service; statuses is not cleared and keeps accumulating across builds.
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
        // The windows-x86_64 entry points at the archive's URL on this server with the given
        // signature; with_elevated_task is added only when elevated is set.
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
        // When no answer comes, a failure result reading "test: no answer" is returned.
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
        // The result is waitFor's: false when neither an answer nor an exit request arrived.
        return waitFor([this] { return installed.has_value() || !process.exitCodes.isEmpty(); });
    }

    QList<UpdateStatus::Kind> kinds() const
    {
        QList<UpdateStatus::Kind> result;
        for (const UpdateStatus& status : statuses) {
            // Only consecutive DownloadProgress statuses collapse: A, progress, progress,
            // progress, B reads A, DownloadProgress, B, while any other repeated kind is kept.
            if (result.isEmpty() || result.back() != status.kind
                || status.kind != UpdateStatus::Kind::DownloadProgress)
                result << status.kind;
        }
        return result;
    }
    QStringList updateFolders() const
    {
        // Subfolders of the temporary folder named kavro-update-*, to see which update folders a
        // run created or left behind.
        return QDir(temp.path()).entryList({ QStringLiteral("kavro-update-*") }, QDir::Dirs);
    }
};

using Kind = UpdateStatus::Kind;

} // namespace kavro::test
