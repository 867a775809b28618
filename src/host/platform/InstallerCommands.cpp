/*
 * Builds the programs and argument lists of the Windows installer hand-off as plain wide strings,
 * and joins them into CreateProcessW command lines. The program helpers place a tool under a given
 * system root, or fall back to its bare name. The argument helpers return raw items, and
 * commandLine quotes each one with quoteArgument, so callers pass unquoted paths. Nothing here
 * touches the OS, so every result depends on its inputs alone.
 */
#include "host/platform/InstallerCommands.h"

namespace kavro::installer {

namespace {

// Without a root, the bare name is returned for a search-path lookup. Trailing separators are
// stripped first because relative starts with one: "C:\Windows\" plus "\System32\schtasks.exe"
// gives "C:\Windows\System32\schtasks.exe" with no doubled backslash.
std::wstring underSystemRoot(
    const std::optional<std::wstring>& systemRoot, const std::wstring& relative, const std::wstring& bare)
{
    if (!systemRoot)
        return bare;
    std::wstring root = *systemRoot;
    while (!root.empty() && (root.back() == L'\\' || root.back() == L'/'))
        root.pop_back();
    return root + relative;
}

} // namespace

std::wstring fileNameOf(const std::wstring& path)
{
    // A path without a separator is returned whole; a path ending in a separator yields an empty
    // name.
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring elevatedTaskName(const std::wstring& executableFileName)
{
    std::wstring name = executableFileName;
    const std::wstring exe = L".exe";
    // Each search restarts from the beginning after an erase, so "Kavro.exe" gives "Update Kavro -
    // Skip UAC".
    for (auto at = name.find(exe); at != std::wstring::npos; at = name.find(exe))
        name.erase(at, exe.size());
    return L"Update " + name + L" - Skip UAC";
}

std::wstring elevatedTaskMsiPath(const std::wstring& tempFolder, const std::wstring& executableFileName)
{
    std::wstring name = executableFileName;
    // Only the last extension is dropped ("a.b.exe" gives "a.b.msi"); a name without a dot is kept
    // whole.
    const auto dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    std::wstring folder = tempFolder;
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    return folder + L"\\" + name + L".msi";
}

std::wstring schtasksProgram(const std::optional<std::wstring>& systemRoot)
{
    return underSystemRoot(systemRoot, L"\\System32\\schtasks.exe", L"schtasks.exe");
}

std::vector<std::wstring> schtasksQueryArguments(const std::wstring& taskName)
{
    return { L"/QUERY", L"/TN", taskName };
}

std::vector<std::wstring> schtasksRunArguments(const std::wstring& taskName)
{
    return { L"/RUN", L"/TN", taskName };
}

std::wstring powerShellProgram(const std::optional<std::wstring>& systemRoot)
{
    return underSystemRoot(
        systemRoot, L"\\System32\\WindowsPowerShell\\v1.0\\powershell.exe", L"powershell.exe");
}

std::vector<std::wstring> powerShellArguments(const std::wstring& msiPath,
    const std::vector<std::wstring>& installModeArguments, const std::wstring& executablePath)
{
    // Each mode gets a ", " prefix, so {"/passive"} makes the item ", /passive, /promptrestart;"
    // that follows "/i,"; with no modes the item is ", /promptrestart;".
    std::wstring modes;
    for (const std::wstring& argument : installModeArguments)
        modes += L", " + argument;
    return {
        L"-NoProfile",
        L"-windowstyle",
        L"hidden",
        L"Start-Process",
        L"-Wait",
        L"-FilePath",
        L"$env:SYSTEMROOT\\System32\\msiexec.exe",
        L"-ArgumentList",
        L"/i,",
        L"\"\"\"" + msiPath + L"\"\"\"",
        modes + L", /promptrestart;",
        L"Start-Process",
        L"\"" + executablePath + L"\"",
    };
}

std::wstring msiexecProgram(const std::optional<std::wstring>& systemRoot)
{
    return underSystemRoot(systemRoot, L"\\System32\\msiexec.exe", L"msiexec.exe");
}

std::vector<std::wstring> msiexecArguments(
    const std::wstring& msiPath, const std::vector<std::wstring>& installModeArguments)
{
    std::vector<std::wstring> arguments { L"/i", msiPath };
    arguments.insert(arguments.end(), installModeArguments.begin(), installModeArguments.end());
    arguments.push_back(L"/promptrestart");
    return arguments;
}

std::wstring quoteArgument(const std::wstring& argument)
{
    // A non-empty argument without whitespace or quotes is passed bare; an empty one becomes "" so
    // that it still counts as an argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return argument;
    // Backslashes are literal except before a quote: there each one is doubled and the quote escaped.
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Example: a\"b is written as "a\\\"b", where the one backslash before the quote becomes
        // three.
        if (c == L'"') {
            quoted.append(backslashes * 2 + 1, L'\\');
            quoted += L'"';
        } else {
            quoted.append(backslashes, L'\\');
            quoted += c;
        }
        backslashes = 0;
    }
    // Before the closing quote, trailing backslashes are doubled too.
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    std::wstring line = quoteArgument(program);
    for (const std::wstring& argument : arguments)
        line += L" " + quoteArgument(argument);
    return line;
}

} // namespace kavro::installer
