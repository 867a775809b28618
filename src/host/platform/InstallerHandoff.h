#pragma once
// Handing an update's installer to the operating system. Only Windows installs updates: there an .exe
// is started with no arguments and an .msi goes to the elevated task, Windows PowerShell or msiexec
// (InstallerLaunchWin); PowerShell starts the program the installer put in place once it is done.
// Elsewhere installs() is false and every installer is refused with "this update installs on Windows
// only", nothing started. start() is called from the update service's worker thread.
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
    QString relaunchPath; // the program started after the install (the installed one)
    QString tempFolder; // the system's temporary folder
    QStringList installModeArguments; // {"/passive"}
};

class InstallerHandoff {
public:
    virtual ~InstallerHandoff() = default;
    // Starts the installer; success names the way it was started ("installer", "elevated task",
    // "PowerShell", "msiexec"). The caller ends the program after a success.
    virtual Result<QString> start(const InstallerRequest& request) = 0;
    // Whether this platform can hand an installer over at all (the About page offers no install
    // button otherwise).
    virtual bool installs() const = 0;
    // Where the update's installer puts the program (the per-user MSI's folder on Windows), which is
    // started after the install also when the running copy is a portable one elsewhere; empty where
    // nothing is installed.
    virtual QString installedProgramPath() const = 0;
};

// The hand-off of the platform the program was built for (the only place that chooses one).
std::unique_ptr<InstallerHandoff> createInstallerHandoff();

// Refuses every installer with `reason`, starting nothing.
std::unique_ptr<InstallerHandoff> createUnsupportedInstallerHandoff(QString reason);

} // namespace kavro
