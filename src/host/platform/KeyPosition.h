#pragma once
// Physical key positions named as on a US keyboard, whatever layout is active: the key that types "a"
// on a French keyboard is at the US position of Q. Only the keys the shortcut recorder names have a
// position here (letters, the space bar, the four arrows of the arrow block); every other key is None,
// numpad arrows included.
//
// The tables from native codes are plain data and portable, so both are tested on every platform;
// keyPositionOfNativeScanCode() applies the table of the platform the program was built for (the X11
// key code under X11, the keyboard scan code on Windows), as QKeyEvent::nativeScanCode() reports it.
#include <QtGlobal>

namespace kavro {

enum class KeyPosition : quint8 {
    None,
    // clang-format off
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    // clang-format on
    Space,
    Up,
    Down,
    Left,
    Right,
};

// X11 key codes of the evdev keyboard model (Xorg, Xvfb, XWayland): the Linux input code plus 8.
KeyPosition keyPositionOfX11Keycode(quint32 keycode);
// Windows set-1 scan codes as Qt reports them: extended keys carry 0x100 (0xE0 0x48 → 0x148);
// the 0xE048 spelling is accepted too.
KeyPosition keyPositionOfWindowsScanCode(quint32 scanCode);
// The table of this platform; None elsewhere and for 0 (an event without a native code).
KeyPosition keyPositionOfNativeScanCode(quint32 nativeScanCode);

} // namespace kavro
