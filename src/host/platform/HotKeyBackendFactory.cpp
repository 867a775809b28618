// The one place that chooses the hot-key backend of the platform the program was built for.
#include "host/platform/HotKeyBackend.h"

namespace kavro {

#if defined(KAVRO_PLATFORM_WINDOWS)
std::unique_ptr<HotKeyBackend> createWinHotKeyBackend();
#elif defined(KAVRO_PLATFORM_X11)
std::unique_ptr<HotKeyBackend> createX11HotKeyBackend();
#endif

std::unique_ptr<HotKeyBackend> createHotKeyBackend()
{
#if defined(KAVRO_PLATFORM_WINDOWS)
    return createWinHotKeyBackend();
#elif defined(KAVRO_PLATFORM_X11)
    if (auto backend = createX11HotKeyBackend())
        return backend;
    return createFallbackHotKeyBackend(
        QStringLiteral("no X11 connection: system-wide hot keys are unavailable"));
#else
    return createFallbackHotKeyBackend(
        QStringLiteral("system-wide hot keys are not available on this platform"));
#endif
}

} // namespace kavro
