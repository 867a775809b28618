#pragma once
// The host command "set_content_protection" { "name": <window label> }: excludes that window from
// screen capture. Registered at start-up with its argument checks; the work is attached once the
// windows exist (attach()), and until then a valid call fails with an error text.
//
// The work runs synchronously on the GUI thread, start to end: find the window by label, take its
// native handle, ask the platform to exclude it, answer null. The answer reaches the caller later,
// through the registry, never from inside the call. The answer is null whatever the system said about
// the window; what it said is recorded in the CaptureStatus given to attach(), where the prompter
// window learns whether it really is hidden from capture. The command is the context of its
// registration: once it is destroyed, a call fails as for an unknown command.
#include "host/HostCommandRegistry.h"
#include "host/platform/ContentProtection.h"

#include <optional>

class QWindow;

namespace kavro {

class CaptureStatus;
class ContentProtection;

class ContentProtectionCommand : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kName = "set_content_protection";
    // Receives the window label from a valid call and completes with null or an error text.
    using Body = std::function<void(const QString& windowLabel, Callback<Json> done)>;
    // The window of a label: nullopt when there is none, nullptr when it has no native window.
    using WindowLookup = std::function<std::optional<QWindow*>(const QString& label)>;

    explicit ContentProtectionCommand(HostCommandRegistry& registry, QObject* parent = nullptr);

    void setBody(Body body) { m_body = std::move(body); }

    // The real work: windows found through `windows`, excluded through `protection`, the system's
    // answer for each label recorded in `status` when given. All must outlive this command.
    void attach(ContentProtection& protection, WindowLookup windows, CaptureStatus* status = nullptr);

    // One run of the work, answered at once through `done`; returns what the system said about the
    // window, nothing when the window was not found or had no native handle.
    static std::optional<CaptureExclusion> protect(ContentProtection& protection, const WindowLookup& windows,
        const QString& label, const Callback<Json>& done);

private:
    Body m_body;
};

} // namespace kavro
