// The one place that chooses the installer hand-off of the platform the program was built for.
#include "host/platform/InstallerHandoff.h"

namespace kavro {

#if defined(KAVRO_PLATFORM_WINDOWS)
std::unique_ptr<InstallerHandoff> createWinInstallerHandoff();
#endif

std::unique_ptr<InstallerHandoff> createInstallerHandoff()
{
#if defined(KAVRO_PLATFORM_WINDOWS)
    return createWinInstallerHandoff();
#else
    return createUnsupportedInstallerHandoff(QStringLiteral("this update installs on Windows only"));
#endif
}

} // namespace kavro
