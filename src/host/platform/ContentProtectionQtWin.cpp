// Windows: the Qt side of capture exclusion. The native calls live in ContentProtectionWin.cpp.
#include "host/platform/ContentProtection.h"
#include "host/platform/ContentProtectionWin.h"

#include <QLoggingCategory>
#include <QWindow>

namespace kavro {

namespace {

Q_LOGGING_CATEGORY(lcCapture, "kavro.capture")

class WinContentProtection final : public ContentProtection {
public:
    void prepareWindow(QWindow& window) override
    {
        // The display affinity is refused on layered windows (WS_EX_LAYERED), and Qt makes every window
        // that is frameless (Qt::FramelessWindowHint) and translucent layered: it paints it with
        // UpdateLayeredWindow on every flush, so the style cannot simply be taken off. An OpenGL surface
        // avoids the flush but is layered as well, and is drawn black under Wine once unlayered.
        // Qt paints a translucent window without the frameless hint with BitBlt, unlayered, and a splash
        // screen is a plain WS_POPUP window without any frame: the prompter window becomes one, keeps its
        // taskbar button (a tool-window style is taken off again), is kept unlayered, and DWM composes
        // it with the alpha of its pixels.
        Qt::WindowFlags flags = window.flags();
        flags &= ~(Qt::WindowType_Mask | Qt::FramelessWindowHint);
        window.setFlags(flags | Qt::SplashScreen);
        const HWND hwnd = reinterpret_cast<HWND>(window.winId());
        const bool wasToolWindow = win::showInTaskbar(hwnd);
        const bool guarded = win::keepUnlayered(hwnd);
        const HRESULT composed = win::composeWithAlpha(hwnd);
        qCInfo(lcCapture).nospace() << "prompter window 0x" << Qt::hex << quintptr(hwnd) << " readied: "
                                    << (guarded ? "kept unlayered"
                                                : "layered style removed once (no subclass)")
                                    << (wasToolWindow ? ", tool-window style removed" : "")
                                    << ", DwmEnableBlurBehindWindow 0x" << quint32(composed);
    }

    CaptureExclusion excludeFromCapture(quintptr nativeHandle) override
    {
        const win::CaptureExclusionReport report
            = win::excludeFromCapture(reinterpret_cast<HWND>(nativeHandle));
        const bool hidden = win::hiddenFromCapture(report);
        // One line per request, so that a run can show the call was made on the window's real handle
        // and what the system holds afterwards.
        const QString readBack = report.affinityRead
            ? QStringLiteral("0x%1").arg(report.affinity, 0, 16)
            : QStringLiteral("failed (error %1)").arg(report.readError);
        qCInfo(lcCapture).noquote().nospace()
            << "capture exclusion requested for window 0x" << Qt::hex << nativeHandle
            << ": DwmExtendFrameIntoClientArea 0x" << quint32(report.extendFrame)
            << ", SetWindowDisplayAffinity " << (report.affinitySet ? "set" : "refused") << Qt::dec
            << " (error " << report.affinityError << "), read back " << readBack
            << (report.wasLayered ? ", layered style removed" : "")
            << (report.layered ? ", the window is layered" : "")
            << (hidden ? ": hidden from capture" : ": NOT hidden from capture");
        return hidden ? CaptureExclusion::Hidden : CaptureExclusion::NotHidden;
    }

    bool available() const override { return true; }
};

} // namespace

std::unique_ptr<ContentProtection> createWinContentProtection()
{
    return std::make_unique<WinContentProtection>();
}

} // namespace kavro
