#pragma once
// The command lines of the Windows installer hand-off, decided without the OS so that they are tested
// on every platform (plain standard C++, wide strings as Win32 takes them):
//  - the elevated task "Update <executable name without .exe> - Skip UAC", queried and run by schtasks;
//  - Windows PowerShell, hidden, running msiexec, waiting for it, then starting the program again;
//  - msiexec directly when PowerShell cannot be started.
// Programs live under %SYSTEMROOT%\System32 and are looked up by bare name only without SYSTEMROOT.
#include <optional>
#include <string>
#include <vector>

namespace kavro::installer {

// "Update " + `executableFileName` with every ".exe" dropped + " - Skip UAC".
std::wstring elevatedTaskName(const std::wstring& executableFileName);

// Where the MSI goes for the elevated task: `tempFolder` \ the executable's file name with its
// extension changed to "msi" ("Kavro.exe" -> "Kavro.msi").
std::wstring elevatedTaskMsiPath(const std::wstring& tempFolder, const std::wstring& executableFileName);

std::wstring schtasksProgram(const std::optional<std::wstring>& systemRoot);
std::vector<std::wstring> schtasksQueryArguments(const std::wstring& taskName);
std::vector<std::wstring> schtasksRunArguments(const std::wstring& taskName);

std::wstring powerShellProgram(const std::optional<std::wstring>& systemRoot);
// The 13 arguments: -NoProfile -windowstyle hidden Start-Process -Wait -FilePath
// $env:SYSTEMROOT\System32\msiexec.exe -ArgumentList /i, """<msi>""" ", <mode args>, /promptrestart;"
// Start-Process "<executable>".
std::vector<std::wstring> powerShellArguments(const std::wstring& msiPath,
    const std::vector<std::wstring>& installModeArguments, const std::wstring& executablePath);

std::wstring msiexecProgram(const std::optional<std::wstring>& systemRoot);
// /i <msi> <mode args> /promptrestart
std::vector<std::wstring> msiexecArguments(
    const std::wstring& msiPath, const std::vector<std::wstring>& installModeArguments);

// One argument quoted so that CommandLineToArgvW and the C runtime read it back unchanged.
std::wstring quoteArgument(const std::wstring& argument);
// The program (quoted) followed by the quoted arguments, separated by spaces: CreateProcessW's
// lpCommandLine.
std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& arguments);

// The file name part of a Windows path ("C:\a\b.exe" -> "b.exe"); "/" also separates.
std::wstring fileNameOf(const std::wstring& path);

} // namespace kavro::installer
