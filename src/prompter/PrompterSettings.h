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

// The 3-2-1 before playback starts from the top: anything but JSON false reads as on.
inline const SettingKey countdown { "countdown", true };

// Mirroring of the prompter's text surface, for reading through a beam splitter: truth values; anything
// else reads as false (PrompterColors: prompterFlag).
inline const SettingKey mirrorHorizontal { "mirrorHorizontal", false };
inline const SettingKey mirrorVertical { "mirrorVertical", false };
// The eye-line guide: its height as a fraction (0 to 1) of the prompter window, or null for none; numbers
// are clamped into 0..1, anything else reads as none (PrompterColors: prompterEyeLine).
inline const SettingKey eyeLine { "eyeLine", nullptr };

// The accelerator texts of the prompter's global shortcuts (HotkeyBindings in PrompterShortcuts.h); an
// empty text means the action has no shortcut. "faster" and "slower" came later: a stored object without
// them has them at their defaults.
inline const SettingKey hotkeys { "hotkeys",
    Json { { "play", "ctrl + space" }, { "reset", "ctrl + shift + r" }, { "forward", "ctrl + alt + down" },
        { "backward", "ctrl + alt + up" }, { "faster", "ctrl + alt + plus" },
        { "slower", "ctrl + alt + -" } } };
// The accelerator texts that the system refused at the prompter's latest binding because another program
// holds the combination (written by the prompter window, marked on the shortcut page): an array of texts.
inline const SettingKey hotkeysTaken { "hotkeysTaken", Json::array() };

} // namespace kavro::settings
