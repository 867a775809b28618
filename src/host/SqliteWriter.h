#pragma once
// One SQLite file of ours, owned by a thread of its own: the GUI thread never waits for the disk.
//
// - Opening (on the thread, before the constructor returns): a missing file is created owner-only and
//   then handed to SQLite without SQLITE_OPEN_CREATE; a file that is unreadable, not SQLite (by its
//   header) or fails `PRAGMA quick_check` makes the writer Unavailable and is never written, truncated
//   or deleted. Busy timeout 2 s, WAL, synchronous=NORMAL.
// - Versions: the file's `PRAGMA user_version` says which shape it has. An older file is brought to
//   `Schema::version` by calling `migrate(from)` for from = its version, its version + 1, … in order, in
//   one transaction with the new user_version (a step that fails leaves the file as it was: Unavailable).
//   A file of a newer version is opened ReadOnly (query_only): it is read, never migrated or written, so
//   a newer program's data is never lost. A new file is version 0 (SQLite's own start value).
// - `onOpen` runs on the thread once the file is usable (reading the rows an owner keeps in memory).
// - Changes: put(key, change) queues `change`; a queued change of the same key is replaced (coalescing),
//   and the thread runs everything queued in one transaction (BEGIN IMMEDIATE … COMMIT), so a crash
//   leaves every key either before or after a batch. post(work) runs read work on the thread after the
//   changes put before it. flush() waits for everything put or posted before it; the destructor runs
//   everything queued, then closes the file. Nothing is queued while the file is not Writable.
#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kavro {

// The writer thread's connection as its jobs see it.
class SqliteConnection {
public:
    explicit SqliteConnection(sqlite3* db)
        : m_db(db)
    {
    }
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    sqlite3* handle() const { return m_db; }
    // Runs one or more statements to their end; false (with SQLite's reason in `why`) when one failed.
    bool exec(const char* sql, QString* why = nullptr);
    // A prepared statement, kept for the connection's life and reset for reuse (bindings cleared).
    // Null when `sql` does not prepare.
    sqlite3_stmt* statement(const std::string& sql);
    // SQLite's text of the last error.
    QString lastError() const;

private:
    sqlite3* m_db;
    std::map<std::string, sqlite3_stmt*> m_statements;
};

class SqliteWriter {
public:
    enum class State { Writable, ReadOnly, Unavailable };

    struct Schema {
        // The version this program writes; a file of a higher version is opened read-only.
        int version = 0;
        // Brings a file of version `from` to `from + 1`; called inside the migration's transaction.
        std::function<bool(SqliteConnection&, int from)> migrate;
    };
    // A change run inside a batch's transaction; false aborts the batch (rolled back, counted failed).
    using Change = std::function<bool(SqliteConnection&)>;
    using Work = std::function<void(SqliteConnection&)>;

    // `onOpen` (may be empty) runs on the thread once the file is usable; false makes it Unavailable.
    SqliteWriter(const QString& filePath, Schema schema, std::function<bool(SqliteConnection&)> onOpen);
    ~SqliteWriter();
    SqliteWriter(const SqliteWriter&) = delete;
    SqliteWriter& operator=(const SqliteWriter&) = delete;

    State state() const { return m_state; }
    bool isWritable() const { return m_state == State::Writable; }
    // The file's user_version when it was opened (before migrating); -1 when it could not be read.
    int fileVersion() const { return m_fileVersion; }
    // Why the file is not Writable (empty when it is); for the diagnostic log.
    QString error() const { return m_error; }

    void put(const std::string& key, Change change);
    void post(Work work);
    // Waits until everything put or posted before this call has run. False when a commit failed meanwhile.
    bool flush();
    // Transactions committed (or attempted) so far; one may cover several changes.
    std::uint64_t commits() const;

private:
    void run(const QString& filePath, const std::function<bool(SqliteConnection&)>& onOpen,
        std::function<void()> opened);
    State open(const QString& filePath, const std::function<bool(SqliteConnection&)>& onOpen);
    bool migrate(int from);
    bool commit(std::map<std::string, Change>& batch);

    Schema m_schema;
    std::unique_ptr<SqliteConnection> m_connection; // the thread's only
    State m_state = State::Unavailable;
    int m_fileVersion = -1;
    QString m_error;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::map<std::string, Change> m_changes;
    std::vector<Work> m_work;
    std::uint64_t m_queued = 0; // jobs put or posted so far
    std::uint64_t m_finished = 0; // jobs whose run has ended (successfully or not)
    std::uint64_t m_failures = 0;
    std::uint64_t m_commits = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace kavro
