#pragma once
// The host command "set_content_protection" { "name": <window label> }: excludes that window from
// screen capture. Registered at start-up with its argument checks; the work itself is supplied by the
// prompter window's code through setBody() (until then a valid call fails with an error text).
#include "host/HostCommandRegistry.h"

namespace kavro {

class ContentProtectionCommand {
public:
    static constexpr const char* kName = "set_content_protection";
    // Receives the window label from a valid call and completes with null or an error text.
    using Body = std::function<void(const QString& windowLabel, Callback<Json> done)>;

    explicit ContentProtectionCommand(HostCommandRegistry& registry);

    void setBody(Body body) { m_body = std::move(body); }

private:
    Body m_body;
};

} // namespace kavro
