// The one place that chooses the capture-exclusion implementation of the platform.
#include "host/platform/ContentProtection.h"

namespace kavro {

#if defined(KAVRO_PLATFORM_WINDOWS)
// Defined with WinContentProtection, which answers Hidden only when the affinity reads back as
// WDA_EXCLUDEFROMCAPTURE on an unlayered window.
std::unique_ptr<ContentProtection> createWinContentProtection();
#elif defined(KAVRO_PLATFORM_X11)
std::unique_ptr<ContentProtection> createX11ContentProtection();
#endif

// The preprocessor picks the branch at build time, and every branch returns a non-null object.
std::unique_ptr<ContentProtection> createContentProtection()
{
#if defined(KAVRO_PLATFORM_WINDOWS)
    return createWinContentProtection();
#elif defined(KAVRO_PLATFORM_X11)
    return createX11ContentProtection();
#else
    // available() is false here, the reason is logged on the first excludeFromCapture only, and
    // each call answers Unavailable.
    return createUnavailableContentProtection(
        QStringLiteral("this platform cannot exclude windows from screen capture; they stay visible to it"));
#endif
}

} // namespace kavro
