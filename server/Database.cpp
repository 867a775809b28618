#include "Database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdexcept>
#include <unistd.h>

namespace kserver {

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what)
{
    // sqlite3_errmsg describes the most recent error on the connection; a null handle gets a fixed
    // text instead.
    throw std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// A prepared statement, finalised when it goes out of scope.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
        : m_db(db)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
            fail(db, "prepare");
        }
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::int64_t value)
    {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& bind(int index, const std::string& value)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the call.
        // Passing the size keeps any embedded NULs.
        check(
            sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            return true;
        }
        // Any result other than ROW or DONE throws, such as a constraint violation or a busy
        // timeout.
        if (rc != SQLITE_DONE) {
            fail(m_db, "step");
        }
        return false;
    }
    void reset()
    {
        // Reset keeps the compiled statement for the next loop pass, and bindings are cleared so
        // no value carries over.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    std::int64_t integer(int column) { return sqlite3_column_int64(m_stmt, column); }
    std::string text(int column)
    {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        // Uses the byte count rather than the terminator, so text with embedded NULs survives; a
        // NULL column becomes an empty string.
        return data ? std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)))
                    : std::string();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK) {
            fail(m_db, "bind");
        }
    }
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Rolls back unless committed.
class Transaction {
public:
    explicit Transaction(sqlite3* db)
        : m_db(db)
    {
        // IMMEDIATE takes the write lock at BEGIN, so the writes inside cannot fail later while
        // upgrading a lock.
        run("BEGIN IMMEDIATE");
    }
    ~Transaction()
    {
        if (!m_done) {
            // A rollback error is ignored here because a destructor must not throw.
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    void commit()
    {
        run("COMMIT");
        // Set only after COMMIT succeeds; if COMMIT throws, the destructor still rolls back.
        m_done = true;
    }

private:
    void run(const char* sql)
    {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(m_db, sql);
        }
    }
    sqlite3* m_db;
    bool m_done = false;
};

} // namespace

Database::Database(const std::string& path)
{
    // ":memory:" is SQLite's name for a database with no file, so there is nothing to create
    // first.
    if (path != ":memory:") {
        // Create the file with owner-only permissions before SQLite opens it; its -wal and -shm
        // companions take the same permissions.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            throw std::runtime_error("cannot open the database file " + path);
        }
        ::close(fd);
    }
    if (sqlite3_open_v2(
            path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr)
        != SQLITE_OK) {
        std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw std::runtime_error("cannot open the database " + path + ": " + message);
    }
    // Waits up to 5 s for a lock held by another connection before a call fails with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    // WAL lets readers proceed during a write. NORMAL sync in WAL mode keeps the file consistent
    // but may lose the latest commits on power loss.
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    // Foreign keys are off by default on each connection; with them on, sessions and notes cannot
    // refer to a missing user.
    exec("PRAGMA foreign_keys=ON");
    exec("CREATE TABLE IF NOT EXISTS users("
         " id INTEGER PRIMARY KEY,"
         " login_key TEXT NOT NULL UNIQUE,"
         " uuid TEXT NOT NULL,"
         " nickname TEXT NOT NULL,"
         " mobile TEXT NOT NULL,"
         " avatar_url TEXT NOT NULL DEFAULT '',"
         " created_at INTEGER NOT NULL)");
    // Keyed by token digest, so userForToken is a primary-key lookup; the expiry index below
    // serves purgeExpiredSessions.
    exec("CREATE TABLE IF NOT EXISTS sessions("
         " token_digest TEXT PRIMARY KEY,"
         " refresh_digest TEXT NOT NULL,"
         " user_id INTEGER NOT NULL REFERENCES users(id),"
         " expires_at INTEGER NOT NULL)");
    exec("CREATE INDEX IF NOT EXISTS sessions_by_expiry ON sessions(expires_at)");
    // AUTOINCREMENT never reuses the id of a deleted note.
    exec("CREATE TABLE IF NOT EXISTS notes("
         " id INTEGER PRIMARY KEY AUTOINCREMENT,"
         " user_id INTEGER NOT NULL REFERENCES users(id),"
         " content TEXT NOT NULL,"
         " created_at INTEGER NOT NULL,"
         " updated_at INTEGER NOT NULL)");
    // Matches listNotes' filter on user_id and its ORDER BY id DESC.
    exec("CREATE INDEX IF NOT EXISTS notes_by_user ON notes(user_id, id DESC)");
}

Database::~Database()
{
    sqlite3_close(m_db);
}

void Database::exec(const char* sql)
{
    char* error = nullptr;
    // The error text is allocated by sqlite3_exec and freed here before throwing.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(std::string("database set-up failed: ") + message);
    }
}

