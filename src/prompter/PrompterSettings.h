#pragma once
// Settings entries owned by the prompter.
#include "host/SettingKey.h"

namespace kavro::settings {

// Size of the prompter's body text, in pixels.
inline const SettingKey fontSize{"fontSize", 14};
// Colour of the prompter's text, a CSS colour text used unchanged.
inline const SettingKey fontColor{"fontColor", "#000000"};
// Red, green and blue of the prompter's background (see PrompterColors for the reading rule).
inline const SettingKey backgroundColor{"backgroundColor", "#FFFFFF"};
// Opacity of the prompter's background, 0 to 1.
inline const SettingKey backgroundAlpha{"backgroundAlpha", 0.5};
// Playback speed, 0.01 to 1.
inline const SettingKey speed{"speed", 0.6};

// The accelerator texts of the prompter's four global shortcuts (HotkeyBindings in PrompterShortcuts.h);
// an empty text means the action has no shortcut.
inline const SettingKey hotkeys{"hotkeys", Json{{"play", "ctrl + space"},
                                                {"reset", "ctrl + shift + r"},
                                                {"forward", "ctrl + alt + down"},
                                                {"backward", "ctrl + alt + up"}}};

} // namespace kavro::settings
