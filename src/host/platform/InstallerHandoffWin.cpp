// The Windows installer hand-off: the Qt-facing adapter of InstallerLaunchWin.
#include "host/platform/InstallerHandoff.h"
#include "host/platform/InstallerLaunchWin.h"

#include <QDir>

namespace kavro {

namespace {

std::wstring native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

class WinInstallerHandoff final : public InstallerHandoff {
public:
    Result<QString> start(const InstallerRequest& request) override
    {
        win::InstallerLaunch launch;
        launch.installerPath = native(request.installerPath);
        launch.windowsInstaller = request.windowsInstaller;
        launch.withElevatedTask = request.withElevatedTask;
        launch.executablePath = native(request.executablePath);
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
        case win::LaunchRoute::None:
            break;
        }
        return Result<QString>::failure(
            QStringLiteral("%1 (error %2)").arg(QString::fromStdWString(report.detail)).arg(report.error));
    }
};

} // namespace

std::unique_ptr<InstallerHandoff> createWinInstallerHandoff()
{
    return std::make_unique<WinInstallerHandoff>();
}

} // namespace kavro