UserRow Database::findOrCreateUser(const std::string& loginKey, const std::string& uuid,
    const std::string& nickname, const std::string& mobile, std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    // INSERT OR IGNORE leaves an existing row with the same login_key untouched, so the uuid,
    // nickname and mobile passed in apply only to a new user. The select then reads whichever row
    // is there.
    Statement insert(m_db,
        "INSERT OR IGNORE INTO users(login_key, uuid, nickname, mobile, created_at)"
        " VALUES(?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, loginKey).bind(2, uuid).bind(3, nickname).bind(4, mobile).bind(5, nowMs);
    insert.step();
    Statement select(m_db, "SELECT id, uuid, nickname, mobile, avatar_url FROM users WHERE login_key = ?1");
    select.bind(1, loginKey);
    // The row must exist after the insert in the same transaction, so its absence is treated as an
    // error.
    if (!select.step()) {
        fail(m_db, "user lookup");
    }
    UserRow user { select.integer(0), select.text(1), select.text(2), select.text(3), select.text(4) };
    transaction.commit();
    return user;
}

void Database::createSession(std::int64_t userId, const std::string& tokenDigest,
    const std::string& refreshDigest, std::int64_t expiresAtMs)
{
    std::lock_guard lock(m_mutex);
    Statement insert(m_db,
        "INSERT INTO sessions(token_digest, refresh_digest, user_id, expires_at)"
        " VALUES(?1, ?2, ?3, ?4)");
    insert.bind(1, tokenDigest).bind(2, refreshDigest).bind(3, userId).bind(4, expiresAtMs);
    insert.step();
}

std::optional<std::int64_t> Database::userForToken(const std::string& tokenDigest, std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    // Expiry is checked in the query: a session is valid strictly before expires_at, the
    // complement of the purge's <=.
    Statement select(m_db, "SELECT user_id FROM sessions WHERE token_digest = ?1 AND expires_at > ?2");
    select.bind(1, tokenDigest).bind(2, nowMs);
    if (!select.step()) {
        return std::nullopt;
    }
    return select.integer(0);
}

void Database::purgeExpiredSessions(std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    Statement remove(m_db, "DELETE FROM sessions WHERE expires_at <= ?1");
    remove.bind(1, nowMs);
    remove.step();
}

std::vector<NoteRow> Database::listNotes(std::int64_t userId, std::int64_t limit, std::int64_t offset)
{
    std::lock_guard lock(m_mutex);
    Statement select(m_db,
        "SELECT id, content, created_at, updated_at FROM notes WHERE user_id = ?1"
        " ORDER BY id DESC LIMIT ?2 OFFSET ?3");
    select.bind(1, userId).bind(2, limit).bind(3, offset);
    std::vector<NoteRow> rows;
    while (select.step()) {
        rows.push_back(NoteRow { select.integer(0), select.text(1), select.integer(2), select.integer(3) });
    }
    return rows;
}

std::int64_t Database::countNotes(std::int64_t userId)
{
    std::lock_guard lock(m_mutex);
    Statement count(m_db, "SELECT COUNT(*) FROM notes WHERE user_id = ?1");
    count.bind(1, userId);
    // COUNT(*) always yields one row, so the result of step is not needed.
    count.step();
    return count.integer(0);
}

NoteRow Database::addNote(std::int64_t userId, const std::string& content, std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    Statement insert(
        m_db, "INSERT INTO notes(user_id, content, created_at, updated_at) VALUES(?1, ?2, ?3, ?3)");
    insert.bind(1, userId).bind(2, content).bind(3, nowMs);
    insert.step();
    // Read while the mutex is held, so the rowid belongs to this insert.
    return NoteRow { sqlite3_last_insert_rowid(m_db), content, nowMs, nowMs };
}

bool Database::updateNote(
    std::int64_t userId, std::int64_t id, const std::string& content, std::int64_t nowMs)
{
    std::lock_guard lock(m_mutex);
    Statement update(m_db, "UPDATE notes SET content = ?1, updated_at = ?2 WHERE id = ?3 AND user_id = ?4");
    update.bind(1, content).bind(2, nowMs).bind(3, id).bind(4, userId);
    update.step();
    // Zero changes means that no note with that id belongs to this user.
    return sqlite3_changes(m_db) == 1;
}

bool Database::deleteNotes(std::int64_t userId, const std::vector<std::int64_t>& ids)
{
    std::lock_guard lock(m_mutex);
    Transaction transaction(m_db);
    Statement remove(m_db, "DELETE FROM notes WHERE id = ?1 AND user_id = ?2");
    for (std::int64_t id : ids) {
        remove.reset();
        remove.bind(1, id).bind(2, userId);
        remove.step();
        // One id that matches no row of this user fails the whole batch and undoes the deletes
        // already done.
        if (sqlite3_changes(m_db) != 1) {
            return false; // the transaction rolls back
        }
    }
    transaction.commit();
    return true;
}

} // namespace kserver
