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
        const win::CaptureExclusionReport report = win::excludeFromCapture(reinterpret_cast<HWND>(nativeHandle));
        if (report.layered || !report.affinitySet) {
            // The window stays visible to capture; the request itself still counts as done.
            qCInfo(lcCapture) << "capture exclusion did not take: layered" << report.layered << "affinity error"
                              << report.affinityError;
        }
    }

    bool available() const override { return true; }
};

} // namespace

std::unique_ptr<ContentProtection> createWinContentProtection()
{
    return std::make_unique<WinContentProtection>();
}

} // namespace kavro
