// The Win32 capture exclusion (ContentProtectionWin) against the real user32 and dwmapi: built with
// mingw-w64 and run under Wine. Wine's SetWindowDisplayAffinity and GetWindowDisplayAffinity are stubs,
// so this checks:
//  - the call path on real top-level windows: both native calls are made, the window survives them, a
//    layered window is made unlayered first and kept so (later style changes cannot layer it again);
//  - the read-back against what Wine really returns (never "hidden": Wine excludes nothing);
//  - the verdict logic against stand-ins for the two affinity calls (labelled "stand-in" below), since
//    Wine cannot produce a confirmed exclusion.
#include "host/platform/ContentProtectionWin.h"

#include <cstdio>

namespace {

int failures = 0;

void check(bool ok, const char* what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

HWND makeWindow(DWORD exStyle, DWORD style)
{
    return CreateWindowExW(exStyle, L"KavroCaptureTest", L"capture test", style, 100, 100, 320, 240, nullptr,
        nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Stand-ins for SetWindowDisplayAffinity / GetWindowDisplayAffinity: what a system would answer.
struct StandIn {
    BOOL setAnswer = TRUE;
    DWORD setError = 0;
    BOOL getAnswer = TRUE;
    DWORD stored = 0; // what the read-back returns
    DWORD getError = 0;
    HWND lastWindow = nullptr;
    DWORD lastRequested = 0;
};
StandIn standIn;

BOOL WINAPI standInSet(HWND window, DWORD affinity)
{
    standIn.lastWindow = window;
    standIn.lastRequested = affinity;
    if (!standIn.setAnswer)
        SetLastError(standIn.setError);
    return standIn.setAnswer;
}

BOOL WINAPI standInGet(HWND, DWORD* affinity)
{
    if (!standIn.getAnswer) {
        SetLastError(standIn.getError);
        return FALSE;
    }
    *affinity = standIn.stored;
    return TRUE;
}

struct VerdictCase {
    const char* what;
    StandIn system;
    bool hidden;
};

} // namespace

int main()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KavroCaptureTest";
    check(RegisterClassW(&windowClass) != 0, "window class registered");

    // A frameless top-level window like the prompter (popup, no caption), not layered.
    HWND plain = makeWindow(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE);
    check(plain != nullptr, "plain popup window created");
    check(kavro::win::kExcludeFromCaptureAffinity == 0x11, "WDA_EXCLUDEFROMCAPTURE is 0x11");

    // What Wine answers: its display affinity is a stub, so the window is never confirmed hidden.
    const kavro::win::CaptureExclusionReport report = kavro::win::excludeFromCapture(plain);
    std::printf("info: Wine: DwmExtendFrameIntoClientArea 0x%08lx, SetWindowDisplayAffinity %d (error %lu), "
                "GetWindowDisplayAffinity %d -> 0x%lx (error %lu)\n",
        static_cast<unsigned long>(report.extendFrame), int(report.affinitySet), report.affinityError,
        int(report.affinityRead), report.affinity, report.readError);
    check(!report.wasLayered && !report.layered, "a popup window is not reported as layered");
    check(report.affinitySet || report.affinityError != 0, "a refused affinity comes with its error code");
    check(report.affinityRead || report.readError != 0, "a failed read-back comes with its error code");
    check(!report.affinityRead || report.affinity != kavro::win::kExcludeFromCaptureAffinity,
        "Wine does not read back WDA_EXCLUDEFROMCAPTURE (its stub excludes nothing)");
    check(
        !kavro::win::hiddenFromCapture(report), "under Wine the window is reported NOT hidden from capture");
    check(IsWindow(plain) && IsWindowVisible(plain), "the window is still there and visible after the calls");
    check((GetWindowLongPtrW(plain, GWL_EXSTYLE) & WS_EX_LAYERED) == 0,
        "the calls do not make the window layered");

    // A second request on the same window is harmless (set_content_protection may be called again).
    kavro::win::excludeFromCapture(plain);
    check(IsWindow(plain) != FALSE, "a second request leaves the window in place");

    // The verdict, against stand-ins of a system that answers in each of these ways.
    kavro::win::DisplayAffinityApi api;
    api.set = &standInSet;
    api.get = &standInGet;
    const VerdictCase cases[] = {
        { "stand-in: accepted and read back as WDA_EXCLUDEFROMCAPTURE -> hidden", { TRUE, 0, TRUE, 0x11, 0 },
            true },
        { "stand-in: accepted but read back as WDA_MONITOR (before Windows 10 2004) -> not hidden",
            { TRUE, 0, TRUE, 0x01, 0 }, false },
        { "stand-in: accepted but read back as WDA_NONE -> not hidden", { TRUE, 0, TRUE, 0x00, 0 }, false },
        { "stand-in: accepted but the read-back fails -> not hidden",
            { TRUE, 0, FALSE, 0, ERROR_ACCESS_DENIED }, false },
        { "stand-in: refused (error 8), an older 0x11 still read back -> not hidden",
            { FALSE, ERROR_NOT_ENOUGH_MEMORY, TRUE, 0x11, 0 }, false },
        { "stand-in: refused and nothing read back -> not hidden",
            { FALSE, ERROR_NOT_ENOUGH_MEMORY, FALSE, 0, ERROR_INVALID_WINDOW_HANDLE }, false },
    };
    for (const VerdictCase& c : cases) {
        standIn = c.system;
        const kavro::win::CaptureExclusionReport r = kavro::win::excludeFromCapture(plain, api);
        const bool requested = standIn.lastWindow == plain && standIn.lastRequested == 0x11;
        const bool errorsKept = (r.affinitySet || r.affinityError == c.system.setError)
            && (r.affinityRead || r.readError == c.system.getError);
        check(requested && errorsKept && kavro::win::hiddenFromCapture(r) == c.hidden, c.what);
    }

    // A layered window (what Qt makes of a frameless translucent window) is recognised, made unlayered
    // before the affinity is asked for, and stays on the screen.
    HWND layered = makeWindow(WS_EX_LAYERED | WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE);
    check(layered != nullptr, "layered window created");
    SetLayeredWindowAttributes(layered, 0, 255, LWA_ALPHA);
    check(kavro::win::isLayeredWindow(layered), "a layered window is recognised");
    standIn = { TRUE, 0, TRUE, 0x11, 0 };
    const kavro::win::CaptureExclusionReport unlayered = kavro::win::excludeFromCapture(layered, api);
    check(unlayered.wasLayered, "the report names the window that was layered");
    check(!unlayered.layered && !kavro::win::isLayeredWindow(layered),
        "the layered style is removed before the request");
    check(kavro::win::hiddenFromCapture(unlayered),
        "stand-in: once unlayered, a confirmed affinity counts as hidden");
    check(IsWindow(layered) && IsWindowVisible(layered), "the formerly layered window is still shown");
    check(!kavro::win::removeLayered(layered), "removing the style again reports nothing to remove");

    // The toolkit sets WS_EX_LAYERED again when it shows and repaints the window: the subclass installed
    // by the request takes it out of every later style change, and leaves the other bits alone.
    SetWindowLongPtrW(layered, GWL_EXSTYLE, GetWindowLongPtrW(layered, GWL_EXSTYLE) | WS_EX_LAYERED);
    check(!kavro::win::isLayeredWindow(layered),
        "setting WS_EX_LAYERED again has no effect on the guarded window");
    SetWindowLongPtrW(
        layered, GWL_EXSTYLE, GetWindowLongPtrW(layered, GWL_EXSTYLE) | WS_EX_TOOLWINDOW | WS_EX_LAYERED);
    check((GetWindowLongPtrW(layered, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0
            && !kavro::win::isLayeredWindow(layered),
        "other extended styles still change on the guarded window");
    check(kavro::win::keepUnlayered(layered), "guarding a window twice is harmless");

    // The tool-window style (no taskbar button) comes off; a window without it is left alone.
    check(kavro::win::showInTaskbar(layered)
            && (GetWindowLongPtrW(layered, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0,
        "the tool-window style is removed");
    check(!kavro::win::showInTaskbar(layered), "a window without the tool-window style is left as it is");

    // An unguarded window can be layered again: the guard is per window.
    HWND other = makeWindow(WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE);
    SetWindowLongPtrW(other, GWL_EXSTYLE, GetWindowLongPtrW(other, GWL_EXSTYLE) | WS_EX_LAYERED);
    check(kavro::win::isLayeredWindow(other), "an unguarded window still becomes layered");
    DestroyWindow(other);

    // A window still layered at the read-back never counts as hidden, whatever the affinity reads.
    kavro::win::CaptureExclusionReport stillLayered = unlayered;
    stillLayered.layered = true;
    check(!kavro::win::hiddenFromCapture(stillLayered), "a layered window never counts as hidden");

    const HRESULT composed = kavro::win::composeWithAlpha(layered);
    std::printf("info: Wine: DwmEnableBlurBehindWindow 0x%08lx\n", static_cast<unsigned long>(composed));
    check(IsWindow(layered) && !kavro::win::isLayeredWindow(layered),
        "composing with alpha does not layer the window");

    DestroyWindow(layered);
    DestroyWindow(plain);
    std::printf("%s\n", failures ? "FAILED" : "OK");
    return failures ? 1 : 0;
}
