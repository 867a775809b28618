#pragma once
// System-wide hot keys of one operating system. The registrar (host/ShortcutRegistrar) owns the
// bookkeeping; a backend only turns a (modifiers, key) combination into an OS registration and reports
// presses. Every call runs on the GUI thread, which owns the windows and the native event loop.
#include "host/Result.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace kavro {

// The program's modifier set uses the Windows hot-key flag values everywhere.
namespace HotKeyModifiers {
constexpr quint32 Alt = 0x0001; // MOD_ALT
constexpr quint32 Control = 0x0002; // MOD_CONTROL
constexpr quint32 Shift = 0x0004; // MOD_SHIFT
constexpr quint32 Super = 0x0008; // MOD_WIN
constexpr quint32 NoRepeat = 0x4000; // MOD_NOREPEAT: holding the combination down gives one press
} // namespace HotKeyModifiers

// A key as the accelerator grammar names it: either a fixed Windows virtual-key code or the character
// that the key types in the active keyboard layout.
struct HotKeyKey {
    quint16 virtualKey = 0; // fixed virtual-key code, or 0
    char16_t character = 0; // layout character, or 0
};

class HotKeyBackend {
public:
    using PressHandler = std::function<void(quint16 identifier)>;

    virtual ~HotKeyBackend() = default;

    // The code under which this backend registers the key: the virtual-key code on Windows (through
    // VkKeyScanW for a layout character), the key symbol on X11. nullopt when the active layout has no
    // such key.
    virtual std::optional<quint32> nativeKey(const HotKeyKey& key) = 0;

    // Registers the combination under `identifier`. Refuses (with an error text) a combination that is
    // already held, by this process or by another one, and leaves nothing registered then.
    virtual Result<Unit> registerHotKey(quint16 identifier, quint32 modifiers, quint32 nativeKey) = 0;

    // Releases what registerHotKey registered under `identifier`; unknown identifiers are ignored.
    virtual void unregisterHotKey(quint16 identifier) = 0;

    // Why the latest refused registerHotKey was refused: Taken when the system said that the combination
    // is held (by another program, or by this one), so the user can be told which shortcut to change.
    enum class Refusal { Taken, Other };
    Refusal lastRefusal() const { return m_lastRefusal; }

    // Presses of registered combinations are reported here, on the GUI thread.
    void setPressHandler(PressHandler handler) { m_pressHandler = std::move(handler); }

protected:
    void noteRefusal(Refusal refusal) { m_lastRefusal = refusal; }
    void deliverPress(quint16 identifier)
    {
        if (m_pressHandler)
            m_pressHandler(identifier);
    }

private:
    PressHandler m_pressHandler;
    Refusal m_lastRefusal = Refusal::Other;
};

// The backend of the platform the program runs on (the only place that chooses one). Needs a
// QGuiApplication on X11; without a usable native connection the result refuses every registration.
std::unique_ptr<HotKeyBackend> createHotKeyBackend();

// Refuses every registration: platforms without system-wide hot keys.
std::unique_ptr<HotKeyBackend> createFallbackHotKeyBackend(const QString& reason);

} // namespace kavro
