#pragma once
// The stored JSON texts of every settings entry, shared by all window views of the process.
//
// One SQLite file in the user's data folder (WAL journal, one row per key). A file that cannot be read
// as our database (unreadable, not SQLite, corrupt) makes the database "unavailable": every read finds
// nothing (entries read as their defaults) and writes are dropped. Such a file is never created over,
// truncated, rewritten or deleted. A file of a newer version (SettingsWriter::kVersion) is read but
// never written: isReadOnly().
//
// The process is the file's only writer while it runs (one program per user), so the database keeps
// every entry in memory as well: reads answer from there at once, newest write included, and a write
// is compared there to decide whether it changed anything. The durable write happens on the
// SettingsWriter's thread: the latest value of each key is committed, whole, shortly after; flush()
// waits for it and the destructor commits everything before the file closes.
//
// The database also relays change notices between the SettingsStores attached to it: a write that
// changes the stored value is announced, queued and in order, to every other store, with the value
// itself (shared, immutable: no receiver parses a text); the writer gets none. A removal is not
// announced.
#include "host/SharedJson.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavro {

class SettingsStore;
class SettingsWriter;

class SettingsDatabase {
public:
    explicit SettingsDatabase(const QString& filePath);
    // Commits every accepted write, then closes the file.
    ~SettingsDatabase();
    SettingsDatabase(const SettingsDatabase&) = delete;
    SettingsDatabase& operator=(const SettingsDatabase&) = delete;

    // <AppDataLocation>/settings.sqlite3
    static QString defaultPath();

    bool isAvailable() const { return m_available; }
    // The file was written by a newer version of the program: it is read, and nothing is written to it
    // (this run's writes are held in memory and announced as usual).
    bool isReadOnly() const;
    QString filePath() const { return m_path; }
    // Why the database is unavailable or read-only (empty while it is writable); for the diagnostic log.
    QString lastError() const { return m_error; }

    // Every stored key with its text, writes not yet committed included; empty while unavailable.
    std::map<std::string, std::string> readAll() const;
    std::optional<std::string> read(const std::string& key) const;

    // The parsed value of every entry whose text parses (what a new store starts with), and of one.
    std::map<std::string, SharedJson> readValues() const;
    std::optional<SharedJson> readValue(const std::string& key) const;

    // Stores `text` under `key` on behalf of `writer` (may be null) and notifies every other attached
    // store when the stored text changed. Returns true when the text was new.
    bool write(SettingsStore* writer, const std::string& key, const std::string& text);
    // A store's write of a value: compared by value with the held entry. `previous` receives the value
    // it replaced (none when there was none). Returns true when the value was new; then every other
    // attached store receives a notice.
    bool writeValue(SettingsStore* writer, const std::string& key, const SharedJson& value,
        std::optional<SharedJson>* previous);
    // Removes the key. Not announced: the other stores keep their values.
    void remove(SettingsStore* writer, const std::string& key);

    // Waits until every write accepted so far is committed to the file. False when a commit failed.
    bool flush();
    // Commits made so far; several writes of a key in quick succession may share one.
    std::uint64_t commits() const;

    void attach(SettingsStore* store);
    void detach(SettingsStore* store);

private:
    // An entry as held in memory: its value (none when the stored text does not parse) and its text
    // (null until someone needs it: the writer thread encodes a value set by a store).
    struct Entry {
        std::optional<SharedJson> value;
        mutable std::shared_ptr<const std::string> text;
    };

    void notifyOthers(SettingsStore* writer, const std::string& key, const SharedJson& value,
        const std::optional<SharedJson>& previous);
    const std::string& textOf(const Entry& entry) const;

    QString m_path;
    QString m_error;
    bool m_available = false;
    std::unique_ptr<SettingsWriter> m_writer;
    std::map<std::string, Entry> m_entries;
    std::vector<SettingsStore*> m_stores;
};

} // namespace kavro
