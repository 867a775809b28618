#pragma once
// The X11 key symbol of each key the accelerator grammar can name. Plain numbers (no X headers), so the
// table builds and is tested on every platform.
#include <QtGlobal>

namespace kavro {

// The key symbol of a fixed Windows virtual-key code of the grammar; 0 for a code it does not use.
quint32 keySymForVirtualKey(quint16 virtualKey);
// The key symbol that types a layout character (letters in lower case); 0 for none.
quint32 keySymForCharacter(char16_t character);

} // namespace kavro
