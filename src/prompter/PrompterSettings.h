#pragma once
// Settings entries owned by the prompter, each with its reading rule and bounds: the prompter view, the
// playback engine and the settings pages all read them through these keys (PrompterColors holds the
// colour rules).
#include "host/SettingKey.h"
#include "prompter/PrompterColors.h"
#include "prompter/PrompterShortcuts.h"

#include <QColor>
#include <optional>

namespace kavro::settings {

// Size of the prompter's body text, in pixels: a number, rounded to whole pixels and kept within the
// settings page's slider range; anything else is the default.
inline const SettingKey<int> fontSize { "fontSize", 14, readNumber<int>, SettingBounds<int> { 12, 100 } };
// Colour of the prompter's text, a CSS colour text used unchanged; an unusable one is the dark palette's
// text colour, white (readTextColor).
inline const SettingKey<QColor> fontColor { "fontColor", "#000000", readTextColor };
// Red, green and blue of the prompter's background; an unusable text reads as an invalid colour: no
// background at all (readBackgroundColor). prompterBackground() adds "backgroundAlpha".
inline const SettingKey<QColor> backgroundColor { "backgroundColor", "#FFFFFF", readBackgroundColor };
// Opacity of the prompter's background, 0 to 1.
inline const SettingKey<double> backgroundAlpha { "backgroundAlpha", 0.5, readNumber<double>,
    SettingBounds<double> { 0.0, 1.0 } };
// Playback speed, 0.01 to 1.
inline const SettingKey<double> speed { "speed", 0.6, readNumber<double>,
    SettingBounds<double> { 0.01, 1.0 } };

// The 3-2-1 before playback starts from the top: anything but JSON false reads as on.
inline const SettingKey countdown { "countdown", true };

// Mirroring of the prompter's text surface, for reading through a beam splitter: truth values; anything
// else reads as false.
inline const SettingKey<bool> mirrorHorizontal { "mirrorHorizontal", false, readFlag };
inline const SettingKey<bool> mirrorVertical { "mirrorVertical", false, readFlag };
// The eye-line guide: its height as a fraction (0 to 1) of the prompter window, or null for none; numbers
// are clamped into 0..1, anything else reads as none.
inline const SettingKey<std::optional<double>> eyeLine { "eyeLine", nullptr, readOptionalNumber<double>,
    SettingBounds<double> { 0.0, 1.0 } };

// The accelerator texts of the prompter's global shortcuts (HotkeyBindings in PrompterShortcuts.h); an
// empty text means the action has no shortcut. "faster" and "slower" came later: a stored object without
// them has them at their defaults.
inline const SettingKey<HotkeyBindings> hotkeys { "hotkeys",
    Json { { "play", "ctrl + space" }, { "reset", "ctrl + shift + r" }, { "forward", "ctrl + alt + down" },
        { "backward", "ctrl + alt + up" }, { "faster", "ctrl + alt + plus" },
        { "slower", "ctrl + alt + -" } },
    [](const Json& stored, const SettingKey<HotkeyBindings>&) { return HotkeyBindings::fromJson(stored); } };
// The accelerator texts that the system refused at the prompter's latest binding because another program
// holds the combination (written by the prompter window, marked on the shortcut page): an array of texts.
inline const SettingKey hotkeysTaken { "hotkeysTaken", Json::array() };

} // namespace kavro::settings
