#pragma once
// The interface font: Roboto 300/400/500/700 bundled with the program (":/fonts/"), with Noto Sans CJK
// as the fallback for Chinese text.
#include <QFont>

namespace kavro {

// Registers the bundled faces; returns the number loaded (4 when all are there).
int loadInterfaceFonts();
// Roboto at the toolkit's default size, falling back to Noto Sans CJK SC for CJK characters.
QFont interfaceFont();

} // namespace kavro
