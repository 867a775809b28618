#include "host/platform/ContentProtection.h"

#include <QLoggingCategory>

namespace kavro {

namespace {

Q_LOGGING_CATEGORY(lcCapture, "kavro.capture")

// Platforms that cannot keep a window out of captures: the window is left as it is, the request counts
// as done (like a Windows version that does not know the exclusion value), and the answer says so.
class UnavailableContentProtection final : public ContentProtection {
public:
    explicit UnavailableContentProtection(QString reason)
        : m_reason(std::move(reason))
    {
    }

    void prepareWindow(QWindow&) override { }

    CaptureExclusion excludeFromCapture(quintptr) override
    {
        if (!m_reported) {
            m_reported = true;
            qCInfo(lcCapture).noquote() << m_reason;
        }
        return CaptureExclusion::Unavailable;
    }

    bool available() const override { return false; }

private:
    QString m_reason;
    bool m_reported = false;
};

} // namespace

std::unique_ptr<ContentProtection> createUnavailableContentProtection(QString reason)
{
    return std::make_unique<UnavailableContentProtection>(std::move(reason));
}

} // namespace kavro
