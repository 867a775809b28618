#pragma once
// Exclusion of a window from screen capture (recordings, screen shares, live streams), one
// implementation per operating system. Every call runs on the GUI thread, which owns the windows.
//
// Each request answers what the system says about the window afterwards, checked where the system
// allows it (Windows reads the display affinity back), so that the program can tell the user when the
// window is not hidden. The request itself never fails on that answer.
#include <QString>
#include <memory>

class QWindow;

namespace kavro {

// The state of a window after its exclusion from capture was asked for.
enum class CaptureExclusion {
    Hidden, // the system confirms the window is left out of captures
    NotHidden, // the system was asked, but the window stays visible to capture (refused, or not confirmed)
    Unavailable, // the system has no way to keep a window out of captures (X11, other platforms)
};

class ContentProtection {
public:
    virtual ~ContentProtection() = default;

    // Readies a window that is going to be excluded, after its native window exists and before it is
    // shown. On Windows this keeps a frameless translucent window from becoming a layered window, on
    // which the display affinity does not take.
    virtual void prepareWindow(QWindow& window) = 0;

    // Asks the system to leave the window with this native handle out of every capture, and answers
    // whether it is. Where the system cannot exclude windows, the window stays visible to capture.
    virtual CaptureExclusion excludeFromCapture(quintptr nativeHandle) = 0;

    // Whether the system can exclude windows at all (for the diagnostic log and the documentation).
    virtual bool available() const = 0;
};

// The implementation of the platform the program was built for (the only place that chooses one).
std::unique_ptr<ContentProtection> createContentProtection();

// Excludes nothing and answers Unavailable; the first request writes `reason` to the log once
// (category kavro.capture).
std::unique_ptr<ContentProtection> createUnavailableContentProtection(QString reason);

} // namespace kavro
