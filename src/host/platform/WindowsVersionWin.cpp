/*
 * Looks up RtlGetVersion in the already loaded ntdll.dll at run time and formats the numbers it
 * fills in; each failed step ends in "Unknown".
 */
#include "host/platform/WindowsVersionWin.h"

#include <windows.h>

namespace kavro::win {

std::wstring rtlVersionText()
{
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll)
        return L"Unknown";
    const auto rtlGetVersion
        = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!rtlGetVersion)
        return L"Unknown";
    OSVERSIONINFOW info = {};
    // The size field must be set before the call, since it tells the routine which structure
    // layout it was given.
    info.dwOSVersionInfoSize = sizeof(info);
    if (rtlGetVersion(&info) != 0) // STATUS_SUCCESS
        return L"Unknown";
    return std::to_wstring(info.dwMajorVersion) + L"." + std::to_wstring(info.dwMinorVersion) + L"."
        + std::to_wstring(info.dwBuildNumber);
}

} // namespace kavro::win
