#include "host/platform/HotKeyRegistryWin.h"

namespace kavro::win32 {

namespace {

HINSTANCE moduleInstance()
{
    // The module this code is linked into (the program itself for a static build).
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&moduleInstance), &module);
    return module;
}

} // namespace

HotKeyRegistry::HotKeyRegistry()
{
    const HINSTANCE instance = moduleInstance();
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &HotKeyRegistry::windowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    // A second registry in the process finds the class registered already; that is fine.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        m_createError = GetLastError();
        return;
    }
    m_window = CreateWindowExW(
        0, kWindowClass, L"Kavro hot keys", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!m_window) {
        m_createError = GetLastError();
        return;
    }
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

HotKeyRegistry::~HotKeyRegistry()
{
    unregisterAll();
    if (m_window) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

DWORD HotKeyRegistry::registerHotKey(int identifier, UINT modifiers, UINT virtualKey)
{
    if (!m_window) {
        return m_createError ? m_createError : ERROR_INVALID_WINDOW_HANDLE;
    }
    if (!RegisterHotKey(m_window, identifier, modifiers, virtualKey)) {
        const DWORD error = GetLastError();
        return error ? error : ERROR_HOTKEY_ALREADY_REGISTERED;
    }
    m_identifiers.insert(identifier);
    return 0;
}

void HotKeyRegistry::unregisterHotKey(int identifier)
{
    if (m_identifiers.erase(identifier)) {
        UnregisterHotKey(m_window, identifier);
    }
}

void HotKeyRegistry::unregisterAll()
{
    for (int identifier : m_identifiers) {
        UnregisterHotKey(m_window, identifier);
    }
    m_identifiers.clear();
}

int HotKeyRegistry::virtualKeyForCharacter(wchar_t character)
{
    const SHORT result = VkKeyScanW(character);
    // -1 in both bytes: no key of the layout types the character. The shift state in the high byte is
    // not used: the combination is registered with the modifiers the accelerator text names.
    if (result == -1) {
        return -1;
    }
    return LOBYTE(result);
}

int HotKeyRegistry::hotKeyIdentifier(UINT message, WPARAM wParam)
{
    if (message != WM_HOTKEY) {
        return -1;
    }
    return int(wParam & 0xFFFF);
}

LRESULT CALLBACK HotKeyRegistry::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HOTKEY) {
        auto* registry = reinterpret_cast<HotKeyRegistry*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        const int identifier = hotKeyIdentifier(message, wParam);
        // A press of an identifier released meanwhile (still queued) is not delivered.
        if (registry && registry->holds(identifier) && registry->m_pressHandler) {
            registry->m_pressHandler(identifier);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace kavro::win32
