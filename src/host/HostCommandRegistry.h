#pragma once
// Host commands the interface calls by name with named arguments (a JSON object). Every call completes
// asynchronously, never from inside invoke(), with a JSON value or an error text.
//
//     registry.registerCommand("set_content_protection", this, [this](const Json& args, Callback<Json> done)
//     {...}); registry.invoke("set_content_protection", {{"name", "note"}}, this, [](Result<Json> r) {...});
//
// Both calls are bound to a context object, as connect(sender, signal, context, slot) is: a handler is
// unregistered when its context is destroyed (a call then fails as for an unknown name), and an answer
// whose caller's context is gone by the time it arrives is dropped. Registering a name again replaces
// its handler, so the composition root can register a command's argument checks early and hand in the
// real work when the service that does it exists.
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
    ~HostCommandRegistry() override;

    // The handler runs only while `context` exists; its registration ends with it.
    void registerCommand(const QString& name, QObject* context, Handler handler);
    bool contains(const QString& name) const;
    QStringList commandNames() const;

    // Unknown name: fails with "command <name> not found". `done` runs later, and only while `context`
    // exists.
    void invoke(const QString& name, const Json& args, QObject* context, Callback<Json> done);

    // Reads a string argument; the error text begins "invalid args" and names the argument, the
    // command and the reason.
    static Result<QString> stringArgument(const Json& args, const char* argument, const QString& command);

private:
    void complete(Callback<Json> done, Result<Json> result);

    struct Registration {
        Handler handler;
        QMetaObject::Connection ending; // removes the registration when its context is destroyed
    };
    std::map<QString, Registration> m_handlers;
};

} // namespace kavro
