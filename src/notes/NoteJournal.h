#pragma once
// The journal of unsent edits: every note content that has not yet been acknowledged by the server,
// kept durably so that quitting, a crash or a lost network never loses it.
//
// - One SQLite file of its own beside the settings file (owner-only, WAL), with a schema version
//   (PRAGMA user_version) and ordered migration steps; a file of a newer version is only read.
// - Faults are reported once each (problemFound, on the GUI thread) and their reasons written to the
//   diagnostic log (category kavro.journal): a file that is not an SQLite database is left untouched
//   and nothing is kept; a damaged database is moved aside (kept for recovery as
//   "<file>.damaged-<time>") and a fresh one started; a folder that cannot be written, a full disk and
//   any other failed write leave edits unkept until a later write succeeds.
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
#include "host/SharedJson.h"

#include <QObject>
#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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
    // When set, the document text is written from this tree on the journal's thread (documentText is
    // then ignored on record and filled on load).
    std::optional<SharedJson> tree;
    // Digests (NotesService::digestOf) of the saves of this note that were on the wire.
    std::vector<std::string> inFlight;
};

// Why edits cannot be kept safely (or were put at risk).
enum class JournalProblem {
    None,
    CannotCreate, // the data folder or the file cannot be created (read-only folder)
    NotADatabase, // the file is something else; left untouched
    Damaged, // the database was damaged; moved aside and started afresh
    NewerVersion, // written by a newer program; read only
    DiskFull,
    WriteFailed, // any other failed write (read-only file, I/O error)
};

class NoteJournal : public QObject {
    Q_OBJECT
public:
    // The schema this program writes; steps from each earlier version are in the source.
    static constexpr int kSchemaVersion = 2;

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
    // The entries of every other user on the scope's environment (an earlier account), oldest first.
    void loadOthers(
        const JournalScope& scope, QObject* context, std::function<void(std::vector<JournalEntry>)> done);
    // The first problem met so far (None while all is well), and a line saying why.
    JournalProblem problem() const;
    QString problemDetail() const;
    // True the first time it is called in this run: the user is told of a problem once.
    bool claimProblemNotice();

signals:
    // A problem met for the first time in this run (delivered on the GUI thread).
    void problemFound(kavro::JournalProblem problem, const QString& detail);

public:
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
        bool others = false;
        std::function<void(std::vector<JournalEntry>)> deliver;
    };

    void run();
    bool open();
    bool openDatabase();
    bool migrate();
    void moveAside(const QString& why);
    void write(std::map<std::string, Change> changes);
    std::vector<JournalEntry> read(const Load& load);
    // Remembers and announces a problem (any thread); the reason goes to the diagnostic log.
    void fault(JournalProblem problem, const QString& detail);
    void queueLoad(const JournalScope& scope, bool others, QObject* context,
        std::function<void(std::vector<JournalEntry>)> done);

    QString m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<std::string, Change> m_changes; // by entry id: only the newest change of each
    std::vector<Load> m_loads;
    bool m_stopping = false;
    bool m_busy = false;
    bool m_available = false;
    bool m_readOnly = false;
    JournalProblem m_problem = JournalProblem::None;
    QString m_problemDetail;
    std::set<JournalProblem> m_reported;
    bool m_problemNoticed = false;
    int m_transactions = 0;
    struct Database;
    std::unique_ptr<Database> m_db; // used by the writer thread only
    std::thread m_thread;
};

} // namespace kavro
