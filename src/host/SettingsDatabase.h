#pragma once
// The stored JSON texts of every settings entry, shared by all window views of the process.
//
// One SQLite file in the user's data folder (WAL journal, one row per key). A file that cannot be read
// as our database (unreadable, not SQLite, corrupt) makes the database "unavailable": every read finds
// nothing (entries read as their defaults) and writes are dropped. Such a file is never created over,
// truncated, rewritten or deleted.
//
// The database also relays change notices between the SettingsStores attached to it: a write that
// changes the stored text is announced, queued, to every other store; the writer gets none.
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kavro {

class SettingsStore;

class SettingsDatabase {
public:
    explicit SettingsDatabase(const QString& filePath);
    ~SettingsDatabase();
    SettingsDatabase(const SettingsDatabase&) = delete;
    SettingsDatabase& operator=(const SettingsDatabase&) = delete;

    // <AppDataLocation>/settings.sqlite3
    static QString defaultPath();

    bool isAvailable() const { return m_db != nullptr; }
    QString filePath() const { return m_path; }
    // Why the database is unavailable (empty while it is available); for the diagnostic log.
    QString lastError() const { return m_error; }

    // Every stored key with its text; empty while unavailable.
    std::map<std::string, std::string> readAll() const;
    std::optional<std::string> read(const std::string& key) const;

    // Stores `text` under `key` on behalf of `writer` (may be null) and notifies every other attached
    // store when the stored text changed. Returns true when the text was new.
    bool write(SettingsStore* writer, const std::string& key, const std::string& text);
    // Removes the key; the other stores receive a notice without text, which they ignore.
    void remove(SettingsStore* writer, const std::string& key);

    void attach(SettingsStore* store);
    void detach(SettingsStore* store);

private:
    bool open();
    void fail(const QString& why);
    void closeHandle();
    void notifyOthers(SettingsStore* writer, const std::string& key, const std::optional<std::string>& text);

    QString m_path;
    QString m_error;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_selectAll = nullptr;
    sqlite3_stmt* m_selectOne = nullptr;
    sqlite3_stmt* m_upsert = nullptr;
    sqlite3_stmt* m_delete = nullptr;
    std::vector<SettingsStore*> m_stores;
};

} // namespace kavro
