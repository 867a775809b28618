#pragma once
// Handing an update's installer to the operating system. Only Windows installs updates: there an .exe
// is started with no arguments and an .msi goes to the elevated task, Windows PowerShell or msiexec
// (InstallerLaunchWin). Elsewhere every installer is refused with "this update installs on Windows
// only" and nothing is started. Called from the update service's worker thread.
#include "host/Result.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace kavro {

struct InstallerRequest {
    QString installerPath; // the extracted .exe or .msi (full path)
    bool windowsInstaller = false; // .msi
    bool withElevatedTask = false;
    QString executablePath; // the running program
    QString tempFolder; // the system's temporary folder
    QStringList installModeArguments; // {"/passive"}
};

class InstallerHandoff {
public:
    virtual ~InstallerHandoff() = default;
    // Starts the installer; success names the way it was started ("installer", "elevated task",
    // "PowerShell", "msiexec"). The caller ends the program after a success.
    virtual Result<QString> start(const InstallerRequest& request) = 0;
};

// The hand-off of the platform the program was built for (the only place that chooses one).
std::unique_ptr<InstallerHandoff> createInstallerHandoff();

// Refuses every installer with `reason`, starting nothing.
std::unique_ptr<InstallerHandoff> createUnsupportedInstallerHandoff(QString reason);

} // namespace kavro
