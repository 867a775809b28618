#include "host/SettingsStore.h"

#include "host/SettingsDatabase.h"

namespace kavro {

SettingsStore::SettingsStore(SettingsDatabase& database, QObject* parent) : QObject(parent), m_database(database)
{
    for (const auto& [key, text] : m_database.readAll()) {
        // An unparsable text stays stored, untouched, until the entry is next written; meanwhile the
        // entry reads as its default.
        if (auto value = parseJson(text)) {
            m_values.emplace(key, std::move(*value));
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
    return it != m_values.end() ? it->second : key.defaultValue;
}

bool SettingsStore::has(const SettingKey& key) const
{
    return m_values.count(key.name) > 0;
}

void SettingsStore::set(const SettingKey& key, const Json& value)
{
    m_database.write(this, key.name, dumpJson(value));
    apply(key.name, value);
}

void SettingsStore::update(const SettingKey& key, const std::function<Json(const Json&)>& change)
{
    set(key, change(get(key)));
}

void SettingsStore::reset(const SettingKey& key)
{
    m_database.remove(this, key.name);
    apply(key.name, std::nullopt);
}

void SettingsStore::reload(const SettingKey& key)
{
    const auto text = m_database.read(key.name);
    apply(key.name, text ? parseJson(*text) : std::nullopt);
}

QMetaObject::Connection SettingsStore::watch(const SettingKey& key, QObject* context,
                                             std::function<void(const Json&)> callback)
{
    const SettingKey watched = key;
    return connect(this, &SettingsStore::changed, context,
                   [this, watched, callback = std::move(callback)](const QString& name) {
                       if (name == QLatin1String(watched.name)) {
                           callback(get(watched));
                       }
                   });
}

void SettingsStore::receiveNotice(const std::string& key, const std::optional<std::string>& text)
{
    // A removal elsewhere is not followed, and a text that is missing, empty or not JSON changes
    // nothing: this window keeps what it has.
    if (!text || text->empty()) {
        return;
    }
    if (auto value = parseJson(*text)) {
        apply(key, std::move(*value));
    }
}

void SettingsStore::apply(const std::string& key, std::optional<Json> value)
{
    const auto it = m_values.find(key);
    const bool hadValue = it != m_values.end();
    bool same;
    if (value) {
        same = hadValue && it->second == *value;
        if (hadValue) {
            it->second = std::move(*value);
        } else {
            m_values.emplace(key, std::move(*value));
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
