#pragma once
// A settings entry: its key and the value that stands for it while nothing usable is stored. Each
// area declares the entries it owns next to the code that uses them (e.g. prompter/PrompterSettings.h).
#include "host/Json.h"

namespace kavro {

struct SettingKey {
    const char* name;
    Json defaultValue; // for an entry without a default ("note") this is null: "no value"
};

} // namespace kavro
