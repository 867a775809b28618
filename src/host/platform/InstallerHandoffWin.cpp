// The Windows installer hand-off: the Qt-facing adapter of InstallerLaunchWin.
#include "host/platform/InstallerHandoff.h"
#include "host/platform/InstallerLaunchWin.h"

#include <QDir>
#include <QStandardPaths>

namespace kavro {

namespace {

// Qt paths use "/"; the Win32 launcher and the command lines it builds get "\" instead.
std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

class WinInstallerHandoff final : public InstallerHandoff {
public:
    // Copies the request field by field into the Qt-free launch description, so launchInstaller
    // never sees Qt types. It then turns the reported route into the success text that
    // InstallerHandoff names.
    Result<QString> start(const InstallerRequest& request) override
    {
        win::InstallerLaunch launch;
        launch.installerPath = native(request.installerPath);
        launch.windowsInstaller = request.windowsInstaller;
        launch.withElevatedTask = request.withElevatedTask;
        launch.executablePath = native(request.executablePath);
        launch.relaunchPath = native(request.relaunchPath);
        launch.tempFolder = native(request.tempFolder);
        for (const QString& argument : request.installModeArguments)
            launch.installModeArguments.push_back(argument.toStdWString());
        const win::LaunchReport report = win::launchInstaller(launch);
        switch (report.route) {
        case win::LaunchRoute::Executable:
            return Result<QString>::success(QStringLiteral("installer"));
        case win::LaunchRoute::ElevatedTask:
            return Result<QString>::success(QStringLiteral("elevated task"));
        case win::LaunchRoute::PowerShell:
            return Result<QString>::success(QStringLiteral("PowerShell"));
        case win::LaunchRoute::Msiexec:
            return Result<QString>::success(QStringLiteral("msiexec"));
        // None means nothing was started; control falls through to the failure after the switch.
        case win::LaunchRoute::None:
            break;
        }
        // Example: a failed msiexec start with error 2 reads "neither Windows PowerShell nor
        // msiexec could be started (error 2)".
        return Result<QString>::failure(
            QStringLiteral("%1 (error %2)").arg(QString::fromStdWString(report.detail)).arg(report.error));
    }

    bool installs() const override { return true; }

    // The per-user MSI installs into %LOCALAPPDATA%\Programs\Kavro提词器 (resources/windows/
    // kavro-teleprompter.wxs, named by scripts/package-windows.sh): an update started from a portable
    // copy installs there, and that copy is the one to start afterwards.
    QString installedProgramPath() const override
    {
        // On Windows this is the folder the comment above calls %LOCALAPPDATA%. When Qt reports
        // none, the empty path tells callers nothing is installed.
        const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (local.isEmpty())
            return {};
        return QDir(local).filePath(QStringLiteral("Programs/Kavro提词器/kavro-teleprompter.exe"));
    }
};

} // namespace

// The factory declares this without a header and calls it only in Windows builds.
std::unique_ptr<InstallerHandoff> createWinInstallerHandoff()
{
    return std::make_unique<WinInstallerHandoff>();
}

} // namespace kavro
