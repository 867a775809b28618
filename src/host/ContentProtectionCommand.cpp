#include "host/ContentProtectionCommand.h"

namespace kavro {

ContentProtectionCommand::ContentProtectionCommand(HostCommandRegistry& registry)
{
    const QString name = QString::fromLatin1(kName);
    registry.registerCommand(name, [this, name](const Json& args, Callback<Json> done) {
        const Result<QString> label = HostCommandRegistry::stringArgument(args, "name", name);
        if (!label) {
            done(Result<Json>::failure(label.error()));
        } else if (!m_body) {
            done(Result<Json>::failure(QStringLiteral("%1: capture exclusion is not available").arg(name)));
        } else {
            m_body(label.value(), std::move(done));
        }
    });
}

} // namespace kavro
