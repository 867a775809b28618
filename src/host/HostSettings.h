#pragma once
// Settings entries owned by the host (the interface root).
#include "host/SettingKey.h"

namespace kavro::settings {

// "system" follows the operating system's preference, "dark" is dark, anything else is light.
inline const SettingKey paletteMode { "paletteMode", "system" };

} // namespace kavro::settings
