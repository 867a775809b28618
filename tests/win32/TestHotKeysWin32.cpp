// The Win32 hot-key core (HotKeyRegistryWin, registering on a message-only window) against the real
// user32: built with mingw-w64 and run under Wine. Plain C++ (no Qt for this target); prints one line per
// check and exits non-zero on a failure.
//
//   TestHotKeysWin32            runs every check
//   TestHotKeysWin32 hold EVENT registers Ctrl+Shift+R and keeps it until the named event is set
//                               (the "other program" of the refusal check)
//   TestHotKeysWin32 probe      tries to register the prompter's four default combinations and prints
//                               one line per combination: "<name> registered" or "<name> refused <error>";
//                               exits 0 when every one was refused (another program holds them all)
#include "host/platform/HotKeyRegistryWin.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

using kavro::win32::HotKeyRegistry;

namespace {

int failures = 0;

void check(bool ok, const char* what)
{
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", what);
    std::fflush(stdout);
    if (!ok)
        ++failures;
}

// The identifiers the registry's window procedure reported, in order.
std::vector<int> presses;

// Runs an ordinary message loop for up to `ms`; returns the identifier of the first press reported by
// the registry's window procedure meanwhile, or -1.
int waitForHotKey(DWORD ms)
{
    presses.clear();
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (!presses.empty()) {
            return presses.front();
        }
        if (GetTickCount() - start >= ms) {
            return -1;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

void typeCtrlSpace()
{
    INPUT inputs[4] = {};
    const WORD keys[4] = { VK_CONTROL, VK_SPACE, VK_SPACE, VK_CONTROL };
    for (int i = 0; i < 4; ++i) {
        inputs[i].type = INPUT_KEYBOARD;
        inputs[i].ki.wVk = keys[i];
        inputs[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
    }
    SendInput(4, inputs, sizeof(INPUT));
}

// A modal dialog's own message loop (the system's, not ours) runs while Ctrl+Space is typed: the press
// must still reach the registry. The dialog types the keys from its first timer tick and ends when the
// press has arrived or after 3 s.
struct ModalRun {
    bool typed = false;
    bool pressDuringDialog = false;
    HWND dialog = nullptr;
};
ModalRun* modalRun = nullptr;

INT_PTR CALLBACK modalProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        modalRun->dialog = dialog;
        SetTimer(dialog, 1, 100, nullptr);
        SetTimer(dialog, 2, 3000, nullptr);
        return TRUE;
    case WM_TIMER:
        if (wParam == 1 && !modalRun->typed) {
            modalRun->typed = true;
            typeCtrlSpace();
        } else if (wParam == 1 && !presses.empty()) {
            modalRun->pressDuringDialog = true;
            EndDialog(dialog, 1);
        } else if (wParam == 2) {
            EndDialog(dialog, 0);
        }
        return TRUE;
    default:
        return FALSE;
    }
}

bool pressArrivesDuringModalDialog()
{
    // An empty dialog template: one popup, no controls.
    alignas(4) static WORD buffer[32] = {};
    auto* dialogTemplate = reinterpret_cast<DLGTEMPLATE*>(buffer);
    dialogTemplate->style = WS_POPUP | WS_VISIBLE | DS_MODALFRAME;
    dialogTemplate->cx = 80;
    dialogTemplate->cy = 40;
    ModalRun run;
    modalRun = &run;
    presses.clear();
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate, nullptr, modalProcedure, 0);
    modalRun = nullptr;
    return run.typed && run.pressDuringDialog;
}

// The other registrant of the Windows program's test: the combinations the prompter window holds.
int probe()
{
    struct Combination {
        const char* name;
        UINT modifiers;
        UINT key;
    };
    const Combination combinations[] = {
        { "ctrl + space", MOD_CONTROL, VK_SPACE },
        { "ctrl + shift + r", MOD_CONTROL | MOD_SHIFT, 'R' },
        { "ctrl + alt + down", MOD_CONTROL | MOD_ALT, VK_DOWN },
        { "ctrl + alt + up", MOD_CONTROL | MOD_ALT, VK_UP },
    };
    HotKeyRegistry registry;
    int refused = 0;
    int identifier = 0x40;
    for (const Combination& combination : combinations) {
        const DWORD error
            = registry.registerHotKey(identifier++, combination.modifiers | MOD_NOREPEAT, combination.key);
        if (error) {
            ++refused;
            std::printf("%s refused %lu\n", combination.name, error);
        } else {
            std::printf("%s registered\n", combination.name);
        }
    }
    std::fflush(stdout);
    registry.unregisterAll();
    return refused == 4 ? 0 : 1;
}

int hold(const char* eventName)
{
    HotKeyRegistry registry;
    const DWORD error = registry.registerHotKey(7, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 'R');
    std::printf(error ? "refused %lu\n" : "holding\n", error);
    std::fflush(stdout);
    HANDLE done = OpenEventA(SYNCHRONIZE, FALSE, eventName);
    if (!done)
        return 3;
    WaitForSingleObject(done, 30000);
    CloseHandle(done);
    return error ? 1 : 0;
}

// Starts this program again as the other holder of Ctrl+Shift+R; returns once it holds it.
bool startHolder(PROCESS_INFORMATION& process, HANDLE& done)
{
    done = CreateEventA(nullptr, TRUE, FALSE, "KavroHotKeyHolderDone");
    HANDLE ready = nullptr, readyWrite = nullptr;
    SECURITY_ATTRIBUTES inherit { sizeof(inherit), nullptr, TRUE };
    if (!CreatePipe(&ready, &readyWrite, &inherit, 0))
        return false;
    SetHandleInformation(ready, HANDLE_FLAG_INHERIT, 0);
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string command = std::string("\"") + path + "\" hold KavroHotKeyHolderDone";
    STARTUPINFOA startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = readyWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    const BOOL started = CreateProcessA(
        nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(readyWrite);
    if (!started) {
        CloseHandle(ready);
        return false;
    }
    char line[64] = {};
    DWORD read = 0;
    const BOOL ok = ReadFile(ready, line, sizeof line - 1, &read, nullptr);
    CloseHandle(ready);
    return ok && std::string(line, read).rfind("holding", 0) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "hold")
        return hold(argv[2]);
    if (argc == 2 && std::string(argv[1]) == "probe")
        return probe();

    // A thread gets a message queue with its first user32 call; make sure it exists.
    MSG peek;
    PeekMessageW(&peek, nullptr, 0, 0, PM_NOREMOVE);

    HotKeyRegistry registry;
    registry.setPressHandler([](int identifier) { presses.push_back(identifier); });
    const int playId = 0x21, otherId = 0x22;

    check(registry.window() != nullptr, "the registry has its window");
    check(FindWindowExW(HWND_MESSAGE, nullptr, HotKeyRegistry::kWindowClass, nullptr) == registry.window(),
        "the window is a message-only window (a child of HWND_MESSAGE)");
    check(!IsWindowVisible(registry.window()), "the window is hidden");

    check(registry.registerHotKey(playId, MOD_CONTROL | MOD_NOREPEAT, VK_SPACE) == 0, "register Ctrl+Space");
    check(registry.registerHotKey(otherId, MOD_CONTROL | MOD_NOREPEAT, VK_SPACE)
            == ERROR_HOTKEY_ALREADY_REGISTERED,
        "the same combination again is refused with 1409");
    check(!registry.holds(otherId), "a refused identifier is not held");

    // A press typed through SendInput goes through the system's keyboard input, which turns a
    // registered combination into WM_HOTKEY for the registry's window (Wine 8 does this too).
    typeCtrlSpace();
    const int typed = waitForHotKey(2000);
    check(typed == playId,
        "Ctrl+Space typed through SendInput reaches the window procedure with its identifier");

    // The same while a modal dialog runs its own message loop: a hot key registered without a window
    // would be a thread message there, which that loop cannot dispatch anywhere.
    check(pressArrivesDuringModalDialog(), "Ctrl+Space typed during a modal dialog's loop is delivered");

    // A WM_HOTKEY posted to the window, as Windows posts it: mapped to its identifier (wParam's low 16
    // bits); an identifier that is not held is not delivered.
    PostMessageW(registry.window(), WM_HOTKEY, WPARAM(0x10000 | playId), MAKELPARAM(MOD_CONTROL, VK_SPACE));
    check(waitForHotKey(1000) == playId, "a posted WM_HOTKEY reaches the handler with its identifier");
    PostMessageW(registry.window(), WM_HOTKEY, WPARAM(0x55), 0);
    check(waitForHotKey(200) == -1, "a WM_HOTKEY of an identifier not held is not delivered");
    check(HotKeyRegistry::hotKeyIdentifier(WM_KEYDOWN, 0x21) == -1, "other messages carry no identifier");

    registry.unregisterHotKey(playId);
    check(!registry.holds(playId), "released");
    typeCtrlSpace();
    check(waitForHotKey(500) == -1, "after the release Ctrl+Space is no hot key of ours");
    check(registry.registerHotKey(otherId, MOD_CONTROL | MOD_NOREPEAT, VK_SPACE) == 0,
        "after the release the combination registers again");
    registry.unregisterAll();
    check(!registry.holds(otherId), "release all");

    // Another program holds Ctrl+Shift+R: registering it is refused, and works once that program ends.
    PROCESS_INFORMATION holder {};
    HANDLE done = nullptr;
    const bool holding = startHolder(holder, done);
    check(holding, "another program holds Ctrl+Shift+R");
    if (holding) {
        check(registry.registerHotKey(0x30, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 'R')
                == ERROR_HOTKEY_ALREADY_REGISTERED,
            "a combination held by another program is refused with 1409");
        SetEvent(done);
        WaitForSingleObject(holder.hProcess, 10000);
        CloseHandle(holder.hProcess);
        CloseHandle(holder.hThread);
        check(registry.registerHotKey(0x30, MOD_CONTROL | MOD_SHIFT | MOD_NOREPEAT, 'R') == 0,
            "once that program has ended it registers");
        registry.unregisterAll();
    }
    if (done)
        CloseHandle(done);

    // Layout keys through VkKeyScanW (the US layout of a fresh Wine prefix).
    check(HotKeyRegistry::virtualKeyForCharacter(L'a') == 'A', "VkKeyScanW('a') is VK 'A'");
    check(HotKeyRegistry::virtualKeyForCharacter(L'7') == '7', "VkKeyScanW('7') is VK '7'");
    check(HotKeyRegistry::virtualKeyForCharacter(L'\\') == VK_OEM_5, "VkKeyScanW('\\\\') is VK_OEM_5");
    check(HotKeyRegistry::virtualKeyForCharacter(L'=') == VK_OEM_PLUS, "VkKeyScanW('=') is VK_OEM_PLUS");
    check(HotKeyRegistry::virtualKeyForCharacter(L'\x4e2d') == -1, "a character no key types has no key");

    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
