// A stand-in for powershell.exe, msiexec.exe, schtasks.exe and an installer .exe in the Win32 tests:
// it appends what it was started with to the file named by KAVRO_STANDIN_LOG, one record per start
// (its own file name, then each argument as CommandLineToArgvW reads it), and exits with the code in
// KAVRO_STANDIN_EXIT_<NAME>_<ARG> or KAVRO_STANDIN_EXIT_<NAME> (NAME: its file name without extension,
// ARG: the letters and digits of its first argument, both upper case), 0 when unset.
// clang-format off
#include <windows.h>
#include <shellapi.h> // needs windows.h before it
// clang-format on

#include <cwctype>
#include <string>

namespace {

std::wstring environment(const std::wstring& name)
{
    wchar_t buffer[4096];
    const DWORD length = GetEnvironmentVariableW(name.c_str(), buffer, 4096);
    return length > 0 && length < 4096 ? std::wstring(buffer, length) : std::wstring();
}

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

} // namespace

int wmain()
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring name = self;
    name = name.substr(name.find_last_of(L"\\/") + 1);
    std::wstring stem = name.substr(0, name.find_last_of(L'.'));
    for (wchar_t& c : stem)
        c = wchar_t(std::towupper(c));

    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::string record = "start " + utf8(name) + "\n";
    for (int i = 1; i < count; ++i)
        record += "arg " + utf8(argv[i]) + "\n";
    record += "end\n";
    LocalFree(argv);

    const std::wstring log = environment(L"KAVRO_STANDIN_LOG");
    if (!log.empty()) {
        // Appends are serialised by retrying the exclusive open: several stand-ins may finish together.
        for (int attempt = 0; attempt < 200; ++attempt) {
            HANDLE file = CreateFileW(
                log.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                DWORD written = 0;
                WriteFile(file, record.data(), DWORD(record.size()), &written, nullptr);
                CloseHandle(file);
                break;
            }
            Sleep(10);
        }
    }
    // KAVRO_STANDIN_EXIT_<NAME>_<FIRST ARGUMENT> (e.g. SCHTASKS_RUN for "/RUN") wins over _<NAME>.
    std::wstring first
        = count > 1 ? std::wstring(CommandLineToArgvW(GetCommandLineW(), &count)[1]) : std::wstring();
    std::wstring key;
    for (wchar_t c : first) {
        if (std::iswalnum(c))
            key += wchar_t(std::towupper(c));
    }
    std::wstring code
        = key.empty() ? std::wstring() : environment(L"KAVRO_STANDIN_EXIT_" + stem + L"_" + key);
    if (code.empty())
        code = environment(L"KAVRO_STANDIN_EXIT_" + stem);
    return code.empty() ? 0 : _wtoi(code.c_str());
}
