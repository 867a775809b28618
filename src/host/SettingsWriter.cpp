#include "host/SettingsWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <cstring>
#include <sqlite3.h>

namespace kavro {
namespace {

constexpr char kSqliteMagic[] = "SQLite format 3"; // followed by a NUL: 16 bytes in all

// A file that does not start with SQLite's header is someone else's data: never hand it to SQLite,
// which would happily turn an empty-looking or foreign file into a fresh database.
enum class FileState { Missing, Empty, Sqlite, Foreign, Unreadable };

FileState inspect(const QString& path)
{
    QFileInfo info(path);
    if (!info.exists()) {
        return FileState::Missing;
    }
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        return FileState::Unreadable;
    }
    const QByteArray head = file.read(16);
    if (head.isEmpty()) {
        return file.error() == QFileDevice::NoError ? FileState::Empty : FileState::Unreadable;
    }
    if (head.size() == 16 && std::memcmp(head.constData(), kSqliteMagic, 16) == 0) {
        return FileState::Sqlite;
    }
    return FileState::Foreign;
}

std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

// Runs one statement to its end and finalizes it; false (with the reason) when it failed.
bool runOnce(sqlite3* db, const char* sql, QString* why = nullptr)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) {
        return true;
    }
    if (why) {
        *why = QString::fromUtf8(message ? message : sqlite3_errmsg(db));
    }
    sqlite3_free(message);
    return false;
}

} // namespace

SettingsWriter::SettingsWriter(const QString& filePath)
{
    std::promise<void> opened;
    std::future<void> ready = opened.get_future();
    m_thread = std::thread(&SettingsWriter::run, this, filePath, &opened);
    ready.wait(); // m_open, m_error and m_rows are the thread's until here
}

SettingsWriter::~SettingsWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SettingsWriter::put(const std::string& key, Change change)
{
    {
        const std::lock_guard lock(m_mutex);
        m_queue.insert_or_assign(key, std::move(change));
        ++m_queued;
    }
    m_wake.notify_one();
}

bool SettingsWriter::flush()
{
    std::unique_lock lock(m_mutex);
    if (!m_open) {
        return true;
    }
    const std::uint64_t target = m_queued;
    const std::uint64_t failures = m_failures;
    m_done.wait(lock, [&] { return m_committed >= target; });
    return m_failures == failures;
}

std::uint64_t SettingsWriter::commits() const
{
    const std::lock_guard lock(m_mutex);
    return m_commits;
}

void SettingsWriter::run(const QString& filePath, std::promise<void>* opened)
{
    m_open = openFile(filePath);
    if (!m_open) {
        closeFile();
    }
    opened->set_value();
    if (!m_open) {
        return;
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) {
            break; // stopping, and everything is committed
        }
        std::map<std::string, Change> batch;
        batch.swap(m_queue);
        const std::uint64_t upTo = m_queued;
        lock.unlock();
        const bool ok = commit(batch);
        batch.clear(); // the last reference to an old large value may go here, off the GUI thread
        lock.lock();
        m_committed = upTo;
        ++m_commits;
        if (!ok) {
            ++m_failures;
        }
        m_done.notify_all();
    }
    lock.unlock();
    closeFile();
}

