#include "host/platform/ContentProtectionWin.h"

#include <commctrl.h>
#include <dwmapi.h>

namespace kavro::win {

DisplayAffinityApi systemDisplayAffinityApi()
{
    DisplayAffinityApi api;
    api.set = &SetWindowDisplayAffinity;
    api.get = &GetWindowDisplayAffinity;
    return api;
}

bool isLayeredWindow(HWND window)
{
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
}

bool removeLayered(HWND window)
{
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if ((exStyle & WS_EX_LAYERED) == 0) {
        return false;
    }
    SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle & ~LONG_PTR(WS_EX_LAYERED));
    // A window that stops being layered is drawn again through WM_PAINT.
    RedrawWindow(window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    return true;
}

namespace {

constexpr UINT_PTR kUnlayeredSubclass = 0x4b41; // any number unique among this window's subclasses

LRESULT CALLBACK unlayeredProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_STYLECHANGING && wParam == WPARAM(GWL_EXSTYLE)) {
        // The new style may be changed here before it is applied.
        auto* styles = reinterpret_cast<STYLESTRUCT*>(lParam);
        styles->styleNew &= ~DWORD(WS_EX_LAYERED);
    } else if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(window, unlayeredProc, kUnlayeredSubclass);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

bool keepUnlayered(HWND window)
{
    const bool installed = SetWindowSubclass(window, unlayeredProc, kUnlayeredSubclass, 0) != FALSE;
    removeLayered(window);
    return installed;
}

bool showInTaskbar(HWND window)
{
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if ((exStyle & WS_EX_TOOLWINDOW) == 0) {
        return false;
    }
    SetWindowLongPtrW(window, GWL_EXSTYLE, exStyle & ~LONG_PTR(WS_EX_TOOLWINDOW));
    return true;
}

HRESULT composeWithAlpha(HWND window)
{
    DWM_BLURBEHIND blur = {};
    blur.dwFlags = DWM_BB_ENABLE | DWM_BB_BLURREGION;
    blur.fEnable = TRUE;
    // An empty region: nothing is blurred, the window's alpha is kept.
    blur.hRgnBlur = CreateRectRgn(0, 0, -1, -1);
    const HRESULT result = DwmEnableBlurBehindWindow(window, &blur);
    if (blur.hRgnBlur) {
        DeleteObject(blur.hRgnBlur);
    }
    return result;
}

CaptureExclusionReport excludeFromCapture(HWND window, const DisplayAffinityApi& api)
{
    CaptureExclusionReport report;
    report.wasLayered = isLayeredWindow(window);
    keepUnlayered(window);

    // Zero margins on all four sides: the window keeps its own client area, composed by DWM.
    const MARGINS margins = { 0, 0, 0, 0 };
    report.extendFrame = DwmExtendFrameIntoClientArea(window, &margins);

    SetLastError(0);
    report.affinitySet = api.set ? api.set(window, kExcludeFromCaptureAffinity) : FALSE;
    if (!report.affinitySet) {
        report.affinityError = GetLastError();
    }
    // What the system holds now, whatever it answered: a value it does not know may be accepted and
    // stored as something else, and a refusal may still leave an older value in place.
    SetLastError(0);
    DWORD affinity = 0;
    report.affinityRead = api.get ? api.get(window, &affinity) : FALSE;
    if (report.affinityRead) {
        report.affinity = affinity;
    } else {
        report.readError = GetLastError();
    }
    report.layered = isLayeredWindow(window);
    return report;
}

bool hiddenFromCapture(const CaptureExclusionReport& report)
{
    return report.affinitySet && report.affinityRead && report.affinity == kExcludeFromCaptureAffinity
        && !report.layered;
}

} // namespace kavro::win
