// The one place that chooses the precise timer source.
#include "host/platform/PreciseTimer.h"

namespace kavro {

#if defined(KAVRO_PLATFORM_LINUX)
std::unique_ptr<PreciseTimer> createPreciseTimerLinux();
#endif

std::unique_ptr<PreciseTimer> createPreciseTimer()
{
#if defined(KAVRO_PLATFORM_LINUX)
    return createPreciseTimerLinux();
#else
    return nullptr;
#endif
}

} // namespace kavro
