// The one place that chooses which native key-code table applies on this platform.
#include "host/platform/KeyPosition.h"

namespace kavro {

KeyPosition keyPositionOfNativeScanCode(quint32 nativeScanCode)
{
    if (nativeScanCode == 0) {
        return KeyPosition::None;
    }
#if defined(KAVRO_PLATFORM_WINDOWS)
    return keyPositionOfWindowsScanCode(nativeScanCode);
#elif defined(KAVRO_PLATFORM_X11)
    return keyPositionOfX11Keycode(nativeScanCode);
#else
    return KeyPosition::None;
#endif
}

} // namespace kavro
