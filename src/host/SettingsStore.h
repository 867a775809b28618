#pragma once
// One window view's access to the settings shared by all windows of the process.
//
// The process holds one SettingsDatabase (the stored JSON texts, SQLite in the user's data folder)
// and each window view holds one SettingsStore over it, with its own current value of every entry.
// A set() stores the value (its compact JSON text is committed shortly after, off the GUI thread) and
// notifies every *other* SettingsStore attached to the same database, asynchronously (queued, in
// order), with the value itself; a reset() removes the key and is not announced to the others.
// Values are held as SharedJson: a large value (the "note" tree) is shared by the windows, never
// copied or re-parsed on its way; getShared()/setShared() pass it on without a copy either.
// The database must outlive every store attached to it.
#include "host/Json.h"
#include "host/SettingKey.h"
#include "host/SharedJson.h"

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kavro {

class SettingsDatabase;

class SettingsStore : public QObject {
    Q_OBJECT
public:
    // Reads every stored entry at once (the start of a window's interface).
    explicit SettingsStore(SettingsDatabase& database, QObject* parent = nullptr);
    ~SettingsStore() override;

    // The window's current value as stored; the entry's default while nothing usable is stored.
    template <typename T> Json get(const SettingKey<T>& key) const { return getShared(key).get(); }
    // The same value without copying it.
    template <typename T> SharedJson getShared(const SettingKey<T>& key) const
    {
        return valueOf(key.name, key.defaultValue);
    }
    // The window's current value read by the entry's rule: key.read(get(key)).
    template <typename T> T value(const SettingKey<T>& key) const { return key.read(getShared(key).get()); }
    // True when the window holds a value for the key (stored, set or received), not just the default.
    template <typename T> bool has(const SettingKey<T>& key) const { return m_values.count(key.name) > 0; }

    template <typename T> void set(const SettingKey<T>& key, const Json& value)
    {
        setShared(key.name, SharedJson(value));
    }
    // The same, taking a value that is already shared (the CurrentNote's tree) without copying it.
    template <typename T> void setShared(const SettingKey<T>& key, const SharedJson& value)
    {
        setShared(key.name, value);
    }
    template <typename T>
    void update(const SettingKey<T>& key, const std::function<Json(const Json&)>& change)
    {
        setShared(key.name, SharedJson(change(getShared(key))));
    }
    // The key is removed and the window's value is the default again; not announced to other windows.
    template <typename T> void reset(const SettingKey<T>& key) { reset(key.name); }

    // Runs `callback` with the new value whenever this window's value of the entry changes: by this
    // window's set/reset or by another window's notice. The watch ends when `context` is destroyed.
    template <typename T>
    QMetaObject::Connection watch(
        const SettingKey<T>& key, QObject* context, std::function<void(const Json&)> callback)
    {
        return watchShared(key.name, key.defaultValue, context,
            [callback = std::move(callback)](const SharedJson& value) { callback(value.get()); });
    }
    // The same with the shared value itself: a large value built block by block (the "note" tree) is
    // never put together as a whole Json on its way to the watcher.
    template <typename T>
    QMetaObject::Connection watchShared(
        const SettingKey<T>& key, QObject* context, std::function<void(const SharedJson&)> callback)
    {
        return watchShared(key.name, key.defaultValue, context, std::move(callback));
    }

    // Reads the entry's stored text again (a screen that starts using an entry late); a missing or
    // unparsable text gives the default. Runs the watchers when the value changes.
    template <typename T> void reload(const SettingKey<T>& key) { reload(key.name); }

    SettingsDatabase& database() const { return m_database; }

    // The database's notice of another store's write (queued to this store by the database).
    void receiveNotice(
        const std::string& key, const SharedJson& value, const std::optional<SharedJson>& previous);

signals:
    void changed(const QString& key);

private:
    SharedJson valueOf(const char* name, const Json& defaultValue) const;
    void setShared(const char* name, const SharedJson& value);
    void reset(const char* name);
    void reload(const char* name);
    QMetaObject::Connection watchShared(const char* name, const Json& defaultValue, QObject* context,
        std::function<void(const SharedJson&)> callback);
    // Replaces (or with nullopt removes) the held value; announces it when the value changed. A held
    // value that is `knownOther` (the value the database had before a change) differs for sure.
    void apply(const std::string& key, std::optional<SharedJson> value,
        const std::optional<SharedJson>& knownOther = std::nullopt);

    SettingsDatabase& m_database;
    std::map<std::string, SharedJson> m_values;
};

} // namespace kavro
