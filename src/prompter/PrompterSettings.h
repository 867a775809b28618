#pragma once
// Settings entries owned by the prompter.
#include "host/SettingKey.h"

namespace kavro::settings {

// Size of the prompter's body text, in pixels.
inline const SettingKey fontSize { "fontSize", 14 };
// Colour of the prompter's text, a CSS colour text used unchanged.
inline const SettingKey fontColor { "fontColor", "#000000" };
// Red, green and blue of the prompter's background (see PrompterColors for the reading rule).
inline const SettingKey backgroundColor { "backgroundColor", "#FFFFFF" };
// Opacity of the prompter's background, 0 to 1.
inline const SettingKey backgroundAlpha { "backgroundAlpha", 0.5 };
// Playback speed, 0.01 to 1.
inline const SettingKey speed { "speed", 0.6 };

// Mirroring of the prompter's text surface, for reading through a beam splitter: truth values; anything
// else reads as false (PrompterColors: prompterFlag).
inline const SettingKey mirrorHorizontal { "mirrorHorizontal", false };
inline const SettingKey mirrorVertical { "mirrorVertical", false };
// The eye-line guide: its height as a fraction (0 to 1) of the prompter window, or null for none; numbers
// are clamped into 0..1, anything else reads as none (PrompterColors: prompterEyeLine).
inline const SettingKey eyeLine { "eyeLine", nullptr };

// The accelerator texts of the prompter's four global shortcuts (HotkeyBindings in PrompterShortcuts.h);
// an empty text means the action has no shortcut.
inline const SettingKey hotkeys { "hotkeys",
    Json { { "play", "ctrl + space" }, { "reset", "ctrl + shift + r" }, { "forward", "ctrl + alt + down" },
        { "backward", "ctrl + alt + up" } } };

} // namespace kavro::settings
