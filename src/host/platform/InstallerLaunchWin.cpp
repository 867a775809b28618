/*
 * Starts an update's installer on Windows by trying routes in order until one process starts, and
 * reports which one did. launchInstaller reads SYSTEMROOT and the executable's file name once and
 * passes them to the InstallerCommands builders. It starts each candidate through startProcess.
 * Only the schtasks checks wait for an exit code; every installer route returns as soon as its
 * process exists. When everything fails, the report keeps GetLastError() of the last attempt.
 */
#include "host/platform/InstallerLaunchWin.h"

#include "host/platform/InstallerCommands.h"

#include <optional>

namespace kavro::win {

namespace {

std::optional<std::wstring> environmentVariable(const wchar_t* name)
{
    // The first call returns the size needed including the terminator, or 0 when the variable is
    // unset. The second returns the length without it, so length >= size means the value changed
    // in between, and the variable is treated as unset.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    if (length == 0 || length >= size)
        return std::nullopt;
    value.resize(length);
    return value;
}

bool runSucceeds(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    // Starts at 1 so that an exit code that was never read counts as failure; schtasks exiting
    // with 0 means the query or run succeeded.
    DWORD exitCode = 1;
    return startProcess(program, arguments, true, &exitCode, true) && exitCode == 0;
}

} // namespace

bool startProcess(const std::wstring& program, const std::vector<std::wstring>& arguments, bool wait,
    DWORD* exitCode, bool console)
{
    // CreateProcessW may write into lpCommandLine, so the line is kept in a local, writable
    // string.
    std::wstring line = installer::commandLine(program, arguments);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // lpApplicationName stays null so that a bare name ("powershell.exe" without SYSTEMROOT) is found on
    // the search path; a full path is used as it stands.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, console ? CREATE_NO_WINDOW : 0,
            nullptr, nullptr, &startup, &process))
        return false;
    if (wait) {
        WaitForSingleObject(process.hProcess, INFINITE);
        if (exitCode && !GetExitCodeProcess(process.hProcess, exitCode))
            *exitCode = 1;
    }
    // Both handles are closed in every case; without a wait, the child keeps running on its own.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

LaunchReport launchInstaller(const InstallerLaunch& launch)
{
    LaunchReport report;
    if (!launch.windowsInstaller) {
        if (startProcess(launch.installerPath, {}, false, nullptr, false)) {
            report.route = LaunchRoute::Executable;
        } else {
            report.error = GetLastError();
            report.detail = L"the installer could not be started";
        }
        return report;
    }

    const std::optional<std::wstring> systemRoot = environmentVariable(L"SYSTEMROOT");
    const std::wstring executableName = installer::fileNameOf(launch.executablePath);

    if (launch.withElevatedTask) {
        const std::wstring task = installer::elevatedTaskName(executableName);
        const std::wstring schtasks = installer::schtasksProgram(systemRoot);
        if (runSucceeds(schtasks, installer::schtasksQueryArguments(task))) {
            const std::wstring moved = installer::elevatedTaskMsiPath(launch.tempFolder, executableName);
            // MOVEFILE_COPY_ALLOWED lets the move copy and then delete when the temp folder is on
            // a different drive from the installer.
            if (MoveFileExW(launch.installerPath.c_str(), moved.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)
                && runSucceeds(schtasks, installer::schtasksRunArguments(task))) {
                report.route = LaunchRoute::ElevatedTask;
                return report;
            }
        }
        // The MSI may have been moved before the task refused to run: the other routes take it from
        // wherever it is now.
    }

    std::wstring msi = launch.installerPath;
    // The moved copy is used only when the original is gone; if both are missing, the original
    // path is passed on unchanged.
    if (launch.withElevatedTask && GetFileAttributesW(msi.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const std::wstring moved = installer::elevatedTaskMsiPath(launch.tempFolder, executableName);
        if (GetFileAttributesW(moved.c_str()) != INVALID_FILE_ATTRIBUTES)
            msi = moved;
    }

    if (startProcess(installer::powerShellProgram(systemRoot),
            installer::powerShellArguments(msi, launch.installModeArguments,
                launch.relaunchPath.empty() ? launch.executablePath : launch.relaunchPath),
            false, nullptr, true)) {
        report.route = LaunchRoute::PowerShell;
        return report;
    }
    if (startProcess(installer::msiexecProgram(systemRoot),
            installer::msiexecArguments(msi, launch.installModeArguments), false, nullptr, false)) {
        report.route = LaunchRoute::Msiexec;
        return report;
    }
    report.error = GetLastError();
    report.detail = L"neither Windows PowerShell nor msiexec could be started";
    return report;
}

} // namespace kavro::win
