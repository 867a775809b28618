#pragma once
// Settings entries read by the main window's screens.
#include "host/SettingKey.h"

namespace kavro::settings {

// Whether the settings dialog lists its "调试" page; only the JSON value true shows it.
inline const SettingKey<bool> debug { "debug", false, readFlag };

} // namespace kavro::settings
