#pragma once
// Settings entries owned by the notes area.
#include "host/SettingKey.h"

namespace kavro::settings {

// The current note's tree (a NoteDocument, or "" for a note never edited), read as stored. No default:
// while the entry is absent the value is null, and the prompter shows the built-in document.
inline const SettingKey<Json> note { "note", nullptr };

} // namespace kavro::settings
