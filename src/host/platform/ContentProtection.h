#pragma once
// Exclusion of a window from screen capture (recordings, screen shares, live streams), one
// implementation per operating system. Every call runs on the GUI thread, which owns the windows.
#include <QString>

#include <memory>

class QWindow;

namespace kavro {

class ContentProtection {
public:
    virtual ~ContentProtection() = default;

    // Readies a window that is going to be excluded, after its native window exists and before it is
    // shown. On Windows this keeps a frameless translucent window from becoming a layered window, on
    // which the display affinity does not take.
    virtual void prepareWindow(QWindow& window) = 0;

    // Asks the system to leave the window with this native handle out of every capture. What the system
    // answers is not examined: where it cannot exclude windows, the window stays visible to capture.
    virtual void excludeFromCapture(quintptr nativeHandle) = 0;

    // Whether the system can exclude windows at all (for the diagnostic log and the documentation).
    virtual bool available() const = 0;
};

// The implementation of the platform the program was built for (the only place that chooses one).
std::unique_ptr<ContentProtection> createContentProtection();

// Excludes nothing; the first request writes `reason` to the log once (category kavro.capture).
std::unique_ptr<ContentProtection> createUnavailableContentProtection(QString reason);

} // namespace kavro
