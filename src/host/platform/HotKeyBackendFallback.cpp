#include "host/platform/HotKeyBackend.h"

namespace kavro {

namespace {

class FallbackHotKeyBackend final : public HotKeyBackend {
public:
    explicit FallbackHotKeyBackend(QString reason)
        : m_reason(std::move(reason))
    {
    }

    std::optional<quint32> nativeKey(const HotKeyKey& key) override
    {
        // Nothing can be registered anyway; report the key so that the refusal names the real cause.
        return key.virtualKey ? quint32(key.virtualKey) : quint32(key.character);
    }

    Result<Unit> registerHotKey(quint16, quint32, quint32) override
    {
        return Result<Unit>::failure(m_reason);
    }

    void unregisterHotKey(quint16) override { }

private:
    QString m_reason;
};

} // namespace

std::unique_ptr<HotKeyBackend> createFallbackHotKeyBackend(const QString& reason)
{
    return std::make_unique<FallbackHotKeyBackend>(reason);
}

} // namespace kavro
