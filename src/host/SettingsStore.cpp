#include "host/SettingsStore.h"

#include "host/SettingsDatabase.h"

namespace kavro {

SettingsStore::SettingsStore(SettingsDatabase& database, QObject* parent)
    : QObject(parent)
    , m_database(database)
{
    // The database holds every entry parsed already: a window that starts shares those values.
    for (const auto& [key, entry] : m_database.entries()) {
        // An unparsable text stays stored, untouched, until the entry is next written; meanwhile the
        // entry reads as its default.
        if (entry.value) {
            m_values.emplace(key, *entry.value);
        }
    }
    m_database.attach(this);
}

SettingsStore::~SettingsStore()
{
    m_database.detach(this);
}

Json SettingsStore::get(const SettingKey& key) const
{
    const auto it = m_values.find(key.name);
    return it != m_values.end() ? it->second.get() : key.defaultValue;
}

SharedJson SettingsStore::getShared(const SettingKey& key) const
{
    const auto it = m_values.find(key.name);
    return it != m_values.end() ? it->second : SharedJson(key.defaultValue);
}

bool SettingsStore::has(const SettingKey& key) const
{
    return m_values.count(key.name) > 0;
}

void SettingsStore::set(const SettingKey& key, const Json& value)
{
    setShared(key, SharedJson(value));
}

void SettingsStore::setShared(const SettingKey& key, const SharedJson& value)
{
    std::optional<SharedJson> previous;
    if (m_database.writeValue(this, key.name, value, &previous)) {
        apply(key.name, value, previous);
    } else {
        apply(key.name, value);
    }
}

void SettingsStore::update(const SettingKey& key, const std::function<Json(const Json&)>& change)
{
    set(key, change(getShared(key)));
}

void SettingsStore::reset(const SettingKey& key)
{
    m_database.remove(this, key.name);
    apply(key.name, std::nullopt);
}

void SettingsStore::reload(const SettingKey& key)
{
    const auto it = m_database.entries().find(key.name);
    apply(key.name, it != m_database.entries().end() ? it->second.value : std::nullopt);
}

QMetaObject::Connection SettingsStore::watch(
    const SettingKey& key, QObject* context, std::function<void(const Json&)> callback)
{
    return watchShared(
        key, context, [callback = std::move(callback)](const SharedJson& value) { callback(value.get()); });
}

QMetaObject::Connection SettingsStore::watchShared(
    const SettingKey& key, QObject* context, std::function<void(const SharedJson&)> callback)
{
    const SettingKey watched = key;
    return connect(this, &SettingsStore::changed, context,
        [this, watched, callback = std::move(callback)](const QString& name) {
            if (name == QLatin1String(watched.name)) {
                // Held here, so a watcher that writes the entry again cannot free it.
                const SharedJson value = getShared(watched);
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
