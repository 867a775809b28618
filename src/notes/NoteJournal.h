#pragma once
// The journal of unsent edits: every note content that has not yet been acknowledged by the server,
// kept durably so that quitting, a crash or a lost network never loses it.
//
// - One SQLite file of its own beside the settings file (owner-only, WAL). A file that is not our
//   database is left untouched and the journal then keeps nothing (isAvailable() is false).
// - Entries belong to a scope: the signed-in user (a digest of the user's identity, never a token)
//   and the server environment. load() returns the entries of one scope only.
// - An entry is one edit series of one note: record() with the same entry id replaces its content
//   (the newest wins), forget() removes it. Writes happen on a thread of the journal's own, coalesced:
//   changes made while a write is under way go out together in the next transaction, and of several
//   changes to one entry only the last is written. Callers on the GUI thread never wait for the disk.
// - load() runs after every change recorded before it, so it sees them; its result is delivered on the
//   GUI thread, and only while `context` lives.
// - The destructor writes everything recorded before it returns.
#include "host/Json.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavro {

struct JournalScope {
    std::string user; // digest of the user's identity
    std::string env; // the server environment ("prod" or "dev")

    bool operator==(const JournalScope&) const = default;
    bool isValid() const { return !user.empty() && !env.empty(); }
    // The scope of a user record (its `uuid`, else the whole record) on one environment.
    static JournalScope of(const Json& user, const QString& environment);
};

struct JournalEntry {
    std::string entryId;
    Json noteId;
    std::string title;
    std::string documentText;
    // The server's `updated_at` of the version this content was based on; absent when unknown.
    std::optional<qint64> baseUpdatedAt;
    qint64 writtenAtMs = 0;
};

class NoteJournal : public QObject {
    Q_OBJECT
public:
    explicit NoteJournal(const QString& filePath, QObject* parent = nullptr);
    ~NoteJournal() override;

    // The journal beside a settings file: <its folder>/journal.sqlite3.
    static QString pathBeside(const QString& settingsPath);
    // A new entry id, unique across runs.
    static std::string newEntryId();

    bool isAvailable() const;
    QString filePath() const { return m_path; }

    void record(const JournalScope& scope, JournalEntry entry);
    void forget(const std::string& entryId);
    // The scope's entries, oldest first.
    void load(
        const JournalScope& scope, QObject* context, std::function<void(std::vector<JournalEntry>)> done);
    // Returns once everything recorded so far is written (tests and shutdown).
    void sync();
    // Transactions committed so far (coalescing shows as fewer transactions than changes).
    int transactions() const;

private:
    struct Change {
        std::optional<JournalScope> scope; // absent: forget
        JournalEntry entry;
    };
    struct Load {
        JournalScope scope;
        std::function<void(std::vector<JournalEntry>)> deliver;
    };

    void run();
    bool open();
    void write(std::map<std::string, Change> changes);
    std::vector<JournalEntry> read(const JournalScope& scope);

    QString m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<std::string, Change> m_changes; // by entry id: only the newest change of each
    std::vector<Load> m_loads;
    bool m_stopping = false;
    bool m_busy = false;
    bool m_available = false;
    bool m_opened = false;
    int m_transactions = 0;
    struct Database;
    std::unique_ptr<Database> m_db; // used by the writer thread only
    std::thread m_thread;
};

} // namespace kavro
