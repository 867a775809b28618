/*
 * Keeps unsent note edits in an SQLite file and does all disk work on one worker thread. Callers
 * put changes into a map keyed by entry id and load requests into a queue, both under one mutex.
 * The worker swaps both out, writes every change in one transaction, then answers the loads taken
 * in that round, so a load sees each change queued before it. Opening checks the file's header,
 * runs an integrity check and migrates the schema; a damaged file is renamed aside and a fresh one
 * opened. Faults are logged each time, but each kind is recorded and announced only once, through
 * a queued signal on the journal object's thread.
 */
#include "notes/NoteJournal.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <cstring>
#include <sqlite3.h>

namespace kavro {

namespace {
Q_LOGGING_CATEGORY(lcJournal, "kavro.journal")
}

// Uses the record's `uuid` when it is present and not null, else the whole record. A null
// identity, such as a null record, yields an empty scope that isValid() rejects. Any environment
// other than exactly "prod" becomes "dev".
JournalScope JournalScope::of(const Json& user, const QString& environment)
{
    Json identity = user;
    if (user.is_object()) {
        if (const auto it = user.find("uuid"); it != user.end() && !it->is_null()) {
            identity = *it;
        }
    }
    if (identity.is_null()) {
        return {};
    }
    // A digest, so that the file holds no personal details (the user record carries the phone number).
    const QByteArray digest
        = QCryptographicHash::hash(QByteArray::fromStdString(dumpJson(identity)), QCryptographicHash::Sha256);
    // The user part is the 64 lowercase hex characters of the SHA-256 of the identity's JSON text.
    return JournalScope { digest.toHex().toStdString(),
        environment == QLatin1String("prod") ? std::string("prod") : std::string("dev") };
}

// Owns the connection and its four persistent statements. It is used by the constructor before the
// worker thread starts, then only by that thread, and by the destructor after the thread has
// joined.
struct NoteJournal::Database {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* selectOthers = nullptr;

