/*
 * Keeps a table from each command name to its handler, and a registration is removed when its
 * context's destroyed() fires. invoke() wraps the caller's callback with its context through
 * CallRelay::bind and runs the handler. The answer then goes through complete(), which queues it
 * on this object, so it never runs inside invoke(). stringArgument builds its error texts from
 * jsonTypeName's names for JSON kinds.
 */
#include "host/HostCommandRegistry.h"

#include "host/CallRelay.h"

#include <QMetaObject>

namespace kavro {
namespace {

QString jsonTypeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return QStringLiteral("boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("integer");
    case Json::value_t::number_float:
        return QStringLiteral("floating point");
    case Json::value_t::string:
        return QStringLiteral("string");
    case Json::value_t::array:
        return QStringLiteral("sequence");
    case Json::value_t::object:
        return QStringLiteral("map");
    default:
        return QStringLiteral("value");
    }
}

} // namespace

HostCommandRegistry::HostCommandRegistry(QObject* parent)
    : QObject(parent)
{
}

HostCommandRegistry::~HostCommandRegistry()
{
    // A context may be this registry itself, whose destroyed() comes after the table is gone.
    for (const auto& entry : m_handlers) {
        // Cutting each ending connection keeps a later destroyed() from running the erase lambda
        // against a table that no longer exists.
        disconnect(entry.second.ending);
    }
}

void HostCommandRegistry::registerCommand(const QString& name, QObject* context, Handler handler)
{
    // operator[] creates an empty entry for a new name. For an existing name the old context's
    // connection is cut first, so destroying the previous context no longer removes the new
    // handler.
    Registration& registration = m_handlers[name];
    disconnect(registration.ending);
    registration.handler = std::move(handler);
    registration.ending
        = connect(context, &QObject::destroyed, this, [this, name] { m_handlers.erase(name); });
}

bool HostCommandRegistry::contains(const QString& name) const
{
    return m_handlers.count(name) > 0;
}

QStringList HostCommandRegistry::commandNames() const
{
    QStringList names;
    for (const auto& entry : m_handlers) {
        names.append(entry.first);
    }
    return names;
}

void HostCommandRegistry::invoke(const QString& name, const Json& args, QObject* context, Callback<Json> done)
{
    if (done) {
        done = CallRelay::bind(context, std::move(done));
    }
    const auto it = m_handlers.find(name);
    // A registration whose handler is empty answers exactly like an unknown name.
    if (it == m_handlers.end() || !it->second.handler) {
        complete(std::move(done),
            Result<Json>::failure(QStringLiteral("command ") + name + QStringLiteral(" not found")));
        return;
    }
    // The handler may answer at once; the caller still hears back only after invoke() has returned.
    Handler handler = it->second.handler;
    handler(args, [this, done = std::move(done)](Result<Json> result) mutable {
        complete(std::move(done), std::move(result));
    });
}

void HostCommandRegistry::complete(Callback<Json> done, Result<Json> result)
{
    if (!done) {
        return;
    }
    // Queued on this registry, the answer runs later from the event loop. If the registry is
    // destroyed before then, the posted call is discarded.
    QMetaObject::invokeMethod(
        this, [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
        Qt::QueuedConnection);
}

Result<QString> HostCommandRegistry::stringArgument(
    const Json& args, const char* argument, const QString& command)
{
    const QString prefix
        = QStringLiteral("invalid args `%1` for command `%2`: ").arg(QLatin1String(argument), command);
    if (!args.is_object()) {
        return Result<QString>::failure(prefix
            + QStringLiteral("command %1 expected its arguments as a map, got %2")
                  .arg(command, jsonTypeName(args)));
    }
    const auto it = args.find(argument);
    if (it == args.end()) {
        return Result<QString>::failure(prefix
            + QStringLiteral("command %1 missing required key %2").arg(command, QLatin1String(argument)));
    }
    if (!it->is_string()) {
        return Result<QString>::failure(prefix
            + QStringLiteral("invalid type: %1 %2, expected a string")
                  .arg(jsonTypeName(*it), dumpJsonQ(*it)));
    }
    // Example: args {"name": 5} for command x fail with "invalid args `name` for command `x`:
    // invalid type: integer 5, expected a string".
    return Result<QString>::success(QString::fromStdString(it->get<std::string>()));
}

} // namespace kavro
