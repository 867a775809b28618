#pragma once
// Host commands the interface calls by name with named arguments (a JSON object). Every call completes
// asynchronously, never from inside invoke(), with a JSON value or an error text.
//
//     registry.registerCommand("set_content_protection", [](const Json& args, Callback<Json> done) {...});
//     registry.invoke("set_content_protection", {{"name", "note"}}, [](Result<Json> r) {...});
//
// Registering a name again replaces its handler, so the composition root can register a command's
// argument checks early and hand in the real work when the service that does it exists.
#include "host/Json.h"
#include "host/Result.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>

namespace kavro {

class HostCommandRegistry : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Json& args, Callback<Json> done)>;

    explicit HostCommandRegistry(QObject* parent = nullptr);

    void registerCommand(const QString& name, Handler handler);
    bool contains(const QString& name) const;
    QStringList commandNames() const;

    // Unknown name: fails with "command <name> not found".
    void invoke(const QString& name, const Json& args, Callback<Json> done);

    // Reads a string argument; the error text begins "invalid args" and names the argument, the
    // command and the reason.
    static Result<QString> stringArgument(const Json& args, const char* argument, const QString& command);

private:
    void complete(Callback<Json> done, Result<Json> result);

    std::map<QString, Handler> m_handlers;
};

} // namespace kavro
