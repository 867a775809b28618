#pragma once
// A hot-key backend in memory: behaves like the Windows one (the US keyboard layout, a combination can
// be held only once) and lets a test hold combinations "in another program" and press combinations.
#include "host/platform/HotKeyBackend.h"

#include <QString>
#include <QStringList>
#include <QThread>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace kavro {

class FakeShortcutBackend final : public HotKeyBackend {
public:
    using Combination = std::pair<quint32, quint32>; // (modifiers without NoRepeat, virtual key)

    std::optional<quint32> nativeKey(const HotKeyKey& key) override;
    Result<Unit> registerHotKey(quint16 identifier, quint32 modifiers, quint32 nativeKey) override;
    void unregisterHotKey(quint16 identifier) override;

    // A combination that another program holds: registering it is refused.
    void holdElsewhere(quint32 modifiers, quint32 virtualKey)
    {
        m_heldElsewhere.insert({ modifiers, virtualKey });
    }
    // Presses a combination as the user would; returns false when nothing of ours holds it (the
    // press then goes to whichever program has the focus).
    bool press(quint32 modifiers, quint32 virtualKey);

    // Everything held, identifier -> combination (with the flags exactly as registered).
    const std::map<quint16, std::pair<quint32, quint32>>& held() const { return m_held; }
    // "register 0x4002 0x20 id=42" / "unregister id=42", in call order.
    QStringList calls;
    // The thread of the latest register/unregister call: the system wants them all on one thread.
    QThread* lastCallThread = nullptr;

private:
    std::map<quint16, std::pair<quint32, quint32>> m_held;
    std::set<Combination> m_heldElsewhere;
};

} // namespace kavro
