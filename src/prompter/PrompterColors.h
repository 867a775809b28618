#pragma once
// The colour rules of the prompter's appearance entries. Every rule accepts any JSON value: what it
// cannot use falls back as described, so a damaged entry never breaks the view. The other entries' rules
// are on their keys (prompter/PrompterSettings.h).
#include "host/Json.h"
#include "host/SettingKey.h"

#include <QColor>
#include <QString>
#include <optional>

namespace kavro {

// The background from "backgroundColor" and "backgroundAlpha". The text's successive pairs of word
// characters ([A-Za-z0-9_]) are read as hexadecimal numbers from their leading hex digits; no pair at all
// gives black; fewer than three pairs, or one of the first three not starting with a hex digit, make the
// colour unusable (nullopt: no background at all, fully see-through). "#fff" and "transparent" are such.
std::optional<QColor> prompterBackground(const QString& colorText, double alpha);
// The same from the stored values of "backgroundColor" and "backgroundAlpha" (read by their keys).
std::optional<QColor> prompterBackground(const Json& color, const Json& alpha);

// A CSS colour text (#rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba(), a colour name, "transparent");
// nullopt when it is none of these.
std::optional<QColor> parseCssColor(const QString& text);
// The reading rules of "fontColor" and "backgroundColor" (prompter/PrompterSettings.h). The text colour:
// a CSS colour text; unusable values give the dark palette's text colour, white. The background: the
// pairs rule above at full opacity; an unusable text gives an invalid QColor (no background).
QColor readTextColor(const Json& stored, const SettingKey<QColor>& key);
QColor readBackgroundColor(const Json& stored, const SettingKey<QColor>& key);

// Progress in percent for a scroll offset: offset / (scrollHeight - clientHeight) × 100; 0 when the area
// cannot scroll (the division would be 0 / 0).
double scrollProgress(int offset, int maximum);

} // namespace kavro
