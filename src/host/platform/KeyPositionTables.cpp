#include "host/platform/KeyPosition.h"

#include <array>

namespace kavro {

namespace {

struct Row {
    quint32 first; // native code of the row's first key
    const char* letters;
};

// The three letter rows of a US keyboard, from the left. Codes run without gaps along each row in both
// the Linux input codes (X11 = input code + 8) and the set-1 scan codes.
constexpr std::array<Row, 3> kX11Rows { { { 24, "qwertyuiop" }, { 38, "asdfghjkl" }, { 52, "zxcvbnm" } } };
constexpr std::array<Row, 3> kWindowsRows { { { 0x10, "qwertyuiop" }, { 0x1E, "asdfghjkl" },
    { 0x2C, "zxcvbnm" } } };

KeyPosition letter(char c)
{
    return KeyPosition(quint8(KeyPosition::A) + quint8(c - 'a'));
}

template <std::size_t N> KeyPosition fromRows(const std::array<Row, N>& rows, quint32 code)
{
    for (const Row& row : rows) {
        for (quint32 i = 0; row.letters[i] != '\0'; ++i) {
            if (row.first + i == code) {
                return letter(row.letters[i]);
            }
        }
    }
    return KeyPosition::None;
}

} // namespace

KeyPosition keyPositionOfX11Keycode(quint32 keycode)
{
    switch (keycode) {
    case 65:
        return KeyPosition::Space; // KEY_SPACE 57
    case 111:
        return KeyPosition::Up; // KEY_UP 103
    case 113:
        return KeyPosition::Left; // KEY_LEFT 105
    case 114:
        return KeyPosition::Right; // KEY_RIGHT 106
    case 116:
        return KeyPosition::Down; // KEY_DOWN 108
    default:
        return fromRows(kX11Rows, keycode);
    }
}

KeyPosition keyPositionOfWindowsScanCode(quint32 scanCode)
{
    // 0xE048 and 0x148 name the same extended key; without the extension 0x48 is the numpad's 8/up.
    if ((scanCode & 0xFF00) == 0xE000) {
        scanCode = 0x100 | (scanCode & 0xFF);
    }
    switch (scanCode) {
    case 0x39:
        return KeyPosition::Space;
    case 0x148:
        return KeyPosition::Up;
    case 0x150:
        return KeyPosition::Down;
    case 0x14B:
        return KeyPosition::Left;
    case 0x14D:
        return KeyPosition::Right;
    default:
        return scanCode > 0xFF ? KeyPosition::None : fromRows(kWindowsRows, scanCode);
    }
}

} // namespace kavro
