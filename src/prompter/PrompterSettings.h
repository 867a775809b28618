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

// Mirroring of the prompter's text surface, for reading through a beam splitter: truth values; anything
// else reads as false.
inline const SettingKey<bool> mirrorHorizontal { "mirrorHorizontal", false, readFlag };
inline const SettingKey<bool> mirrorVertical { "mirrorVertical", false, readFlag };
// The eye-line guide: its height as a fraction (0 to 1) of the prompter window, or null for none; numbers
// are clamped into 0..1, anything else reads as none.
inline const SettingKey<std::optional<double>> eyeLine { "eyeLine", nullptr, readOptionalNumber<double>,
    SettingBounds<double> { 0.0, 1.0 } };

// The accelerator texts of the prompter's four global shortcuts (HotkeyBindings in PrompterShortcuts.h);
// an empty text means the action has no shortcut.
inline const SettingKey<HotkeyBindings> hotkeys { "hotkeys",
    Json { { "play", "ctrl + space" }, { "reset", "ctrl + shift + r" }, { "forward", "ctrl + alt + down" },
        { "backward", "ctrl + alt + up" } },
    [](const Json& stored, const SettingKey<HotkeyBindings>&) { return HotkeyBindings::fromJson(stored); } };

} // namespace kavro::settings
