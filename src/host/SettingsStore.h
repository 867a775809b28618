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

    // The window's current value; the entry's default while nothing usable is stored.
    Json get(const SettingKey& key) const;
    // The same value without copying it.
    SharedJson getShared(const SettingKey& key) const;
    // True when the window holds a value for the key (stored, set or received), not just the default.
    bool has(const SettingKey& key) const;

    void set(const SettingKey& key, const Json& value);
    // The same, taking a value that is already shared (the CurrentNote's tree) without copying it.
    void setShared(const SettingKey& key, const SharedJson& value);
    void update(const SettingKey& key, const std::function<Json(const Json&)>& change);
    void reset(const SettingKey& key);

    // Runs `callback` with the new value whenever this window's value of the entry changes: by this
    // window's set/reset or by another window's notice. The watch ends when `context` is destroyed.
    QMetaObject::Connection watch(
        const SettingKey& key, QObject* context, std::function<void(const Json&)> callback);
    // The same with the shared value itself: a large value built block by block (the "note" tree) is
    // never put together as a whole Json on its way to the watcher.
    QMetaObject::Connection watchShared(
        const SettingKey& key, QObject* context, std::function<void(const SharedJson&)> callback);

    // Reads the entry's stored text again (a screen that starts using an entry late); a missing or
    // unparsable text gives the default. Runs the watchers when the value changes.
    void reload(const SettingKey& key);

    SettingsDatabase& database() const { return m_database; }

signals:
    void changed(const QString& key);

private:
    friend class SettingsDatabase;
    void receiveNotice(
        const std::string& key, const SharedJson& value, const std::optional<SharedJson>& previous);
    // Replaces (or with nullopt removes) the held value; announces it when the value changed. A held
    // value that is `knownOther` (the value the database had before a change) differs for sure.
    void apply(const std::string& key, std::optional<SharedJson> value,
        const std::optional<SharedJson>& knownOther = std::nullopt);

    SettingsDatabase& m_database;
    std::map<std::string, SharedJson> m_values;
};

} // namespace kavro
