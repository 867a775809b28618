#include "host/platform/ContentProtectionWin.h"

#include <dwmapi.h>

namespace kavro::win {

bool isLayeredWindow(HWND window)
{
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
}

CaptureExclusionReport excludeFromCapture(HWND window)
{
    CaptureExclusionReport report;
    report.layered = isLayeredWindow(window);

    // Zero margins on all four sides: the window keeps its own client area, composed by DWM.
    const MARGINS margins = {0, 0, 0, 0};
    report.extendFrame = DwmExtendFrameIntoClientArea(window, &margins);

    SetLastError(0);
    report.affinitySet = SetWindowDisplayAffinity(window, kExcludeFromCaptureAffinity);
    if (!report.affinitySet) {
        report.affinityError = GetLastError();
    }
    return report;
}

} // namespace kavro::win