bool SettingsWriter::openFile(const QString& filePath)
{
    const auto fail = [this](const QString& why) {
        m_error = why;
        return false;
    };
    const QFileInfo info(filePath);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder)) {
        // A folder we create for the user's settings is the user's alone.
        if (!QDir().mkpath(folder)) {
            return fail(QStringLiteral("cannot create the folder %1").arg(folder));
        }
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    switch (inspect(filePath)) {
    case FileState::Missing: {
        // Created here, owner-only, so that SQLite itself never needs permission to create a file:
        // it is opened below without SQLITE_OPEN_CREATE. The WAL and shared-memory files that SQLite
        // adds later take the database file's permissions.
        QFile file(filePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            return fail(QStringLiteral("cannot create %1: %2").arg(filePath, file.errorString()));
        }
        break;
    }
    case FileState::Empty:
    case FileState::Sqlite:
        break;
    case FileState::Foreign:
        return fail(QStringLiteral("%1 is not a settings database; left untouched").arg(filePath));
    case FileState::Unreadable:
        return fail(QStringLiteral("%1 cannot be read; left untouched").arg(filePath));
    }

    const QByteArray path = QFile::encodeName(filePath);
    // NOMUTEX: this thread is the connection's only user.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        return fail(QStringLiteral("cannot open %1: %2")
                        .arg(filePath, m_db ? sqlite3_errmsg(m_db) : "out of memory"));
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 2000);

    // Nothing is written before the file has proved to be a sound database.
    {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
            return fail(
                QStringLiteral("%1 cannot be read as a database: %2").arg(filePath, sqlite3_errmsg(m_db)));
        }
        const int rc = sqlite3_step(check);
        const std::string verdict = rc == SQLITE_ROW ? columnText(check, 0) : std::string();
        sqlite3_finalize(check);
        if (verdict != "ok") {
            return fail(QStringLiteral("%1 failed its integrity check; left untouched").arg(filePath));
        }
    }

    // WAL + synchronous=NORMAL: every commit is atomic and survives the process being killed; only a
    // power cut can lose the last few commits (never corrupt the file). A commit costs an append to
    // the WAL without an fsync.
    QString why;
    if (!runOnce(m_db,
            "PRAGMA journal_mode=WAL;"
            "PRAGMA synchronous=NORMAL;"
            "PRAGMA journal_size_limit=4194304;"
            "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);",
            &why)) {
        return fail(QStringLiteral("cannot prepare %1: %2").arg(filePath, why));
    }

    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT key, value FROM settings", -1, &select, nullptr) != SQLITE_OK) {
        return fail(QStringLiteral("unexpected table layout in %1: %2").arg(filePath, sqlite3_errmsg(m_db)));
    }
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        m_rows[columnText(select, 0)] = columnText(select, 1);
    }
    sqlite3_finalize(select);
    if (rc != SQLITE_DONE) {
        return fail(QStringLiteral("cannot read %1: %2").arg(filePath, sqlite3_errmsg(m_db)));
    }
    m_error.clear();
    return true;
}

bool SettingsWriter::commit(std::map<std::string, Change>& batch)
{
    // One transaction for the whole batch: after a crash every key holds either its previous or its
    // new text, never a part of one.
    if (!runOnce(m_db, "BEGIN IMMEDIATE")) {
        qWarning().noquote() << "settings: cannot begin a write:" << sqlite3_errmsg(m_db);
        return false;
    }
    bool ok = true;
    for (auto& [key, change] : batch) {
        sqlite3_stmt* statement = nullptr;
        const char* sql = change.value
            ? "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT (key) "
              "DO UPDATE SET value = excluded.value"
            : "DELETE FROM settings WHERE key = ?1";
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            ok = false;
            break;
        }
        sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        std::string encoded;
        if (change.value) {
            if (!change.text) {
                encoded = change.value->dump(); // block by block: a long note is never copied whole here
            }
            const std::string& text = change.text ? *change.text : encoded;
            sqlite3_bind_text64(statement, 2, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        }
        const int rc = sqlite3_step(statement);
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) {
            qWarning().noquote() << "settings: writing" << QString::fromStdString(key)
                                 << "failed:" << sqlite3_errmsg(m_db);
            ok = false;
            break;
        }
    }
    if (ok && runOnce(m_db, "COMMIT")) {
        return true;
    }
    qWarning().noquote() << "settings: a write was not committed:" << sqlite3_errmsg(m_db);
    runOnce(m_db, "ROLLBACK");
    return false;
}

void SettingsWriter::closeFile()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

} // namespace kavro
