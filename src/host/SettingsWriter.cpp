/*
 * Declares the settings table's schema step and its two statements, and wires them into a
 * SqliteWriter. The constructor passes a schema and a loader that fills m_rows through readRows;
 * put wraps each change in a closure that store runs later on the writer's connection.
 */
#include "host/SettingsWriter.h"

#include <QtDebug>
#include <sqlite3.h>

namespace kavro {
namespace {

// Fetches the text before its byte count, as SQLite requires, and uses that length, so embedded
// NUL bytes are kept. A NULL column gives an empty string.
std::string columnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const int size = sqlite3_column_bytes(statement, column);
    return text ? std::string(text, static_cast<size_t>(size)) : std::string();
}

// Each case raises a file from version `from`. Only 0 is handled; any other starting version
// returns false.
bool migrate(SqliteConnection& db, int from)
{
    switch (from) {
    case 0:
        // Version 1 is the layout of every file written so far: only a new file lacks the table.
        return db.exec(
            "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
    default:
        return false;
    }
}

bool readRows(SqliteConnection& db, std::map<std::string, std::string>& rows)
{
    sqlite3_stmt* select = db.statement("SELECT key, value FROM settings");
    if (!select) {
        return false;
    }
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        rows[columnText(select, 0)] = columnText(select, 1);
    }
    sqlite3_reset(select);
    // True only when the loop reached SQLITE_DONE. An error stops it, and the rows read before
    // that stay in the map.
    return rc == SQLITE_DONE;
}

bool store(SqliteConnection& db, const std::string& key, const SettingsWriter::Change& change)
{
    sqlite3_stmt* statement
        = db.statement(change.value ? "INSERT INTO settings (key, value) VALUES (?1, ?2) ON CONFLICT (key) "
                                      "DO UPDATE SET value = excluded.value"
                                    : "DELETE FROM settings WHERE key = ?1");
    if (!statement) {
        return false;
    }
    // SQLITE_STATIC makes SQLite use this pointer without copying it, so `key` and `encoded` must
    // outlive the step below.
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
    // Resetting and clearing the bindings before returning leaves the statement with no pointer
    // into `key` or `encoded`, which go out of scope here.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc != SQLITE_DONE) {
        qWarning().noquote() << "settings: writing" << QString::fromStdString(key)
                             << "failed:" << db.lastError();
        return false;
    }
    return true;
}

} // namespace

SettingsWriter::SettingsWriter(const QString& filePath)
    : m_sqlite(filePath, SqliteWriter::Schema { kVersion, migrate },
        [this](SqliteConnection& db) { return readRows(db, m_rows); })
{
}

void SettingsWriter::put(const std::string& key, Change change)
{
    // The closure owns copies of key and change because it runs after this call returns. The key
    // passed to m_sqlite.put is what lets a later change of the same key replace it.
    m_sqlite.put(
        key, [key, change = std::move(change)](SqliteConnection& db) { return store(db, key, change); });
}

} // namespace kavro
