#pragma once
// The server's SQLite database: users, sessions (only a digest of each token is stored) and notes.
// One connection guarded by a mutex, so any request thread may call in. Every statement is a prepared
// statement with bound parameters; no value is ever pasted into SQL text.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace kserver {

struct UserRow {
    std::int64_t id = 0;
    std::string uuid;
    std::string nickname;
    std::string mobile;
    std::string avatarUrl;
};

struct NoteRow {
    std::int64_t id = 0;
    std::string content;
    std::int64_t createdAt = 0; // ms since the Unix epoch
    std::int64_t updatedAt = 0;
};

class Database {
public:
    // Opens (creating when needed, readable by its owner only) the database file. Throws
    // std::runtime_error with SQLite's message on failure.
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The user known by `loginKey` ("sms:<phone>", "weixin:<name>"), created with the given details
    // the first time.
    UserRow findOrCreateUser(const std::string& loginKey, const std::string& uuid,
        const std::string& nickname, const std::string& mobile, std::int64_t nowMs);
    void createSession(std::int64_t userId, const std::string& tokenDigest, const std::string& refreshDigest,
        std::int64_t expiresAtMs);
    std::optional<std::int64_t> userForToken(const std::string& tokenDigest, std::int64_t nowMs);
    // Deletes every session that has ended by `nowMs` (an expired session is never accepted again).
    void purgeExpiredSessions(std::int64_t nowMs);

    // Newest first (by creation).
    std::vector<NoteRow> listNotes(std::int64_t userId, std::int64_t limit, std::int64_t offset);
    std::int64_t countNotes(std::int64_t userId);
    NoteRow addNote(std::int64_t userId, const std::string& content, std::int64_t nowMs);
    // False when the user has no note with this id.
    bool updateNote(std::int64_t userId, std::int64_t id, const std::string& content, std::int64_t nowMs);
    // All or nothing: false (and nothing deleted) when any id is not one of the user's notes.
    bool deleteNotes(std::int64_t userId, const std::vector<std::int64_t>& ids);

private:
    void exec(const char* sql);

    std::mutex m_mutex;
    sqlite3* m_db = nullptr;
};

} // namespace kserver
