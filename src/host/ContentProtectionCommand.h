#pragma once
// The host command "set_content_protection" { "name": <window label> }: excludes that window from
// screen capture. Registered at start-up with its argument checks; the work is attached once the
// windows exist (attach()), and until then a valid call fails with an error text.
//
// The work runs synchronously on the GUI thread, start to end: find the window by label, take its
// native handle, ask the platform to exclude it, answer null. The answer reaches the caller later,
// through the registry, never from inside the call.
#include "host/HostCommandRegistry.h"

#include <optional>

class QWindow;

namespace kavro {

class ContentProtection;

class ContentProtectionCommand {
public:
    static constexpr const char* kName = "set_content_protection";
    // Receives the window label from a valid call and completes with null or an error text.
    using Body = std::function<void(const QString& windowLabel, Callback<Json> done)>;
    // The window of a label: nullopt when there is none, nullptr when it has no native window.
    using WindowLookup = std::function<std::optional<QWindow*>(const QString& label)>;

    explicit ContentProtectionCommand(HostCommandRegistry& registry);

    void setBody(Body body) { m_body = std::move(body); }

    // The real work: windows found through `windows`, excluded through `protection`. Both must outlive
    // this command.
    void attach(ContentProtection& protection, WindowLookup windows);

    // One run of the work, answered at once through `done`.
    static void protect(ContentProtection& protection, const WindowLookup& windows, const QString& label,
                        const Callback<Json>& done);

private:
    Body m_body;
};

} // namespace kavro
