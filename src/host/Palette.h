#pragma once
// The interface's two colour schemes. Both share the brand colours; every other colour is the
// toolkit's standard light or dark value (Fusion's palettes), so widgets look native to Qt.
#include "host/Json.h"

#include <QColor>
#include <QPalette>

namespace kavro {

enum class ColorScheme { Light, Dark };

namespace colors {
inline const QColor primary { 0x4c, 0xaf, 0x50 }; // #4caf50
inline const QColor secondary { 0x00, 0xe6, 0x76 }; // #00e676
inline const QColor grey100 { 0xf5, 0xf5, 0xf5 };
inline const QColor grey300 { 0xe0, 0xe0, 0xe0 };
inline const QColor grey800 { 0x42, 0x42, 0x42 };
inline const QColor grey900 { 0x21, 0x21, 0x21 };
inline const QColor errorLight { 0xd3, 0x2f, 0x2f }; // standard error red, light scheme
inline const QColor errorDark { 0xf4, 0x43, 0x36 }; // standard error red, dark scheme
} // namespace colors

// "paletteMode": "system" follows the OS preference, "dark" is dark, any other value is light.
ColorScheme schemeForMode(const Json& paletteMode, bool systemPrefersDark);

// The full palette of a scheme. Highlight and links use the primary colour.
QPalette paletteFor(ColorScheme scheme);
QColor errorColor(ColorScheme scheme);

} // namespace kavro
