#include "host/SettingsStore.h"

#include "host/SettingsDatabase.h"

namespace kavro {

SettingsStore::SettingsStore(SettingsDatabase& database, QObject* parent)
    : QObject(parent)
    , m_database(database)
{
    // The database holds every entry parsed already: a window that starts shares those values. An
    // unparsable text stays stored, untouched, until the entry is next written; meanwhile the entry
    // reads as its default.
    m_values = m_database.readValues();
    m_database.attach(this);
}

SettingsStore::~SettingsStore()
{
    m_database.detach(this);
}

SharedJson SettingsStore::valueOf(const char* name, const Json& defaultValue) const
{
    const auto it = m_values.find(name);
    return it != m_values.end() ? it->second : SharedJson(defaultValue);
}

void SettingsStore::setShared(const char* name, const SharedJson& value)
{
    std::optional<SharedJson> previous;
    if (m_database.writeValue(this, name, value, &previous)) {
        apply(name, value, previous);
    } else {
        apply(name, value);
    }
}

void SettingsStore::reset(const char* name)
{
    m_database.remove(this, name);
    apply(name, std::nullopt);
}

void SettingsStore::reload(const char* name)
{
    apply(name, m_database.readValue(name));
}

QMetaObject::Connection SettingsStore::watchShared(const char* name, const Json& defaultValue,
    QObject* context, std::function<void(const SharedJson&)> callback)
{
    return connect(this, &SettingsStore::changed, context,
        [this, name, defaultValue, callback = std::move(callback)](const QString& changed) {
            if (changed == QLatin1String(name)) {
                // Held here, so a watcher that writes the entry again cannot free it.
                const SharedJson value = valueOf(name, defaultValue);
                callback(value);
            }
        });
}

void SettingsStore::receiveNotice(
    const std::string& key, const SharedJson& value, const std::optional<SharedJson>& previous)
{
    apply(key, value, previous);
}

void SettingsStore::apply(
    const std::string& key, std::optional<SharedJson> value, const std::optional<SharedJson>& knownOther)
{
    const auto it = m_values.find(key);
    const bool hadValue = it != m_values.end();
    bool same;
    if (value) {
        if (!hadValue) {
            same = false;
            m_values.emplace(key, std::move(*value));
        } else {
            // Comparing two large trees is what a keystroke in a long note would pay; when this
            // window held exactly the value the change replaced, the answer is known.
            const bool replaced = knownOther && it->second.sameAs(*knownOther);
            same = !replaced && it->second == *value;
            it->second = std::move(*value);
        }
    } else {
        same = !hadValue;
        if (hadValue) {
            m_values.erase(it);
        }
    }
    // Watchers compare against the effective value (default included) only loosely: a change from
    // "no value" to a value equal to the default is still announced, since has() changed.
    if (!same) {
        emit changed(QString::fromStdString(key));
    }
}

} // namespace kavro
