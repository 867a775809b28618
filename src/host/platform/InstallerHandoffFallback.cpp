// Platforms without an installer hand-off: every installer is refused, nothing is started.
#include "host/platform/InstallerHandoff.h"

namespace kavro {

namespace {

class UnsupportedInstallerHandoff final : public InstallerHandoff {
public:
    explicit UnsupportedInstallerHandoff(QString reason)
        : m_reason(std::move(reason))
    {
    }
    Result<QString> start(const InstallerRequest&) override { return Result<QString>::failure(m_reason); }
    bool installs() const override { return false; }
    QString installedProgramPath() const override { return {}; }

private:
    const QString m_reason;
};

} // namespace

std::unique_ptr<InstallerHandoff> createUnsupportedInstallerHandoff(QString reason)
{
    return std::make_unique<UnsupportedInstallerHandoff>(std::move(reason));
}

} // namespace kavro
