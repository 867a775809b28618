// The system version text from RtlGetVersion, under Wine. Wine reports the Windows version configured
// for a program (HKCU\Software\Wine\AppDefaults\<exe>\Version); the test sets it for a child copy of
// itself and checks that the text follows it: win81 -> 6.3.9600, win10 -> 10.0.<build>, win7 -> 6.1.7601.
#include "host/platform/WindowsVersionWin.h"

#include <cstdio>
#include <cwctype>
#include <string>
#include <windows.h>

namespace {

// Counts failed checks; wmain turns a non-zero count into exit code 1.
int failures = 0;

void check(bool ok, const std::wstring& what)
{
    std::wprintf(L"%ls: %ls\n", ok ? L"PASS" : L"FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

// Accepts exactly three non-empty digit groups joined by dots: "6.3.9600" passes, while "6..1"
// fails at the second dot, "10.0" ends with one dot and the empty string has no digit.
bool isVersionText(const std::wstring& text)
{
    int dots = 0;
    bool digit = false;
    for (wchar_t c : text) {
        if (c == L'.') {
            if (!digit)
                return false;
            ++dots;
            digit = false;
        } else if (std::iswdigit(c)) {
            digit = true;
        } else {
            return false;
        }
    }
    return dots == 2 && digit;
}

// Runs this program in "print" mode under the Windows version `wineVersion` and returns what it printed.
std::wstring versionUnder(const std::wstring& self, const wchar_t* wineVersion)
{
    // The value applies only when the running executable is named TestOsVersionWin32.exe, because
    // the key is per executable name.
    const std::wstring key = L"Software\\Wine\\AppDefaults\\TestOsVersionWin32.exe";
    RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Version", REG_SZ, wineVersion,
        DWORD((wcslen(wineVersion) + 1) * sizeof(wchar_t)));
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring out
        = std::wstring(temp) + L"kavro-osversion-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    // Removing any stale file means a child that fails to write yields empty text rather than old
    // output.
    DeleteFileW(out.c_str());
    std::wstring line = L"\"" + self + L"\" print \"" + out + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::wstring text;
    if (CreateProcessW(
            nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        // Waits at most 30 seconds; after a timeout the file is read anyway and may be missing or
        // partial.
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        HANDLE file = CreateFileW(out.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            wchar_t buffer[64] = {};
            DWORD read = 0;
            // Reads at most 63 characters, so the buffer keeps a trailing zero; an odd byte count
            // is dropped by the division below.
            ReadFile(file, buffer, sizeof(buffer) - sizeof(wchar_t), &read, nullptr);
            CloseHandle(file);
            text.assign(buffer, read / sizeof(wchar_t));
        }
        DeleteFileW(out.c_str());
    }
    // Only the value is removed; the key itself stays.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Version");
    return text;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // In child mode the text is written as raw UTF-16 with no terminator, which is the form
    // versionUnder reads back.
    if (argc == 3 && std::wstring(argv[1]) == L"print") {
        const std::wstring text = kavro::win::rtlVersionText();
        HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, text.data(), DWORD(text.size() * sizeof(wchar_t)), &written, nullptr);
        CloseHandle(file);
        return 0;
    }
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);

    const std::wstring own = kavro::win::rtlVersionText();
    check(isVersionText(own), L"this process: \"" + own + L"\" is major.minor.build");

    // Each call sets its own registry value before starting the child, so these checks do not
    // depend on their order.
    const std::wstring win81 = versionUnder(self, L"win81");
    check(win81 == L"6.3.9600", L"win81 reads as 6.3.9600 (got \"" + win81 + L"\")");
    const std::wstring win7 = versionUnder(self, L"win7");
    check(win7 == L"6.1.7601", L"win7 reads as 6.1.7601 (got \"" + win7 + L"\")");
    const std::wstring win10 = versionUnder(self, L"win10");
    // rfind at position 0 tests for the "10.0." prefix.
    check(win10.rfind(L"10.0.", 0) == 0 && isVersionText(win10),
        L"win10 reads as 10.0.<build> (got \"" + win10 + L"\")");

    std::wprintf(L"%ls\n", failures ? L"FAILED" : L"OK");
    return failures ? 1 : 0;
}
