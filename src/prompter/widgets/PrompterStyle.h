#pragma once
// The prompter's fixed look: it always uses the dark palette, whatever "paletteMode" says, and draws its
// icons itself (white circles with the glyph cut out, a cross in the error colour).
#include <QColor>
#include <QIcon>
#include <QPalette>

namespace kavro::prompter {

inline const QColor kPrimary(0x4c, 0xaf, 0x50);
inline const QColor kPrimaryTrack(0x26, 0x57, 0x28); // the primary colour at half brightness
inline const QColor kError(0xf4, 0x43, 0x36); // the dark palette's error colour

QPalette darkPalette();

enum class Glyph { Replay, Play, Pause, Close };
// An icon of `size` px: Replay/Play/Pause as a white disc with the glyph see-through, Close as a cross.
QIcon glyphIcon(Glyph glyph, int size);

} // namespace kavro::prompter
