#pragma once
// The interface font: Roboto 300/400/500/700 bundled with the program (":/fonts/"), with Noto Sans CJK
// (or, on Windows without it, Microsoft YaHei) as the fallback for Chinese text.
#include <QFont>

namespace kavro {

// Registers the bundled faces; returns the number loaded (4 when all are there).
int loadInterfaceFonts();
// Roboto at the toolkit's default size, falling back to Noto Sans CJK SC (Microsoft YaHei) for CJK
// characters.
QFont interfaceFont();
// `base` as the heading of a settings page (and of the heading rows inside one): 14 px, medium weight,
// so that every page of the settings dialog, whichever area builds it, heads its list alike.
QFont pageHeadingFont(QFont base);
// The height of that heading's row, the heading centred in it (and any button beside it), with 16 px
// to its left: every page's heading then sits at the same place and switching pages never moves it.
constexpr int kPageHeadingRowHeight = 48;

} // namespace kavro
