// The Qt side of the Windows hot keys. The registrations live on the registry's hidden message-only
// window, whose window procedure reports presses: WM_HOTKEY then arrives through any message loop of the
// GUI thread (Qt's, a window move or size, a modal dialog), so no native event filter is needed.
#include "host/platform/HotKeyBackend.h"
#include "host/platform/HotKeyRegistryWin.h"

namespace kavro {

namespace {

class WinHotKeyBackend final : public HotKeyBackend {
public:
    WinHotKeyBackend()
    {
        m_registry.setPressHandler([this](int identifier) { deliverPress(quint16(identifier)); });
    }

    std::optional<quint32> nativeKey(const HotKeyKey& key) override
    {
        if (key.virtualKey) {
            return key.virtualKey;
        }
        const int vk = win32::HotKeyRegistry::virtualKeyForCharacter(wchar_t(key.character));
        if (vk < 0) {
            return std::nullopt;
        }
        return quint32(vk);
    }

    Result<Unit> registerHotKey(quint16 identifier, quint32 modifiers, quint32 virtualKey) override
    {
        const DWORD error = m_registry.registerHotKey(identifier, modifiers, virtualKey);
        if (error) {
            // ERROR_HOTKEY_ALREADY_REGISTERED: another program (or this one) holds the combination.
            constexpr DWORD kAlreadyRegistered = 1409;
            noteRefusal(error == kAlreadyRegistered ? Refusal::Taken : Refusal::Other);
            return Result<Unit>::failure(QStringLiteral("RegisterHotKey failed with error %1").arg(error));
        }
        return Result<Unit>::success({});
    }

    void unregisterHotKey(quint16 identifier) override { m_registry.unregisterHotKey(identifier); }

private:
    win32::HotKeyRegistry m_registry;
};

} // namespace

std::unique_ptr<HotKeyBackend> createWinHotKeyBackend()
{
    return std::make_unique<WinHotKeyBackend>();
}

} // namespace kavro
