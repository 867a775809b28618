#pragma once
// How the prompter reads its appearance entries. Every reader accepts any JSON value: what it cannot use
// falls back as described, so a damaged entry never breaks the view.
#include "host/Json.h"

#include <QColor>
#include <QString>
#include <optional>

namespace kavro {

// The background from "backgroundColor" and "backgroundAlpha". The text's successive pairs of word
// characters ([A-Za-z0-9_]) are read as hexadecimal numbers from their leading hex digits; no pair at all
// gives black; fewer than three pairs, or one of the first three not starting with a hex digit, make the
// colour unusable (nullopt: no background at all, fully see-through). "#fff" and "transparent" are such.
std::optional<QColor> prompterBackground(const QString& colorText, double alpha);
std::optional<QColor> prompterBackground(const Json& color, const Json& alpha);

// A CSS colour text (#rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba(), a colour name, "transparent");
// nullopt when it is none of these.
std::optional<QColor> parseCssColor(const QString& text);
// The text colour from "fontColor": unusable values give the dark palette's text colour, white.
QColor prompterTextColor(const Json& value);

// "backgroundAlpha" as 0..1 (clamped); not a number gives the default 0.5.
double prompterAlpha(const Json& value);
// "fontSize" in pixels, 1..400; not a positive number gives the default 14.
int prompterFontSize(const Json& value);
// "speed" as a number (not clamped here); not a number gives the default 0.6.
double prompterSpeed(const Json& value);

// A truth value of "mirrorHorizontal"/"mirrorVertical": true only for JSON true.
bool prompterFlag(const Json& value);
// "eyeLine" as a fraction 0..1 (clamped); nullopt (no guide) for null and anything that is not a number.
std::optional<double> prompterEyeLine(const Json& value);

// Progress in percent for a scroll offset: offset / (scrollHeight - clientHeight) × 100; 0 when the area
// cannot scroll (the division would be 0 / 0).
double scrollProgress(int offset, int maximum);

} // namespace kavro
