#include "host/SettingsDatabase.h"

#include "host/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>
#include <QtDebug>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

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

// Resets a statement when leaving scope, so that a read never holds the WAL snapshot open.
struct StatementGuard {
    sqlite3_stmt* statement;
    ~StatementGuard()
    {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

} // namespace

SettingsDatabase::SettingsDatabase(const QString& filePath) : m_path(filePath)
{
    if (!open()) {
        qWarning().noquote() << "settings store unavailable, using defaults:" << m_error;
    }
}

SettingsDatabase::~SettingsDatabase()
{
    closeHandle();
}

QString SettingsDatabase::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/settings.sqlite3");
}

void SettingsDatabase::fail(const QString& why)
{
    m_error = why;
    closeHandle();
}

void SettingsDatabase::closeHandle()
{
    for (sqlite3_stmt** statement : {&m_selectAll, &m_selectOne, &m_upsert, &m_delete}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool SettingsDatabase::open()
{
    const QFileInfo info(m_path);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder)) {
        // A folder we create for the user's settings is the user's alone.
        if (!QDir().mkpath(folder)) {
            fail(QStringLiteral("cannot create the folder %1").arg(folder));
            return false;
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    switch (inspect(m_path)) {
    case FileState::Missing: {
        // Created here, owner-only, so that SQLite itself never needs permission to create a file:
        // it is opened below without SQLITE_OPEN_CREATE. The WAL and shared-memory files that SQLite
        // adds later take the database file's permissions.
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                       QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            fail(QStringLiteral("cannot create %1: %2").arg(m_path, file.errorString()));
            return false;
        }
        break;
    }
    case FileState::Empty:
    case FileState::Sqlite:
        break;
    case FileState::Foreign:
        fail(QStringLiteral("%1 is not a settings database; left untouched").arg(m_path));
        return false;
    case FileState::Unreadable:
        fail(QStringLiteral("%1 cannot be read; left untouched").arg(m_path));
        return false;
    }

    const QByteArray path = QFile::encodeName(m_path);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        fail(QStringLiteral("cannot open %1: %2").arg(m_path, m_db ? sqlite3_errmsg(m_db) : "out of memory"));
        return false;
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, 2000);

    // Nothing is written before the file has proved to be a sound database.
    {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(m_db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
            fail(QStringLiteral("%1 cannot be read as a database: %2").arg(m_path, sqlite3_errmsg(m_db)));
            return false;
        }
        const int rc = sqlite3_step(check);
        const std::string verdict = rc == SQLITE_ROW ? columnText(check, 0) : std::string();
        sqlite3_finalize(check);
        if (verdict != "ok") {
            fail(QStringLiteral("%1 failed its integrity check; left untouched").arg(m_path));
            return false;
        }
    }

    // WAL + synchronous=NORMAL: every commit is atomic and survives the process being killed; only a
    // power cut can lose the last few commits (never corrupt the file). A commit costs an append to
    // the WAL without an fsync, which keeps a write per keystroke of a large note cheap.
    const char* setup = "PRAGMA journal_mode=WAL;"
                        "PRAGMA synchronous=NORMAL;"
                        "PRAGMA journal_size_limit=4194304;"
                        "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);";
    char* message = nullptr;
    if (sqlite3_exec(m_db, setup, nullptr, nullptr, &message) != SQLITE_OK) {
        const QString why = QString::fromUtf8(message ? message : "unknown error");
        sqlite3_free(message);
        fail(QStringLiteral("cannot prepare %1: %2").arg(m_path, why));
        return false;
    }

    struct Prepared {
        sqlite3_stmt** target;
        const char* sql;
    };
    const Prepared statements[] = {
        {&m_selectAll, "SELECT key, value FROM settings"},
        {&m_selectOne, "SELECT value FROM settings WHERE key = ?1"},
        // The WHERE makes an unchanged text a no-op, so sqlite3_changes() tells whether to announce it.
        {&m_upsert, "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE "
                    "SET value = excluded.value WHERE settings.value IS NOT excluded.value"},
        {&m_delete, "DELETE FROM settings WHERE key = ?1"},
    };
    for (const Prepared& p : statements) {
        if (sqlite3_prepare_v3(m_db, p.sql, -1, SQLITE_PREPARE_PERSISTENT, p.target, nullptr) != SQLITE_OK) {
            fail(QStringLiteral("unexpected table layout in %1: %2").arg(m_path, sqlite3_errmsg(m_db)));
            return false;
        }
    }
    m_error.clear();
    return true;
}

std::map<std::string, std::string> SettingsDatabase::readAll() const
{
    std::map<std::string, std::string> texts;
    if (!m_db) {
        return texts;
    }
    StatementGuard guard{m_selectAll};
    int rc;
    while ((rc = sqlite3_step(m_selectAll)) == SQLITE_ROW) {
        texts[columnText(m_selectAll, 0)] = columnText(m_selectAll, 1);
    }
    if (rc != SQLITE_DONE) {
        qWarning().noquote() << "settings: reading failed:" << sqlite3_errmsg(m_db);
    }
    return texts;
}

std::optional<std::string> SettingsDatabase::read(const std::string& key) const
{
    if (!m_db) {
        return std::nullopt;
    }
    StatementGuard guard{m_selectOne};
    sqlite3_bind_text(m_selectOne, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (sqlite3_step(m_selectOne) == SQLITE_ROW) {
        return columnText(m_selectOne, 0);
    }
    return std::nullopt;
}

bool SettingsDatabase::write(SettingsStore* writer, const std::string& key, const std::string& text)
{
    bool changed = true; // without a database nothing tells an unchanged text apart: announce it
    if (m_db) {
        StatementGuard guard{m_upsert};
        sqlite3_bind_text(m_upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_text64(m_upsert, 2, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (sqlite3_step(m_upsert) != SQLITE_DONE) {
            qWarning().noquote() << "settings: writing" << QString::fromStdString(key)
                                 << "failed:" << sqlite3_errmsg(m_db);
        } else {
            changed = sqlite3_changes(m_db) > 0;
        }
    }
    if (changed) {
        notifyOthers(writer, key, text);
    }
    return changed;
}

void SettingsDatabase::remove(SettingsStore* writer, const std::string& key)
{
    if (m_db) {
        StatementGuard guard{m_delete};
        sqlite3_bind_text(m_delete, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (sqlite3_step(m_delete) != SQLITE_DONE) {
            qWarning().noquote() << "settings: removing" << QString::fromStdString(key)
                                 << "failed:" << sqlite3_errmsg(m_db);
        }
    }
    notifyOthers(writer, key, std::nullopt);
}

void SettingsDatabase::attach(SettingsStore* store)
{
    if (std::find(m_stores.begin(), m_stores.end(), store) == m_stores.end()) {
        m_stores.push_back(store);
    }
}

void SettingsDatabase::detach(SettingsStore* store)
{
    m_stores.erase(std::remove(m_stores.begin(), m_stores.end(), store), m_stores.end());
}

void SettingsDatabase::notifyOthers(SettingsStore* writer, const std::string& key,
                                    const std::optional<std::string>& text)
{
    for (SettingsStore* store : m_stores) {
        if (store == writer) {
            continue;
        }
        // Queued with the receiver as context: a store destroyed before delivery never sees it.
        QMetaObject::invokeMethod(
            store, [store, key, text] { store->receiveNotice(key, text); }, Qt::QueuedConnection);
    }
}

} // namespace kavro
