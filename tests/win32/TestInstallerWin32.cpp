// The Windows installer hand-off (InstallerLaunchWin) against stand-in programs, built with mingw-w64
// and run under Wine. SYSTEMROOT points at a scratch folder whose System32 holds copies of
// InstallerStandIn.exe named powershell.exe, msiexec.exe and schtasks.exe; each start appends its
// argument list (as CommandLineToArgvW reads it) to a log, so the test sees exactly what Windows
// would have been asked to run: the PowerShell command, the elevated-task path, the msiexec fallback.
#include "host/platform/InstallerLaunchWin.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Counts the failed checks; main turns any non-zero count into exit status 1.
int failures = 0;

// Prints one PASS or FAIL line per check and flushes it at once, so the output up to that point is
// already written if the test hangs or crashes later.
void check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

// Converts in two passes. The first call, with no output buffer, returns the UTF-8 byte count, and
// the second fills a string of exactly that size. For example, L"测" needs three bytes. An empty
// string returns before either call.
std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size
        = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

bool exists(const std::wstring& path)
{
    // Any existing path counts, folders included.
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A stand-in that is still running cannot be deleted yet: retry for a while.
bool removeFile(const std::wstring& path)
{
    // Tries up to 100 times, 50 ms apart (about 5 s in all). A file that is already gone counts as
    // removed, so reset works on the first run, before any log exists.
    for (int i = 0; i < 100; ++i) {
        if (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
            return true;
        Sleep(50);
    }
    return false;
}

// One record from the log: the program name from a "start " line and the arguments from the "arg "
// lines that follow it.
struct Start {
    std::string program;
    std::vector<std::string> arguments;
};

// The log as bytes, read through the wide-character API (its folder name is not in the ANSI code page).
std::string readBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD read = 0;
    // Stops on a read error or at end of file, when ReadFile succeeds with zero bytes read.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

std::vector<Start> readLog(const std::wstring& path)
{
    std::vector<Start> starts;
    std::istringstream in(readBytes(path));
    std::string line;
    while (std::getline(in, line)) {
        // "start msiexec.exe" opens a record with the program "msiexec.exe". An "arg " line seen
        // before any start is dropped, and other lines such as the "end" markers are ignored.
        if (line.rfind("start ", 0) == 0)
            starts.push_back({ line.substr(6), {} });
        else if (line.rfind("arg ", 0) == 0 && !starts.empty())
            starts.back().arguments.push_back(line.substr(4));
    }
    return starts;
}

// The stand-ins run on their own; wait (bounded) until the log holds `count` complete records.
std::vector<Start> waitForStarts(const std::wstring& log, size_t count)
{
    // Counts "end\n" markers as finished records, for at most 200 × 50 ms (about 10 s). On a
    // timeout it still returns whatever was logged, so the caller's size checks fail and print
    // what arrived.
    for (int i = 0; i < 200; ++i) {
        const std::string text = readBytes(log);
        size_t ends = 0;
        // Each search resumes one character past the last match, so every marker is counted once.
        for (size_t at = text.find("end\n"); at != std::string::npos; at = text.find("end\n", at + 1))
            ++ends;
        if (ends >= count)
            return readLog(log);
        Sleep(50);
    }
    return readLog(log);
}

std::string join(const std::vector<std::string>& parts)
{
    // Brackets make empty arguments and embedded spaces visible: {"/i", "a b"} gives "[/i][a b]".
    std::string text;
    for (const std::string& part : parts)
        text += "[" + part + "]";
    return text;
}

// Paths of the scratch layout. self is this test's own executable, used both as the executable
// path handed to the launcher and as the expected program to start again.
struct Fixture {
    std::wstring root; // scratch folder
    std::wstring systemRoot; // root\Windows
    std::wstring temp; // root\Temp
    std::wstring log;
    std::wstring standIn;
    std::wstring self;

    void copyStandIn(const std::wstring& relative)
    {
        // relative begins with a backslash. FALSE lets the copy overwrite an earlier one.
        const std::wstring target = systemRoot + relative;
        CopyFileW(standIn.c_str(), target.c_str(), FALSE);
    }

    void reset(bool withPowerShell)
    {
        // Removing the log makes each case count only its own starts.
        removeFile(log);
        // PowerShell is removed in every case and copied back only on request, so the msiexec
        // cases find it missing.
        removeFile(systemRoot + L"\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
        if (withPowerShell)
            copyStandIn(L"\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");
        // Clears the exit-code variables so one case's settings do not carry into the next.
        SetEnvironmentVariableW(L"KAVRO_STANDIN_EXIT_SCHTASKS", nullptr);
        SetEnvironmentVariableW(L"KAVRO_STANDIN_EXIT_SCHTASKS_RUN", nullptr);
    }

    std::wstring makeMsi(const std::wstring& name)
    {
        // All MSIs share one folder under temp. CREATE_ALWAYS replaces a file left by an earlier
        // run.
        const std::wstring folder = temp + L"\\kavro-update-test";
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring path = folder + L"\\" + name;
        HANDLE file = CreateFileW(
            path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        WriteFile(file, "MSI", 3, &written, nullptr);
        CloseHandle(file);
        return path;
    }

    kavro::win::InstallerLaunch msiLaunch(const std::wstring& msi, bool elevated) const
    {
        // "/passive" is the only install-mode argument, so it is the one that must appear in every
        // expected command line. "/promptrestart" must come from the launcher itself.
        kavro::win::InstallerLaunch launch;
        launch.installerPath = msi;
        launch.windowsInstaller = true;
        launch.withElevatedTask = elevated;
        launch.executablePath = self;
        launch.tempFolder = temp;
        launch.installModeArguments = { L"/passive" };
        return launch;
    }
};

std::vector<std::string> expectedPowerShell(const std::wstring& msi, const std::wstring& self)
{
    return { "-NoProfile", "-windowstyle", "hidden", "Start-Process", "-Wait", "-FilePath",
        "$env:SYSTEMROOT\\System32\\msiexec.exe", "-ArgumentList", "/i,", "\"\"\"" + utf8(msi) + "\"\"\"",
        ", /passive, /promptrestart;", "Start-Process", "\"" + utf8(self) + "\"" };
}

} // namespace

int main()
{
    Fixture f;
    wchar_t buffer[MAX_PATH];
    GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    f.self = buffer;
    const std::wstring here = f.self.substr(0, f.self.find_last_of(L'\\'));
    f.standIn = here + L"\\InstallerStandIn.exe";
    check(exists(f.standIn), "the stand-in program was built beside the test");

    // GetTempPathW returns the path with a trailing backslash, so the folder name is appended
    // directly. The process id keeps concurrent runs apart.
    GetTempPathW(MAX_PATH, buffer);
    // A folder name with a space and Chinese characters, so quoting and wide strings are exercised.
    f.root = std::wstring(buffer) + L"kavro installer 测试 " + std::to_wstring(GetCurrentProcessId());
    f.systemRoot = f.root + L"\\Windows";
    f.temp = f.root + L"\\Temp";
    f.log = f.root + L"\\starts.log";
    // CreateDirectoryW makes a single level only, so parents are listed before their children.
    // Failures on folders left from a previous run are ignored.
    for (const std::wstring& dir :
        { f.root, f.systemRoot, f.systemRoot + L"\\System32", f.systemRoot + L"\\System32\\WindowsPowerShell",
            f.systemRoot + L"\\System32\\WindowsPowerShell\\v1.0", f.temp })
        CreateDirectoryW(dir.c_str(), nullptr);
    f.copyStandIn(L"\\System32\\msiexec.exe");
    f.copyStandIn(L"\\System32\\schtasks.exe");
    // The launched programs inherit these variables, so both the launcher's paths and the literal
    // $env:SYSTEMROOT in the PowerShell command resolve to the scratch System32.
    SetEnvironmentVariableW(L"SYSTEMROOT", f.systemRoot.c_str());
    SetEnvironmentVariableW(L"KAVRO_STANDIN_LOG", f.log.c_str());
    // The test expects both the task name and the moved MSI's name to be built from this program's
    // own name.
    const std::string taskName = "Update TestInstallerWin32 - Skip UAC";

    // 1. An MSI without the elevated task: hidden PowerShell with the 13 arguments.
    {
        f.reset(true);
        const std::wstring msi = f.makeMsi(L"Kavro Setup.msi");
        // The route is known as soon as launchInstaller returns, but PowerShell runs on its own,
        // so the log has to be waited for.
        const auto report = kavro::win::launchInstaller(f.msiLaunch(msi, false));
        check(report.route == kavro::win::LaunchRoute::PowerShell, "msi: started through PowerShell");
        const auto starts = waitForStarts(f.log, 1);
        check(starts.size() == 1 && starts[0].program == "powershell.exe",
            "msi: exactly one start, powershell.exe");
        if (!starts.empty()) {
            const auto expected = expectedPowerShell(msi, f.self);
            check(starts[0].arguments == expected,
                "msi: the 13 PowerShell arguments arrive unchanged: " + join(starts[0].arguments));
        }
    }

    // 1b. Updating a portable copy: PowerShell starts the installed program afterwards, not this one.
    {
        f.reset(true);
        const std::wstring msi = f.makeMsi(L"kavro.msi");
        auto launch = f.msiLaunch(msi, false);
        launch.relaunchPath = f.root + L"\\AppData\\Local\\Programs\\Kavro提词器\\kavro-teleprompter.exe";
        const auto report = kavro::win::launchInstaller(launch);
        check(report.route == kavro::win::LaunchRoute::PowerShell, "portable: started through PowerShell");
        const auto starts = waitForStarts(f.log, 1);
        check(starts.size() == 1 && starts[0].arguments == expectedPowerShell(msi, launch.relaunchPath),
            "portable: PowerShell starts the installed program once msiexec is done: "
                + (starts.empty() ? std::string() : join(starts[0].arguments)));
    }

    // 2. The elevated task exists and runs: schtasks /QUERY, the MSI moved beside the update folder,
    //    schtasks /RUN; nothing else.
    {
        f.reset(true);
        const std::wstring msi = f.makeMsi(L"a.msi");
        const std::wstring moved = f.temp + L"\\TestInstallerWin32.msi";
        DeleteFileW(moved.c_str());
        const auto report = kavro::win::launchInstaller(f.msiLaunch(msi, true));
        check(
            report.route == kavro::win::LaunchRoute::ElevatedTask, "task: started through the elevated task");
        const auto starts = readLog(f.log); // schtasks runs are awaited
        // Exactly two starts means neither PowerShell nor msiexec was started after the task ran.
        check(starts.size() == 2, "task: two starts");
        if (starts.size() == 2) {
            check(starts[0].program == "schtasks.exe"
                    && starts[0].arguments == std::vector<std::string> { "/QUERY", "/TN", taskName },
                "task: schtasks /QUERY /TN <task>: " + join(starts[0].arguments));
            check(starts[1].program == "schtasks.exe"
                    && starts[1].arguments == std::vector<std::string> { "/RUN", "/TN", taskName },
                "task: schtasks /RUN /TN <task>: " + join(starts[1].arguments));
        }
        // The MSI lands in temp itself, not in the kavro-update-test folder, and is gone from
        // where it was created.
        check(exists(moved) && !exists(msi), "task: the MSI was moved to <temp>\\<executable name>.msi");
    }

    // 3. schtasks /QUERY fails (no such task): PowerShell, with the MSI where it was.
    {
        f.reset(true);
        SetEnvironmentVariableW(L"KAVRO_STANDIN_EXIT_SCHTASKS", L"1");
        const std::wstring msi = f.makeMsi(L"b.msi");
        const auto report = kavro::win::launchInstaller(f.msiLaunch(msi, true));
        check(report.route == kavro::win::LaunchRoute::PowerShell, "no task: falls back to PowerShell");
        // Two records: the failed query, then PowerShell.
        const auto starts = waitForStarts(f.log, 2);
        check(starts.size() == 2 && starts[0].program == "schtasks.exe"
                && starts[1].program == "powershell.exe",
            "no task: schtasks, then powershell");
        if (starts.size() == 2)
            check(starts[1].arguments == expectedPowerShell(msi, f.self),
                "no task: PowerShell gets the unmoved MSI");
        check(exists(msi), "no task: the MSI stays in the update folder");
    }

    // 3b. The task exists but refuses to run: PowerShell, with the MSI where the task path put it.
    {
        f.reset(true);
        // Here the query succeeds and only /RUN is expected to fail.
        SetEnvironmentVariableW(L"KAVRO_STANDIN_EXIT_SCHTASKS_RUN", L"1");
        const std::wstring msi = f.makeMsi(L"r.msi");
        const std::wstring moved = f.temp + L"\\TestInstallerWin32.msi";
        DeleteFileW(moved.c_str());
        const auto report = kavro::win::launchInstaller(f.msiLaunch(msi, true));
        check(report.route == kavro::win::LaunchRoute::PowerShell, "task refuses: falls back to PowerShell");
        const auto starts = waitForStarts(f.log, 3);
        // starts[1] must be the /RUN call with its three arguments.
        check(starts.size() == 3 && starts[1].arguments.size() == 3 && starts[1].arguments[0] == "/RUN"
                && starts[2].program == "powershell.exe",
            "task refuses: query, run, then powershell");
        if (starts.size() == 3)
            check(starts[2].arguments == expectedPowerShell(moved, f.self),
                "task refuses: PowerShell gets the moved MSI");
    }

    // 4. PowerShell missing: msiexec directly with /i <msi> /passive /promptrestart.
    {
        f.reset(false);
        // The space in the name checks that msiexec receives the path as a single argument.
        const std::wstring msi = f.makeMsi(L"c d.msi");
        const auto report = kavro::win::launchInstaller(f.msiLaunch(msi, false));
        check(report.route == kavro::win::LaunchRoute::Msiexec, "no PowerShell: msiexec directly");
        const auto starts = waitForStarts(f.log, 1);
        check(starts.size() == 1 && starts[0].program == "msiexec.exe",
            "no PowerShell: one start, msiexec.exe");
        if (!starts.empty())
            check(starts[0].arguments
                    == std::vector<std::string> { "/i", utf8(msi), "/passive", "/promptrestart" },
                "no PowerShell: msiexec arguments: " + join(starts[0].arguments));
    }

    // 5. Neither PowerShell nor msiexec: nothing started, an error reported.
    {
        f.reset(false);
        const std::wstring msiexec = f.systemRoot + L"\\System32\\msiexec.exe";
        // PowerShell is already absent after reset(false), so removing msiexec leaves nothing the
        // launcher can start.
        check(removeFile(msiexec), "nothing to start: msiexec removed");
        const auto report = kavro::win::launchInstaller(f.msiLaunch(f.makeMsi(L"e.msi"), false));
        check(report.route == kavro::win::LaunchRoute::None && report.error != 0,
            "nothing to start: reported as a failure");
        // Gives any wrongly started program time to write to the log before the log is checked as
        // empty.
        Sleep(200);
        check(readLog(f.log).empty(), "nothing to start: nothing ran");
        // Puts msiexec back for the cases that follow.
        f.copyStandIn(L"\\System32\\msiexec.exe");
    }

    // 6. An .exe installer: started with no arguments.
    {
        f.reset(true);
        const std::wstring folder = f.temp + L"\\kavro-update-exe";
        CreateDirectoryW(folder.c_str(), nullptr);
        const std::wstring setup = folder + L"\\kavro setup.exe";
        CopyFileW(f.standIn.c_str(), setup.c_str(), FALSE);
        // withElevatedTask stays true here. The check below expects no schtasks call anyway,
        // because this installer is not an MSI.
        kavro::win::InstallerLaunch launch = f.msiLaunch(setup, true);
        launch.windowsInstaller = false;
        const auto report = kavro::win::launchInstaller(launch);
        check(report.route == kavro::win::LaunchRoute::Executable, "exe: started directly");
        const auto starts = waitForStarts(f.log, 1);
        // The logged program name is the copy's file name, space included.
        check(starts.size() == 1 && starts[0].program == "kavro setup.exe" && starts[0].arguments.empty(),
            "exe: one start, no arguments, no schtasks");
    }

    // A final summary line after the per-check lines; the exit code is 1 if any check failed.
    std::printf("%s\n", failures ? "FAILED" : "OK");
    return failures ? 1 : 0;
}
