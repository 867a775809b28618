#pragma once
// Starting an update's installer on Windows, in plain Win32 (no Qt) so that it builds with mingw-w64
// and runs under Wine in the Windows test project as it does in the program. Processes are started
// with CreateProcessW and correctly quoted command lines (InstallerCommands), never through the shell.
//
// An .exe is started with no arguments. An .msi goes, in this order, to
//  1. the elevated task, when asked for: "schtasks /QUERY /TN <task>" succeeds -> the MSI is moved to
//     <temp folder>\<executable name>.msi -> "schtasks /RUN /TN <task>" succeeds -> done;
//  2. Windows PowerShell, hidden, which runs msiexec, waits, and starts the installed program
//     (relaunchPath: a portable copy elsewhere must not be started again, it would offer the same
//     update once more);
//  3. msiexec directly, when PowerShell cannot be started.
// The caller ends the program once something was started.
#include <string>
#include <vector>
#include <windows.h>

namespace kavro::win {

struct InstallerLaunch {
    std::wstring installerPath; // the extracted .exe or .msi
    bool windowsInstaller = false; // true for an .msi
    bool withElevatedTask = false;
    std::wstring executablePath; // the running program's full path
    std::wstring relaunchPath; // started by PowerShell after msiexec (empty: executablePath)
    std::wstring tempFolder; // the system's temporary folder
    std::vector<std::wstring> installModeArguments; // {L"/passive"}
};

enum class LaunchRoute { None, Executable, ElevatedTask, PowerShell, Msiexec };

struct LaunchReport {
    LaunchRoute route = LaunchRoute::None; // None: nothing was started
    DWORD error = 0; // GetLastError() of the last failed start
    std::wstring detail; // what failed, for the log
};

LaunchReport launchInstaller(const InstallerLaunch& launch);

// Starts `program` with `arguments`; optionally waits and reports the exit code. `console`: a console
// tool, started without a console window. False when it could not be started (see GetLastError()).
bool startProcess(const std::wstring& program, const std::vector<std::wstring>& arguments, bool wait,
    DWORD* exitCode, bool console);

} // namespace kavro::win
