#pragma once
// The settings file's schema and statements over one SqliteWriter (host/SqliteWriter.h), which owns the
// connection on a thread of its own, so that the durable write of a large value (the "note" entry on
// every keystroke) never holds up the GUI thread.
//
// Version 1 is the table `settings(key TEXT PRIMARY KEY, value TEXT)` that every build so far has
// written (their files say version 0: the step to 1 only creates the table where it is missing). The
// rows are read before the constructor returns. The latest write of each key replaces a queued one
// (coalescing) and the thread commits whatever is queued in one transaction; the compact text of a
// queued value is encoded on the thread. A file of a newer version is read but never written.
#include "host/SharedJson.h"
#include "host/SqliteWriter.h"

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kavro {

class SettingsWriter {
public:
    // The version of the settings file that this program writes.
    static constexpr int kVersion = 1;

    // One queued change of a key: a value (its text given, or encoded on the thread) or a removal.
    struct Change {
        std::optional<SharedJson> value; // nullopt: remove the key
        std::shared_ptr<const std::string> text; // the text to store; null: encode `value`
    };

    explicit SettingsWriter(const QString& filePath);

    // The file was read (Writable or, for a newer version, ReadOnly).
    bool isOpen() const { return m_sqlite.state() != SqliteWriter::State::Unavailable; }
    // Writes reach the file.
    bool isWritable() const { return m_sqlite.isWritable(); }
    // Why the file is not writable (empty when it is).
    QString error() const { return m_sqlite.error(); }
    int fileVersion() const { return m_sqlite.fileVersion(); }
    // The rows read when the file was opened; moved out once.
    std::map<std::string, std::string> takeRows() { return std::move(m_rows); }

    // Dropped while the file is not writable.
    void put(const std::string& key, Change change);
    // Waits until every change put before this call is committed. False when a commit failed meanwhile.
    bool flush() { return m_sqlite.flush(); }
    // Commits made so far (a commit may cover several changes).
    std::uint64_t commits() const { return m_sqlite.commits(); }

private:
    std::map<std::string, std::string> m_rows; // filled on the writer's thread while it opens
    SqliteWriter m_sqlite; // last: its thread stops (committing what waits) before the rows go
};

} // namespace kavro
