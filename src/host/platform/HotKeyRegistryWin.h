#pragma once
// Thread hot keys of Win32, in plain Win32 (no Qt), so that this part builds with mingw-w64 and runs
// under Wine in its own test.
//
// The hot keys are registered without a window: they belong to the thread that registers them and
// their WM_HOTKEY messages arrive in that thread's queue, so every call must come from the thread that
// runs the message loop (the GUI thread).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <set>
#include <windows.h>

namespace kavro::win32 {

class HotKeyRegistry {
public:
    HotKeyRegistry() = default;
    ~HotKeyRegistry();
    HotKeyRegistry(const HotKeyRegistry&) = delete;
    HotKeyRegistry& operator=(const HotKeyRegistry&) = delete;

    // RegisterHotKey(NULL, id, modifiers, vk). Returns 0 on success, else GetLastError()
    // (ERROR_HOTKEY_ALREADY_REGISTERED, 1409, when the combination is held by anyone).
    DWORD registerHotKey(int identifier, UINT modifiers, UINT virtualKey);
    // UnregisterHotKey(NULL, id) for an identifier registered here; others are ignored.
    void unregisterHotKey(int identifier);
    void unregisterAll();

    // The virtual key that types `character` in the active keyboard layout (VkKeyScanW), or -1.
    static int virtualKeyForCharacter(wchar_t character);
    // The hot-key identifier a WM_HOTKEY message carries (low 16 bits of wParam); -1 for any other message.
    static int hotKeyIdentifier(const MSG& message);

    bool holds(int identifier) const { return m_identifiers.count(identifier) != 0; }

private:
    std::set<int> m_identifiers;
};

} // namespace kavro::win32