    ~Database() { close(); }
    // Statements are finalized before the connection is closed, and every pointer is nulled, so
    // close() may run again, for instance from openDatabase() after moveAside().
    void close()
    {
        for (sqlite3_stmt** statement : { &upsert, &remove, &select, &selectOthers }) {
            sqlite3_finalize(*statement);
            *statement = nullptr;
        }
        if (db) {
            sqlite3_close_v2(db);
            db = nullptr;
        }
    }
};

namespace {

// The literal has 15 characters plus its terminating NUL, which together match the 16-byte SQLite
// header compared below.
constexpr char kSqliteMagic[] = "SQLite format 3";

// Only a missing, empty or SQLite file is ours to open; anything else is left as it is.
bool mayOpen(const QString& path)
{
    QFile file(path);
    if (!file.exists()) {
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = file.read(16);
    return head.isEmpty() || (head.size() == 16 && std::memcmp(head.constData(), kSqliteMagic, 16) == 0);
}

// The text is copied using the byte count, so embedded NULs survive. A NULL column gives an empty
// string.
std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

// SQLITE_TRANSIENT makes SQLite copy the bytes, so the string only needs to live through this
// call.
void bindText(sqlite3_stmt* statement, int index, const std::string& text)
{
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

} // namespace

NoteJournal::NoteJournal(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_path(filePath)
    , m_db(std::make_unique<Database>())
{
    // Runs before the worker thread exists, so the database needs no locking here. When opening
    // fails, the thread still starts; write() then drops changes and read() returns nothing.
    m_available = open();
    m_thread = std::thread([this] { run(); });
}

// m_stopping is set under the lock so run() cannot miss it between its check and its wait. The
// join comes before m_db is reset, so the thread never touches a freed connection.
NoteJournal::~NoteJournal()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join(); // the thread writes what is queued before it ends
    m_db.reset();
}

QString NoteJournal::pathBeside(const QString& settingsPath)
{
    return QFileInfo(settingsPath).absolutePath() + QStringLiteral("/journal.sqlite3");
}

std::string NoteJournal::newEntryId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

bool NoteJournal::isAvailable() const
{
    std::lock_guard lock(m_mutex);
    return m_available;
}

int NoteJournal::transactions() const
{
    std::lock_guard lock(m_mutex);
    return m_transactions;
}

JournalProblem NoteJournal::problem() const
{
    std::lock_guard lock(m_mutex);
    return m_problem;
}

QString NoteJournal::problemDetail() const
{
    std::lock_guard lock(m_mutex);
    return m_problemDetail;
}

bool NoteJournal::claimProblemNotice()
{
    std::lock_guard lock(m_mutex);
    // Returns the previous value inverted: true on the first call, false on every later one.
    return !std::exchange(m_problemNoticed, true);
}

// Each kind of problem is recorded and announced once per run; m_problem keeps the first kind ever
// met. The signal is queued on this object, so listeners get it on the journal's thread even when
// fault() runs on the worker.
void NoteJournal::fault(JournalProblem problem, const QString& detail)
{
    qCWarning(lcJournal, "%s: %s", qPrintable(m_path), qPrintable(detail));
    {
        std::lock_guard lock(m_mutex);
        if (!m_reported.insert(problem).second) {
            return;
        }
        if (m_problem == JournalProblem::None) {
            m_problem = problem;
            m_problemDetail = detail;
        }
    }
    QMetaObject::invokeMethod(
        this, [this, problem, detail] { emit problemFound(problem, detail); }, Qt::QueuedConnection);
}

// When the folder is missing, the whole path is created, but owner-only permissions are set on the
// innermost folder only.
bool NoteJournal::open()
{
    const QFileInfo info(m_path);
    if (!QFileInfo::exists(info.absolutePath())) {
        if (!QDir().mkpath(info.absolutePath())) {
            fault(JournalProblem::CannotCreate, QStringLiteral("cannot create the folder of the journal"));
            return false;
        }
        QFile::setPermissions(
            info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    if (!mayOpen(m_path)) {
        fault(JournalProblem::NotADatabase, QStringLiteral("the file is not a journal; left untouched"));
        return false;
    }
    if (openDatabase()) {
        return true;
    }
    // A second attempt is made only after the first one reported Damaged, which means the file was
    // handed to moveAside().
    if (m_reported.count(JournalProblem::Damaged)) {
        return openDatabase(); // moved aside: a fresh file
    }
    return false;
}

// Closes any earlier connection first, so it can be called again after a file was moved aside,
// including from write().
bool NoteJournal::openDatabase()
{
    m_db->close();
    // The file is created by Qt with owner-only permissions before SQLite sees it. READWRITE
    // without CREATE means SQLite never creates the file itself, and NewOnly fails if the file
    // appears in the meantime.
    if (!QFileInfo::exists(m_path)) {
        // Created owner-only here; SQLite's WAL and shared-memory files take its permissions.
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            fault(JournalProblem::CannotCreate,
                QStringLiteral("cannot create the journal: %1").arg(file.errorString()));
            return false;
        }
    }
    const QByteArray path = QFile::encodeName(m_path);
    // NOMUTEX is used because the connection is only ever used by one thread at a time.
    if (sqlite3_open_v2(path.constData(), &m_db->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        fault(JournalProblem::CannotCreate,
            QStringLiteral("cannot open the journal: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db->db))));
        return false;
    }
    // Waits up to 2000 ms for another connection's lock before a statement fails with SQLITE_BUSY.
    sqlite3_busy_timeout(m_db->db, 2000);
    // WAL + synchronous=NORMAL: a commit survives the process being killed at any moment.
    if (sqlite3_exec(
            m_db->db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr)
        != SQLITE_OK) {
        const int code = sqlite3_errcode(m_db->db);
        const QString why = QString::fromUtf8(sqlite3_errmsg(m_db->db));
        // A corrupt file or one that is not a database is moved aside. Read-only or unopenable
        // files count as CannotCreate, and any other error counts as WriteFailed.
        if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
            moveAside(why);
        } else {
            fault(code == SQLITE_READONLY || code == SQLITE_CANTOPEN ? JournalProblem::CannotCreate
                                                                     : JournalProblem::WriteFailed,
                QStringLiteral("cannot prepare the journal: %1").arg(why));
        }
        return false;
    }
    // Damaged pages behind a valid header show here, before anything is trusted to the file.
    QString check;
    sqlite3_stmt* statement = nullptr;
    // quick_check returns the single row "ok" on a sound file, otherwise one row per problem,
    // which are concatenated here. If preparing the check fails, its error message stands in for
    // the result, so that case also moves the file aside.
    if (sqlite3_prepare_v2(m_db->db, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            check += QString::fromUtf8(text ? text : "");
        }
    } else {
        check = QString::fromUtf8(sqlite3_errmsg(m_db->db));
    }
    sqlite3_finalize(statement);
    if (check != QLatin1String("ok")) {
        moveAside(check.left(200));
        return false;
    }
    if (!migrate()) {
        return false;
    }
    // On a repeated entry_id, only the content columns are replaced; user, env and note_id keep
    // the values from the first insert.
    const char* upsert
        = "INSERT INTO entries (entry_id, user, env, note_id, title, document, base_updated_at,"
          " written_at, in_flight) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (entry_id) DO"
          " UPDATE SET title = excluded.title, document = excluded.document,"
          " base_updated_at = excluded.base_updated_at, written_at = excluded.written_at,"
          " in_flight = excluded.in_flight";
    const char* remove = "DELETE FROM entries WHERE entry_id = ?1";
    const char* select = "SELECT entry_id, note_id, title, document, base_updated_at, written_at, in_flight"
                         " FROM entries WHERE user = ?1 AND env = ?2 ORDER BY written_at, rowid";
    const char* selectOthers
        = "SELECT entry_id, note_id, title, document, base_updated_at, written_at, in_flight"
          " FROM entries WHERE user <> ?1 AND env = ?2 ORDER BY written_at, rowid";
    // A prepare fails, for example, when a column named here is missing from the table; that is
    // reported as a layout problem.
    for (auto [sql, target] : { std::pair { upsert, &m_db->upsert }, std::pair { remove, &m_db->remove },
             std::pair { select, &m_db->select }, std::pair { selectOthers, &m_db->selectOthers } }) {
        if (sqlite3_prepare_v3(m_db->db, sql, -1, SQLITE_PREPARE_PERSISTENT, target, nullptr) != SQLITE_OK) {
            fault(JournalProblem::WriteFailed, QStringLiteral("unexpected table layout"));
            return false;
        }
    }
    return true;
}

// The schema's versions, each reached from the one before by its step:
// 1 - entries (entry_id, user, env, note_id, title, document, base_updated_at, written_at); files of
//     this shape carry user_version 0.
// 2 - in_flight: digests of the saves on the wire when the entry was written.
bool NoteJournal::migrate()
{
    // If user_version cannot be read, the version stays 0 and the file is treated as unversioned.
    sqlite3* db = m_db->db;
    int version = 0;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        version = sqlite3_column_int(statement, 0);
    }
    sqlite3_finalize(statement);
    // Returning true lets the statements be prepared so entries can still be loaded. write()
    // refuses to run while m_readOnly is set.
    if (version > kSchemaVersion) {
        m_readOnly = true;
        fault(JournalProblem::NewerVersion,
            QStringLiteral("written by a newer program (version %1); kept as it is").arg(version));
        return true; // readable: its entries of this shape are still sent, nothing is written
    }
    struct Step {
        int to;
        const char* sql;
    };
    static const Step steps[] = {
        { 1,
            "CREATE TABLE IF NOT EXISTS entries ("
            " entry_id TEXT PRIMARY KEY NOT NULL, user TEXT NOT NULL, env TEXT NOT NULL,"
            " note_id TEXT NOT NULL, title TEXT NOT NULL, document TEXT NOT NULL,"
            " base_updated_at INTEGER, written_at INTEGER NOT NULL);" },
        { 2, "ALTER TABLE entries ADD COLUMN in_flight TEXT;" },
    };
    // Unversioned (0): a new file, or one of the first shape, which already has its table.
    for (const Step& step : steps) {
        // Worked example for a new file at version 0: step 1 creates the table but leaves the
        // version at 0; step 2 adds in_flight and sets user_version to 2 in one transaction, so
        // version becomes 2 and matches kSchemaVersion.
        if (step.to <= version) {
            continue;
        }
        if (step.to == 1) {
            // Version 0 and 1 differ only in the version number; the table may exist already.
            if (sqlite3_exec(db, step.sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
                break;
            }
            continue;
        }
        // The column change and the new version number commit together, or neither does.
        const std::string sql = std::string("BEGIN IMMEDIATE;") + step.sql
            + "PRAGMA user_version=" + std::to_string(step.to) + ";COMMIT;";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            const QString why = QString::fromUtf8(sqlite3_errmsg(db));
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            fault(JournalProblem::WriteFailed,
                QStringLiteral("cannot bring the journal to version %1: %2").arg(step.to).arg(why));
            return false;
        }
        version = step.to;
    }
    // This is reached when step 1 failed: the loop broke with the version still at 0.
    if (version != kSchemaVersion) {
        fault(JournalProblem::WriteFailed, QStringLiteral("cannot create the journal's table"));
        return false;
    }
    return true;
}

// The connection is closed first so the files can be renamed. The suffix is the UTC time in the
// form yyyyMMddTHHmmss.
void NoteJournal::moveAside(const QString& why)
{
    m_db->close();
    const QString kept = m_path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
    bool moved = QFile::rename(m_path, kept);
    // The -wal and -shm files move with the main file so the kept copy stays complete. `moved` is
    // true only if every existing file was renamed.
    for (const QString& suffix : { QStringLiteral("-wal"), QStringLiteral("-shm") }) {
        if (QFile::exists(m_path + suffix)) {
            moved = QFile::rename(m_path + suffix, kept + suffix) && moved;
        }
    }
    fault(JournalProblem::Damaged,
        moved ? QStringLiteral("the journal was damaged (%1); kept as %2, a fresh one started").arg(why, kept)
              : QStringLiteral("the journal is damaged (%1) and cannot be moved aside").arg(why));
}

void NoteJournal::record(const JournalScope& scope, JournalEntry entry)
{
    // Changes with an invalid scope or an empty entry id are ignored.
    if (!scope.isValid() || entry.entryId.empty()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // The id is copied before `entry` is moved, because the right side of the assignment is
        // evaluated before the map lookup and would leave entryId empty.
        std::string id = entry.entryId;
        m_changes[id] = Change { scope, std::move(entry) };
    }
    m_wake.notify_all();
}

void NoteJournal::forget(const std::string& entryId)
{
    {
        std::lock_guard lock(m_mutex);
        JournalEntry gone;
        gone.entryId = entryId;
        // A change with no scope marks a removal, and it replaces any pending record of the same
        // id; a record followed by a forget before the next write leaves only the forget.
        m_changes[entryId] = Change { std::nullopt, std::move(gone) };
    }
    m_wake.notify_all();
}

void NoteJournal::load(
    const JournalScope& scope, QObject* context, std::function<void(std::vector<JournalEntry>)> done)
{
    queueLoad(scope, false, context, std::move(done));
}

void NoteJournal::loadOthers(
    const JournalScope& scope, QObject* context, std::function<void(std::vector<JournalEntry>)> done)
{
    queueLoad(scope, true, context, std::move(done));
}

// The worker writes the changes it swapped out before it answers the loads taken in the same
// round, so every change queued before this load is already on disk when it is read.
void NoteJournal::queueLoad(const JournalScope& scope, bool others, QObject* context,
    std::function<void(std::vector<JournalEntry>)> done)
{
    // Called on the writer thread; the result is handed to the GUI thread through this object (which
    // outlives the thread) and dropped there when the context has gone meanwhile.
    auto deliver = [this, target = QPointer<QObject>(context), done = std::move(done)](
                       std::vector<JournalEntry> entries) {
        QMetaObject::invokeMethod(
            this,
            [target, done, entries = std::move(entries)]() mutable {
                // The QPointer is checked on the receiving thread, so a context destroyed while
                // the load waited gets no callback.
                if (target && done) {
                    done(std::move(entries));
                }
            },
            Qt::QueuedConnection);
    };
    {
        std::lock_guard lock(m_mutex);
        m_loads.push_back(Load { scope, others, std::move(deliver) });
    }
    m_wake.notify_all();
}
// Waits until both queues are empty and no round is in progress; m_busy covers the round whose
// queues were already swapped out. Calling this on the worker thread would wait forever.
void NoteJournal::sync()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_changes.empty() && m_loads.empty() && !m_busy; });
}

// The lock is held only while waiting and swapping queues. It is released around the disk work, so
// record() and load() never wait for the disk.
void NoteJournal::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_changes.empty() || !m_loads.empty(); });
        // When the wait ends with both queues empty, m_stopping must be why, so everything queued
        // has already been written.
        if (m_changes.empty() && m_loads.empty()) {
            break; // stopping, and nothing is left to write
        }
        std::map<std::string, Change> changes;
        changes.swap(m_changes);
        std::vector<Load> loads;
        loads.swap(m_loads);
        m_busy = true;
        lock.unlock();
        if (!changes.empty()) {
            write(std::move(changes));
        }
        for (Load& load : loads) {
            load.deliver(read(load));
        }
        lock.lock();
        if (!changes.empty()) {
            ++m_transactions;
        }
        // Each finished round wakes sync(), which then checks the queues again.
        m_busy = false;
        m_idle.notify_all();
    }
    // Wakes any sync() still waiting after the last round.
    m_idle.notify_all();
}

