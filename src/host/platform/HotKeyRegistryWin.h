#pragma once
// System-wide hot keys of Win32, in plain Win32 (no Qt), so that this part builds with mingw-w64 and runs
// under Wine in its own test.
//
// The hot keys are registered on a hidden message-only window (parent HWND_MESSAGE) owned by the thread
// that creates the registry. Their WM_HOTKEY messages are addressed to that window, so whichever message
// loop runs on the thread dispatches them to its window procedure: Qt's, but also the system's own loops
// while a window is being moved or sized and those of modal dialogs, which drop messages without a window.
// Every call must come from that thread (the GUI thread).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <functional>
#include <set>
#include <windows.h>

namespace kavro::win32 {

class HotKeyRegistry {
public:
    using PressHandler = std::function<void(int identifier)>;

    // Creates the message-only window; window() is null when that fails (every registration then fails
    // with the error of CreateWindowExW).
    HotKeyRegistry();
    ~HotKeyRegistry();
    HotKeyRegistry(const HotKeyRegistry&) = delete;
    HotKeyRegistry& operator=(const HotKeyRegistry&) = delete;

    // RegisterHotKey(window, id, modifiers, vk). Returns 0 on success, else GetLastError()
    // (ERROR_HOTKEY_ALREADY_REGISTERED, 1409, when the combination is held by anyone).
    DWORD registerHotKey(int identifier, UINT modifiers, UINT virtualKey);
    // UnregisterHotKey(window, id) for an identifier registered here; others are ignored.
    void unregisterHotKey(int identifier);
    void unregisterAll();

    // Called from the window procedure for every WM_HOTKEY of an identifier held here.
    void setPressHandler(PressHandler handler) { m_pressHandler = std::move(handler); }

    HWND window() const { return m_window; }
    bool holds(int identifier) const { return m_identifiers.count(identifier) != 0; }

    // The virtual key that types `character` in the active keyboard layout (VkKeyScanW), or -1.
    static int virtualKeyForCharacter(wchar_t character);
    // The hot-key identifier a WM_HOTKEY message carries (low 16 bits of wParam); -1 for any other message.
    static int hotKeyIdentifier(UINT message, WPARAM wParam);

    // The class name of the message-only window (tests find the window by it).
    static constexpr const wchar_t* kWindowClass = L"KavroHotKeyWindow";

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window = nullptr;
    DWORD m_createError = 0;
    std::set<int> m_identifiers;
    PressHandler m_pressHandler;
};

} // namespace kavro::win32
