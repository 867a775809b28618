#pragma once
// Capture exclusion in plain Win32 (no Qt), so that it builds with mingw-w64 and runs under Wine in
// the Windows test project as it does in the program.
//
// The request: DwmExtendFrameIntoClientArea with zero margins, then SetWindowDisplayAffinity with
// WDA_EXCLUDEFROMCAPTURE. Neither answer changes what is done. Afterwards the affinity is read back
// with GetWindowDisplayAffinity: only a window that is not layered and reads back exactly
// WDA_EXCLUDEFROMCAPTURE counts as hidden from capture.
#include <windows.h>

namespace kavro::win {

// WDA_EXCLUDEFROMCAPTURE: shown on the screen, left out of every capture (Windows 10 2004 and later).
constexpr DWORD kExcludeFromCaptureAffinity = 0x00000011;

// The two user32 calls of the display affinity. The program uses the system's; the Wine tests also run
// the read-back logic against stand-ins (Wine's own are stubs).
struct DisplayAffinityApi {
    BOOL(WINAPI* set)(HWND, DWORD) = nullptr;
    BOOL(WINAPI* get)(HWND, DWORD*) = nullptr;
};
DisplayAffinityApi systemDisplayAffinityApi();

// What the system said, for the diagnostic log and the verdict (hiddenFromCapture).
struct CaptureExclusionReport {
    bool wasLayered = false; // WS_EX_LAYERED was set before the request (and was then removed)
    bool layered = false; // WS_EX_LAYERED is set after the request: the affinity does not take then
    HRESULT extendFrame = S_OK; // DwmExtendFrameIntoClientArea
    BOOL affinitySet = FALSE; // SetWindowDisplayAffinity
    DWORD affinityError = 0; // GetLastError() after a refused SetWindowDisplayAffinity
    BOOL affinityRead = FALSE; // GetWindowDisplayAffinity
    DWORD affinity = 0; // the affinity read back (when affinityRead)
    DWORD readError = 0; // GetLastError() after a failed GetWindowDisplayAffinity
};

// Removes WS_EX_LAYERED from a window and has it repainted; false when it was not layered. A frameless
// translucent window is made layered by the toolkit, and the display affinity is refused on layered
// windows; DWM composes an unlayered window with its alpha when it is told to (composeWithAlpha).
bool removeLayered(HWND window);

// Keeps WS_EX_LAYERED off the window for the rest of its life: removes it now, and a window subclass
// (SetWindowSubclass) takes it out of every later extended-style change (WM_STYLECHANGING), as the
// toolkit sets it again when it shows or repaints a frameless translucent window. Installing it again
// is harmless. False when the subclass could not be installed (the style is still removed once).
bool keepUnlayered(HWND window);

// Removes WS_EX_TOOLWINDOW, so that the window has its taskbar button and Alt+Tab entry; false when the
// window had no such style.
bool showInTaskbar(HWND window);

// Has DWM compose the window with the alpha of its pixels, without layering: blur-behind over the whole
// window with an empty blur region (on Windows 8 and later this is transparency without blur).
HRESULT composeWithAlpha(HWND window);

// Keeps the window unlayered (keepUnlayered), extends the DWM frame into the client area with zero
// margins, asks for WDA_EXCLUDEFROMCAPTURE and reads the affinity back. Runs on the thread that owns the
// window.
CaptureExclusionReport excludeFromCapture(
    HWND window, const DisplayAffinityApi& api = systemDisplayAffinityApi());

// Whether a report shows the window hidden from capture: the affinity was accepted, read back as
// WDA_EXCLUDEFROMCAPTURE, and the window is not layered. Anything else (refused, unreadable, another
// value such as WDA_MONITOR or WDA_NONE, a layered window) is not hidden.
bool hiddenFromCapture(const CaptureExclusionReport& report);

bool isLayeredWindow(HWND window);

} // namespace kavro::win