// When the journal is unavailable or read-only, the batch is dropped. Otherwise all changes go
// into one IMMEDIATE transaction, and check() keeps the first failure's code and message.
void NoteJournal::write(std::map<std::string, Change> changes)
{
    if (!m_available || m_readOnly) {
        return;
    }
    sqlite3* db = m_db->db;
    int failure = SQLITE_OK;
    QString why;
    // SQLITE_DONE from a step counts as success, and only the first error is kept, so `why`
    // describes the step that actually failed.
    auto check = [&](int code) {
        if (code != SQLITE_OK && code != SQLITE_DONE && failure == SQLITE_OK) {
            failure = sqlite3_errcode(db);
            why = QString::fromUtf8(sqlite3_errmsg(db));
        }
    };
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    for (auto& [id, change] : changes) {
        if (failure != SQLITE_OK) {
            break;
        }
        if (!change.scope) {
            sqlite3_stmt* statement = m_db->remove;
            bindText(statement, 1, id);
            check(sqlite3_step(statement));
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            continue;
        }
        JournalEntry& entry = change.entry;
        if (entry.tree) {
            // The tree is serialized here, so the GUI thread never pays for the dump.
            entry.documentText = entry.tree->dump(); // here, off the GUI thread
        }
        // The digests are stored as a JSON array of strings, e.g. {"a","b"} becomes ["a","b"];
        // read() parses it back.
        Json inFlight = Json::array();
        for (const std::string& digest : entry.inFlight) {
            inFlight.push_back(digest);
        }
        sqlite3_stmt* statement = m_db->upsert;
        bindText(statement, 1, id);
        bindText(statement, 2, change.scope->user);
        bindText(statement, 3, change.scope->env);
        // The note id is stored as JSON text so that its JSON type survives the round trip through
        // read().
        bindText(statement, 4, dumpJson(entry.noteId));
        bindText(statement, 5, entry.title);
        bindText(statement, 6, entry.documentText);
        if (entry.baseUpdatedAt) {
            sqlite3_bind_int64(statement, 7, *entry.baseUpdatedAt);
        } else {
            sqlite3_bind_null(statement, 7);
        }
        sqlite3_bind_int64(statement, 8, entry.writtenAtMs);
        bindText(statement, 9, dumpJson(inFlight));
        check(sqlite3_step(statement));
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    if (failure == SQLITE_OK) {
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    }
    if (failure == SQLITE_OK) {
        return;
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    // The low 8 bits are the primary result code. For example, an extended code of 778 gives 778 &
    // 0xff = 10, which is SQLITE_IOERR.
    const int primary = failure & 0xff;
    // The same batch is written again into the fresh file. If reopening fails, the journal becomes
    // unavailable and later writes and loads do nothing.
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        // Started afresh with what this write held; earlier entries stay in the kept file.
        moveAside(why);
        if (openDatabase()) {
            write(std::move(changes));
        } else {
            std::lock_guard lock(m_mutex);
            m_available = false;
        }
        return;
    }
    // The failed batch is lost. Later batches try again with only their own changes.
    fault(primary == SQLITE_FULL ? JournalProblem::DiskFull : JournalProblem::WriteFailed,
        QStringLiteral("a write failed: %1").arg(why));
}

// Unlike write(), this also runs on a read-only journal. loadOthers selects rows whose user
// differs from the scope's user on the same environment.
std::vector<JournalEntry> NoteJournal::read(const Load& load)
{
    std::vector<JournalEntry> entries;
    if (!m_available || !load.scope.isValid()) {
        return entries;
    }
    sqlite3_stmt* statement = load.others ? m_db->selectOthers : m_db->select;
    bindText(statement, 1, load.scope.user);
    bindText(statement, 2, load.scope.env);
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
        JournalEntry entry;
        entry.entryId = columnText(statement, 0);
        // A row whose note id fails to parse, or parses to null, is skipped below.
        entry.noteId = parseBoundedJson(columnText(statement, 1), kJournalRowJsonLimits).value_or(Json());
        entry.title = columnText(statement, 2);
        entry.documentText = columnText(statement, 3);
        if (sqlite3_column_type(statement, 4) != SQLITE_NULL) {
            entry.baseUpdatedAt = sqlite3_column_int64(statement, 4);
        }
        entry.writtenAtMs = sqlite3_column_int64(statement, 5);
        // Anything other than a JSON array leaves inFlight empty, and non-string items in the
        // array are dropped.
        if (const auto inFlight = parseJson(columnText(statement, 6)); inFlight && inFlight->is_array()) {
            for (const Json& digest : *inFlight) {
                if (digest.is_string()) {
                    entry.inFlight.push_back(digest.get<std::string>());
                }
            }
        }
        if (!entry.noteId.is_null()) {
            entries.push_back(std::move(entry));
        }
    }
    // A step that ends in anything other than DONE is reported, but the rows read before it are
    // still returned.
    if (code != SQLITE_DONE) {
        fault(JournalProblem::WriteFailed,
            QStringLiteral("a read failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(m_db->db))));
    }
    // Resetting and clearing the bindings lets the persistent statement be reused by the next
    // load.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return entries;
}

} // namespace kavro
