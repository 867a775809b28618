#include "host/platform/KeySymTable.h"

namespace kavro {

quint32 keySymForVirtualKey(quint16 virtualKey)
{
    if (virtualKey >= 0x70 && virtualKey <= 0x87)
        return 0xffbe + (virtualKey - 0x70); // XK_F1 ... XK_F24
    switch (virtualKey) {
    case 0x20:
        return 0x0020; // space
    case 0x26:
        return 0xff52; // Up
    case 0x28:
        return 0xff54; // Down
    case 0x25:
        return 0xff51; // Left
    case 0x27:
        return 0xff53; // Right
    case 0x0D:
        return 0xff0d; // Return
    case 0x09:
        return 0xff09; // Tab
    case 0x08:
        return 0xff08; // BackSpace
    case 0x1B:
        return 0xff1b; // Escape
    case 0x2E:
        return 0xffff; // Delete
    case 0x24:
        return 0xff50; // Home
    case 0x23:
        return 0xff57; // End
    case 0x21:
        return 0xff55; // Prior (Page Up)
    case 0x22:
        return 0xff56; // Next (Page Down)
    case 0x2F:
        return 0xff6a; // Help
    case 0x14:
        return 0xffe5; // Caps_Lock
    case 0x90:
        return 0xff7f; // Num_Lock
    case 0x91:
        return 0xff14; // Scroll_Lock
    case 0x2C:
        return 0xff61; // Print
    case 0x13:
        return 0xff13; // Pause
    case 0x5D:
        return 0xff67; // Menu
    case 0x1C:
        return 0xff23; // Henkan (input-method Convert)
    case 0xBC:
        return 0x002c; // comma
    case 0xBD:
        return 0x002d; // minus
    case 0xBB:
        return 0x003d; // equal: the key that carries = and +
    case 0xBE:
        return 0x002e; // period
    case 0xAD:
        return 0x1008ff12; // XF86AudioMute
    case 0xAE:
        return 0x1008ff11; // XF86AudioLowerVolume
    case 0xAF:
        return 0x1008ff13; // XF86AudioRaiseVolume
    case 0xB0:
        return 0x1008ff17; // XF86AudioNext
    case 0xB1:
        return 0x1008ff16; // XF86AudioPrev
    case 0xB3:
        return 0x1008ff14; // XF86AudioPlay
    case 0xB4:
        return 0x1008ff19; // XF86Mail
    default:
        return 0;
    }
}

quint32 keySymForCharacter(char16_t character)
{
    // Printable Latin-1 characters are their own key symbols.
    if (character >= 0x20 && character <= 0x7e)
        return character;
    return 0;
}

} // namespace kavro
