#pragma once
// Capture exclusion in plain Win32 (no Qt), so that it builds with mingw-w64 and runs under Wine in
// the Windows test project as it does in the program.
#include <windows.h>

namespace kavro::win {

// WDA_EXCLUDEFROMCAPTURE: shown on the screen, left out of every capture (Windows 10 2004 and later).
constexpr DWORD kExcludeFromCaptureAffinity = 0x00000011;

// What the system said, for the diagnostic log only: the request never depends on it.
struct CaptureExclusionReport {
    bool layered = false;          // WS_EX_LAYERED was set: the affinity is known not to take then
    HRESULT extendFrame = S_OK;    // DwmExtendFrameIntoClientArea
    BOOL affinitySet = FALSE;      // SetWindowDisplayAffinity
    DWORD affinityError = 0;       // GetLastError() after a refused SetWindowDisplayAffinity
};

// Extends the DWM frame into the client area with zero margins, then asks for WDA_EXCLUDEFROMCAPTURE.
// Runs on the thread that owns the window.
CaptureExclusionReport excludeFromCapture(HWND window);

bool isLayeredWindow(HWND window);

} // namespace kavro::win
