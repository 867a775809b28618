// The Win32 capture exclusion (ContentProtectionWin) against the real user32 and dwmapi: built with
// mingw-w64 and run under Wine. Wine's SetWindowDisplayAffinity is a stub that refuses, so what this
// checks is the call path: both native calls are made on a real top-level window, nothing depends on
// their answers, the window survives them, and a layered window is recognised as such.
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

    const kavro::win::CaptureExclusionReport report = kavro::win::excludeFromCapture(plain);
    std::printf("info: DwmExtendFrameIntoClientArea 0x%08lx, SetWindowDisplayAffinity %d (error %lu)\n",
                static_cast<unsigned long>(report.extendFrame), int(report.affinitySet), report.affinityError);
    check(!report.layered, "a popup window is not reported as layered");
    check(report.affinitySet || report.affinityError != 0, "a refused affinity comes with its error code");
    check(IsWindow(plain) && IsWindowVisible(plain), "the window is still there and visible after the calls");
    check((GetWindowLongPtrW(plain, GWL_EXSTYLE) & WS_EX_LAYERED) == 0, "the calls do not make the window layered");

    // A second request on the same window is harmless (set_content_protection may be called again).
    kavro::win::excludeFromCapture(plain);
    check(IsWindow(plain) != FALSE, "a second request leaves the window in place");

    // A layered window (what Qt makes of a frameless translucent raster window) is recognised.
    HWND layered = makeWindow(WS_EX_LAYERED | WS_EX_TOPMOST, WS_POPUP | WS_VISIBLE);
    check(layered != nullptr, "layered window created");
    check(kavro::win::isLayeredWindow(layered), "a layered window is recognised");
    check(kavro::win::excludeFromCapture(layered).layered, "the report names the layered window");

    DestroyWindow(layered);
    DestroyWindow(plain);
    std::printf("%s\n", failures ? "FAILED" : "OK");
    return failures ? 1 : 0;
}
