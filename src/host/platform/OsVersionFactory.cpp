// The one place that chooses how the operating system's version is read.
#include "host/platform/OsVersion.h"

namespace kavro {

#if defined(KAVRO_PLATFORM_WINDOWS)
QString windowsVersionText();
#elif defined(KAVRO_PLATFORM_LINUX)
QString linuxVersionText();
#endif

QString operatingSystemVersion()
{
#if defined(KAVRO_PLATFORM_WINDOWS)
    return windowsVersionText();
#elif defined(KAVRO_PLATFORM_LINUX)
    return linuxVersionText();
#else
    return QStringLiteral("Unknown");
#endif
}

} // namespace kavro
