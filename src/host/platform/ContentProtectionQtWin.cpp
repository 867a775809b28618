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
        // A frameless translucent raster window becomes a layered window (painted with
        // UpdateLayeredWindow), and the display affinity does not take on layered windows. An OpenGL
        // surface is presented by DWM with its alpha instead, so the window stays unlayered.
        if (window.surfaceType() != QSurface::RasterSurface) {
            return;
        }
        const bool created = window.handle() != nullptr;
        if (created) {
            window.destroy();
        }
        window.setSurfaceType(QSurface::OpenGLSurface);
        if (created) {
            window.create();
        }
    }

    void excludeFromCapture(quintptr nativeHandle) override
    {
        const win::CaptureExclusionReport report
            = win::excludeFromCapture(reinterpret_cast<HWND>(nativeHandle));
        // One line per request, so that a run can show the call was made on the window's real handle.
        // The answers do not change the outcome: where the affinity is refused (older Windows, Wine's
        // stub) or the window is layered, the window stays visible to capture and the request is done.
        qCInfo(lcCapture).nospace() << "capture exclusion requested for window 0x" << Qt::hex << nativeHandle
                                    << ": DwmExtendFrameIntoClientArea 0x" << quint32(report.extendFrame)
                                    << ", SetWindowDisplayAffinity "
                                    << (report.affinitySet ? "set" : "refused") << Qt::dec << " (error "
                                    << report.affinityError << ")"
                                    << (report.layered ? ", the window is layered" : "");
    }

    bool available() const override { return true; }
};

} // namespace

std::unique_ptr<ContentProtection> createWinContentProtection()
{
    return std::make_unique<WinContentProtection>();
}

} // namespace kavro
