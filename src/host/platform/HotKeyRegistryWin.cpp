#include "host/platform/HotKeyRegistryWin.h"

namespace kavro::win32 {

HotKeyRegistry::~HotKeyRegistry()
{
    unregisterAll();
}

DWORD HotKeyRegistry::registerHotKey(int identifier, UINT modifiers, UINT virtualKey)
{
    if (!RegisterHotKey(nullptr, identifier, modifiers, virtualKey)) {
        const DWORD error = GetLastError();
        return error ? error : ERROR_HOTKEY_ALREADY_REGISTERED;
    }
    m_identifiers.insert(identifier);
    return 0;
}

void HotKeyRegistry::unregisterHotKey(int identifier)
{
    if (m_identifiers.erase(identifier))
        UnregisterHotKey(nullptr, identifier);
}

void HotKeyRegistry::unregisterAll()
{
    for (int identifier : m_identifiers)
        UnregisterHotKey(nullptr, identifier);
    m_identifiers.clear();
}

int HotKeyRegistry::virtualKeyForCharacter(wchar_t character)
{
    const SHORT result = VkKeyScanW(character);
    // -1 in both bytes: no key of the layout types the character. The shift state in the high byte is
    // not used: the combination is registered with the modifiers the accelerator text names.
    if (result == -1)
        return -1;
    return LOBYTE(result);
}

int HotKeyRegistry::hotKeyIdentifier(const MSG& message)
{
    if (message.message != WM_HOTKEY)
        return -1;
    return int(message.wParam & 0xFFFF);
}

} // namespace kavro::win32
