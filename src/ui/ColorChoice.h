#pragma once
// How the appearance page reads and writes the prompter's colour entries ("fontColor",
// "backgroundColor"). Reading is as lenient as the prompter's own readers: any CSS colour text the
// prompter draws is understood, and anything else falls back without complaint. Writing is strict:
// "#" and six lower-case hexadecimal digits; the transparency is not kept, except that black at full
// transparency is written as "transparent".
#include "host/Json.h"

#include <QColor>
#include <QString>
#include <optional>

namespace kavro {

// The text written for a colour chosen in the picker.
QString colorChoiceText(const QColor& color);

// The caption of a colour button: the stored text as it stands (a value that is not a text shows as its
// JSON text; null shows nothing).
QString colorCaption(const Json& value);
// The colour the caption is drawn in: the stored text as a CSS colour, or nothing (the button's own
// text colour) when it is none.
std::optional<QColor> colorCaptionColor(const Json& value);

// Where the picker starts for the stored value: its CSS colour; for the background also the prompter's
// reading of hex pairs ("#ff00ff00" style texts); black otherwise.
QColor pickerStartColor(const Json& value, bool background);

} // namespace kavro
