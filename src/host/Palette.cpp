/*
 * Turns the stored palette setting into a light or dark scheme and builds the matching QPalette.
 * Both schemes use the program's own colors for highlight and links. schemeForMode reads the
 * setting through settings::paletteMode, so any stored value other than "system" or "dark" gives
 * the light scheme.
 */
#include "host/Palette.h"

#include "host/HostSettings.h"

namespace kavro {

ColorScheme schemeForMode(const Json& paletteMode, bool systemPrefersDark)
{
    // Example: stored "system" on a system that prefers dark gives Dark, while stored 42 or "blue"
    // gives Light.
    switch (settings::paletteMode.read(paletteMode)) {
    case PaletteMode::System:
        return systemPrefersDark ? ColorScheme::Dark : ColorScheme::Light;
    case PaletteMode::Dark:
        return ColorScheme::Dark;
    case PaletteMode::Light:
        break;
    }
    return ColorScheme::Light;
}

QColor errorColor(ColorScheme scheme)
{
    return scheme == ColorScheme::Dark ? colors::errorDark : colors::errorLight;
}

QPalette paletteFor(ColorScheme scheme)
{
    QPalette p;
    if (scheme == ColorScheme::Dark) {
        // Qt's standard dark values (Fusion's dark palette, as Qt 6.5 builds it).
        const QColor window(0x35, 0x35, 0x35);
        const QColor base(0x2a, 0x2a, 0x2a);
        const QColor text(0xf0, 0xf0, 0xf0);
        const QColor disabled(0x7f, 0x7f, 0x7f);
        // The constructor takes window text, button, light, dark, mid, text, bright text, base and
        // window in that order. Light is the window color lightened by factor 150, dark is halved
        // (darker(200)) and mid is darker(150).
        p = QPalette(text, window, window.lighter(150), window.darker(200), window.darker(150), text, text,
            base, window);
        p.setColor(QPalette::AlternateBase, window);
        p.setColor(QPalette::ToolTipBase, base);
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::PlaceholderText, disabled);
        for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
            p.setColor(QPalette::Disabled, role, disabled);
        }
        p.setColor(QPalette::Link, colors::secondary);
        p.setColor(QPalette::LinkVisited, colors::primary.lighter(130));
    } else {
        // Qt's standard light values (Fusion's light palette).
        const QColor window(0xef, 0xef, 0xef);
        const QColor text(Qt::black);
        p = QPalette(
            text, window, Qt::white, window.darker(150), window.darker(130), text, text, Qt::white, window);
        p.setColor(QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7));
        p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
        p.setColor(QPalette::ToolTipText, text);
        p.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
        for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
            p.setColor(QPalette::Disabled, role, QColor(0xbe, 0xbe, 0xbe));
        }
        p.setColor(QPalette::Link, colors::primary.darker(120));
        p.setColor(QPalette::LinkVisited, colors::primary.darker(160));
    }
    // Highlight and highlighted text are set after both branches, so selections use the same
    // colors in either scheme.
    p.setColor(QPalette::Highlight, colors::primary);
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

} // namespace kavro
