// The Qt side of the Windows hot keys: WM_HOTKEY messages have no window, so they are read from the
// thread's message queue through a native event filter of Qt's event dispatcher.
#include "host/platform/HotKeyBackend.h"
#include "host/platform/HotKeyRegistryWin.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

namespace kavro {

namespace {

class WinHotKeyBackend final : public HotKeyBackend, public QAbstractNativeEventFilter {
public:
    WinHotKeyBackend() { QCoreApplication::instance()->installNativeEventFilter(this); }

    ~WinHotKeyBackend() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    std::optional<quint32> nativeKey(const HotKeyKey& key) override
    {
        if (key.virtualKey)
            return key.virtualKey;
        const int vk = win32::HotKeyRegistry::virtualKeyForCharacter(wchar_t(key.character));
        if (vk < 0)
            return std::nullopt;
        return quint32(vk);
    }

    Result<Unit> registerHotKey(quint16 identifier, quint32 modifiers, quint32 virtualKey) override
    {
        const DWORD error = m_registry.registerHotKey(identifier, modifiers, virtualKey);
        if (error)
            return Result<Unit>::failure(QStringLiteral("RegisterHotKey failed with error %1").arg(error));
        return Result<Unit>::success({});
    }

    void unregisterHotKey(quint16 identifier) override { m_registry.unregisterHotKey(identifier); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "windows_dispatcher_MSG" && eventType != "windows_generic_MSG")
            return false;
        const int identifier = win32::HotKeyRegistry::hotKeyIdentifier(*static_cast<MSG*>(message));
        if (identifier < 0 || !m_registry.holds(identifier))
            return false;
        deliverPress(quint16(identifier));
        return true;
    }

private:
    win32::HotKeyRegistry m_registry;
};

} // namespace

std::unique_ptr<HotKeyBackend> createWinHotKeyBackend()
{
    return std::make_unique<WinHotKeyBackend>();
}

} // namespace kavro
