#pragma once
// Settings entries owned by the host (the interface root).
#include "host/SettingKey.h"

namespace kavro {

enum class PaletteMode { System, Dark, Light };

namespace settings {

// "system" follows the operating system's preference, "dark" is dark, anything else is light.
inline const SettingKey<PaletteMode> paletteMode { "paletteMode", "system",
    [](const Json& stored, const SettingKey<PaletteMode>&) {
        if (stored == Json("system")) {
            return PaletteMode::System;
        }
        return stored == Json("dark") ? PaletteMode::Dark : PaletteMode::Light;
    } };

} // namespace settings
} // namespace kavro
