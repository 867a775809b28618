#include "notes/NoteJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <QtDebug>
#include <cstring>
#include <sqlite3.h>

namespace kavro {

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
    return JournalScope { digest.toHex().toStdString(),
        environment == QLatin1String("prod") ? std::string("prod") : std::string("dev") };
}

struct NoteJournal::Database {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_stmt* select = nullptr;

    ~Database()
    {
        for (sqlite3_stmt* statement : { upsert, remove, select }) {
            sqlite3_finalize(statement);
        }
        if (db) {
            sqlite3_close_v2(db);
        }
    }
};

namespace {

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

std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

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
    m_available = open();
    m_thread = std::thread([this] { run(); });
}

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
    return m_available;
}

int NoteJournal::transactions() const
{
    std::lock_guard lock(m_mutex);
    return m_transactions;
}

bool NoteJournal::open()
{
    const QFileInfo info(m_path);
    if (!QFileInfo::exists(info.absolutePath())) {
        if (!QDir().mkpath(info.absolutePath())) {
            qWarning("kavro.journal: cannot create the folder of the journal");
            return false;
        }
        QFile::setPermissions(
            info.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    if (!mayOpen(m_path)) {
        qWarning("kavro.journal: %s is not a journal; left untouched", qPrintable(m_path));
        return false;
    }
    if (!QFileInfo::exists(m_path)) {
        // Created owner-only here; SQLite's WAL and shared-memory files take its permissions.
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            qWarning("kavro.journal: cannot create %s", qPrintable(m_path));
            return false;
        }
    }
    const QByteArray path = QFile::encodeName(m_path);
    if (sqlite3_open_v2(path.constData(), &m_db->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        return false;
    }
    sqlite3_busy_timeout(m_db->db, 2000);
    // WAL + synchronous=NORMAL: a commit survives the process being killed at any moment.
    const char* setup = "PRAGMA journal_mode=WAL;"
                        "PRAGMA synchronous=NORMAL;"
                        "CREATE TABLE IF NOT EXISTS entries ("
                        " entry_id TEXT PRIMARY KEY NOT NULL, user TEXT NOT NULL, env TEXT NOT NULL,"
                        " note_id TEXT NOT NULL, title TEXT NOT NULL, document TEXT NOT NULL,"
                        " base_updated_at INTEGER, written_at INTEGER NOT NULL);";
    if (sqlite3_exec(m_db->db, setup, nullptr, nullptr, nullptr) != SQLITE_OK) {
        qWarning("kavro.journal: cannot prepare %s: %s", qPrintable(m_path), sqlite3_errmsg(m_db->db));
        return false;
    }
    const char* upsert
        = "INSERT INTO entries (entry_id, user, env, note_id, title, document, base_updated_at,"
          " written_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT (entry_id) DO UPDATE"
          " SET title = excluded.title, document = excluded.document,"
          " base_updated_at = excluded.base_updated_at, written_at = excluded.written_at";
    const char* remove = "DELETE FROM entries WHERE entry_id = ?1";
    const char* select = "SELECT entry_id, note_id, title, document, base_updated_at, written_at FROM entries"
                         " WHERE user = ?1 AND env = ?2 ORDER BY written_at, rowid";
    for (auto [sql, target] : { std::pair { upsert, &m_db->upsert }, std::pair { remove, &m_db->remove },
             std::pair { select, &m_db->select } }) {
        if (sqlite3_prepare_v3(m_db->db, sql, -1, SQLITE_PREPARE_PERSISTENT, target, nullptr) != SQLITE_OK) {
            qWarning("kavro.journal: unexpected table layout in %s", qPrintable(m_path));
            return false;
        }
    }
    return true;
}

void NoteJournal::record(const JournalScope& scope, JournalEntry entry)
{
    if (!scope.isValid() || entry.entryId.empty()) {
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        std::string id = entry.entryId;
        m_changes[id] = Change { scope, std::move(entry) };
    }
    m_wake.notify_all();
}

void NoteJournal::forget(const std::string& entryId)
{
    {
        std::lock_guard lock(m_mutex);
        m_changes[entryId] = Change { std::nullopt, JournalEntry { entryId, {}, {}, {}, {}, 0 } };
    }
    m_wake.notify_all();
}

void NoteJournal::load(
    const JournalScope& scope, QObject* context, std::function<void(std::vector<JournalEntry>)> done)
{
    QPointer<QObject> target(context);
    auto deliver = [this, target, done = std::move(done)](std::vector<JournalEntry> entries) {
        // Called on the writer thread; the result is handed to the GUI thread through this object.
        QMetaObject::invokeMethod(
            this,
            [target, done, entries = std::move(entries)]() mutable {
                if (target && done) {
                    done(std::move(entries));
                }
            },
            Qt::QueuedConnection);
    };
    {
        std::lock_guard lock(m_mutex);
        m_loads.push_back(Load { scope, std::move(deliver) });
    }
    m_wake.notify_all();
}

void NoteJournal::sync()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_changes.empty() && m_loads.empty() && !m_busy; });
}

void NoteJournal::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_changes.empty() || !m_loads.empty(); });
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
            load.deliver(read(load.scope));
        }
        lock.lock();
        if (!changes.empty()) {
            ++m_transactions;
        }
        m_busy = false;
        m_idle.notify_all();
    }
    m_idle.notify_all();
}

void NoteJournal::write(std::map<std::string, Change> changes)
{
    if (!m_available) {
        return;
    }
    sqlite3* db = m_db->db;
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (auto& [id, change] : changes) {
        if (!change.scope) {
            sqlite3_stmt* statement = m_db->remove;
            bindText(statement, 1, id);
            sqlite3_step(statement);
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
            continue;
        }
        const JournalEntry& entry = change.entry;
        sqlite3_stmt* statement = m_db->upsert;
        bindText(statement, 1, id);
        bindText(statement, 2, change.scope->user);
        bindText(statement, 3, change.scope->env);
        bindText(statement, 4, dumpJson(entry.noteId));
        bindText(statement, 5, entry.title);
        bindText(statement, 6, entry.documentText);
        if (entry.baseUpdatedAt) {
            sqlite3_bind_int64(statement, 7, *entry.baseUpdatedAt);
        } else {
            sqlite3_bind_null(statement, 7);
        }
        sqlite3_bind_int64(statement, 8, entry.writtenAtMs);
        if (sqlite3_step(statement) != SQLITE_DONE) {
            qWarning("kavro.journal: a write failed: %s", sqlite3_errmsg(db));
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        qWarning("kavro.journal: a commit failed: %s", sqlite3_errmsg(db));
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

std::vector<JournalEntry> NoteJournal::read(const JournalScope& scope)
{
    std::vector<JournalEntry> entries;
    if (!m_available || !scope.isValid()) {
        return entries;
    }
    sqlite3_stmt* statement = m_db->select;
    bindText(statement, 1, scope.user);
    bindText(statement, 2, scope.env);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        JournalEntry entry;
        entry.entryId = columnText(statement, 0);
        entry.noteId = parseBoundedJson(columnText(statement, 1), kJournalRowJsonLimits).value_or(Json());
        entry.title = columnText(statement, 2);
        entry.documentText = columnText(statement, 3);
        if (sqlite3_column_type(statement, 4) != SQLITE_NULL) {
            entry.baseUpdatedAt = sqlite3_column_int64(statement, 4);
        }
        entry.writtenAtMs = sqlite3_column_int64(statement, 5);
        if (!entry.noteId.is_null()) {
            entries.push_back(std::move(entry));
        }
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return entries;
}

} // namespace kavro
