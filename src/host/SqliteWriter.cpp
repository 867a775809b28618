#include "host/SqliteWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>
#include <cstring>
#include <future>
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

} // namespace

SqliteConnection::~SqliteConnection()
{
    for (auto& [sql, statement] : m_statements) {
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(m_db);
}

bool SqliteConnection::exec(const char* sql, QString* why)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) == SQLITE_OK) {
        return true;
    }
    if (why) {
        *why = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
    }
    sqlite3_free(message);
    return false;
}

sqlite3_stmt* SqliteConnection::statement(const std::string& sql)
{
    const auto it = m_statements.find(sql);
    if (it != m_statements.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr)
        != SQLITE_OK) {
        return nullptr;
    }
    m_statements.emplace(sql, prepared);
    return prepared;
}

QString SqliteConnection::lastError() const
{
    return QString::fromUtf8(sqlite3_errmsg(m_db));
}

SqliteWriter::SqliteWriter(
    const QString& filePath, Schema schema, std::function<bool(SqliteConnection&)> onOpen)
    : m_schema(std::move(schema))
{
    std::promise<void> opened;
    std::future<void> ready = opened.get_future();
    m_thread = std::thread(
        &SqliteWriter::run, this, filePath, std::move(onOpen), [&opened] { opened.set_value(); });
    ready.wait(); // m_state, m_fileVersion and m_error are the thread's until here
}

SqliteWriter::~SqliteWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SqliteWriter::put(const std::string& key, Change change)
{
    if (m_state != State::Writable) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_changes.insert_or_assign(key, std::move(change));
        ++m_queued;
    }
    m_wake.notify_one();
}

void SqliteWriter::post(Work work)
{
    if (m_state == State::Unavailable) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
        ++m_queued;
    }
    m_wake.notify_one();
}

bool SqliteWriter::flush()
{
    std::unique_lock lock(m_mutex);
    const std::uint64_t target = m_queued;
    const std::uint64_t failures = m_failures;
    m_done.wait(lock, [&] { return m_finished >= target; });
    return m_failures == failures;
}

std::uint64_t SqliteWriter::commits() const
{
    const std::lock_guard lock(m_mutex);
    return m_commits;
}

void SqliteWriter::run(const QString& filePath, const std::function<bool(SqliteConnection&)>& onOpen,
    std::function<void()> opened)
{
    m_state = open(filePath, onOpen);
    if (m_state == State::Unavailable) {
        m_connection.reset();
    }
    opened();
    if (m_state == State::Unavailable) {
        return;
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_changes.empty() || !m_work.empty(); });
        if (m_changes.empty() && m_work.empty()) {
            break; // stopping, and everything has run
        }
        std::map<std::string, Change> batch;
        batch.swap(m_changes);
        std::vector<Work> work;
        work.swap(m_work);
        const std::uint64_t upTo = m_queued;
        lock.unlock();
        bool ok = true;
        if (!batch.empty()) {
            ok = commit(batch);
            batch.clear(); // the last reference to an old large value may go here, off the GUI thread
        }
        for (Work& job : work) {
            job(*m_connection);
        }
        work.clear();
        lock.lock();
        m_finished = upTo;
        if (!ok) {
            ++m_failures;
        }
        m_done.notify_all();
    }
    lock.unlock();
    m_connection.reset();
}

SqliteWriter::State SqliteWriter::open(
    const QString& filePath, const std::function<bool(SqliteConnection&)>& onOpen)
{
    const auto fail = [this](const QString& why) {
        m_error = why;
        return State::Unavailable;
    };
    const QFileInfo info(filePath);
    const QString folder = info.absolutePath();
    if (!QFileInfo::exists(folder)) {
        // A folder we create for the user's data is the user's alone.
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
        return fail(QStringLiteral("%1 is not our database; left untouched").arg(filePath));
    case FileState::Unreadable:
        return fail(QStringLiteral("%1 cannot be read; left untouched").arg(filePath));
    }

    const QByteArray path = QFile::encodeName(filePath);
    sqlite3* db = nullptr;
    // NOMUTEX: this thread is the connection's only user.
    const int rc
        = sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (!db) {
        return fail(QStringLiteral("cannot open %1: out of memory").arg(filePath));
    }
    m_connection = std::make_unique<SqliteConnection>(db);
    if (rc != SQLITE_OK) {
        return fail(QStringLiteral("cannot open %1: %2").arg(filePath, m_connection->lastError()));
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 2000);

    // Nothing is written before the file has proved to be a sound database.
    const auto single = [&](const char* sql, std::string* text, int* number) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            return false;
        }
        const bool row = sqlite3_step(statement) == SQLITE_ROW;
        if (row && text) {
            const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            *text = chars ? chars : "";
        }
        if (row && number) {
            *number = sqlite3_column_int(statement, 0);
        }
        sqlite3_finalize(statement);
        return row;
    };
    std::string verdict;
    if (!single("PRAGMA quick_check", &verdict, nullptr) || verdict != "ok") {
        return fail(QStringLiteral("%1 failed its integrity check; left untouched").arg(filePath));
    }
    if (!single("PRAGMA user_version", nullptr, &m_fileVersion)) {
        m_fileVersion = -1;
        return fail(
            QStringLiteral("cannot read the version of %1: %2").arg(filePath, m_connection->lastError()));
    }

    if (m_fileVersion > m_schema.version) {
        // A newer program's file: read what we can, write nothing, so that it loses nothing.
        m_connection->exec("PRAGMA query_only=ON");
        if (onOpen && !onOpen(*m_connection)) {
            return fail(
                QStringLiteral("%1 is of version %2, newer than %3, and cannot be read; left untouched")
                    .arg(filePath)
                    .arg(m_fileVersion)
                    .arg(m_schema.version));
        }
        m_error = QStringLiteral("%1 is of version %2, newer than %3: opened read-only")
                      .arg(filePath)
                      .arg(m_fileVersion)
                      .arg(m_schema.version);
        return State::ReadOnly;
    }

    // WAL + synchronous=NORMAL: every commit is atomic and survives the process being killed; only a
    // power cut can lose the last few commits (never corrupt the file). A commit costs an append to
    // the WAL without an fsync.
    QString why;
    if (!m_connection->exec("PRAGMA journal_mode=WAL;"
                            "PRAGMA synchronous=NORMAL;"
                            "PRAGMA journal_size_limit=4194304;",
            &why)) {
        return fail(QStringLiteral("cannot prepare %1: %2").arg(filePath, why));
    }
    if (m_fileVersion < m_schema.version && !migrate(m_fileVersion)) {
        return fail(QStringLiteral("cannot bring %1 from version %2 to %3; left as it was")
                        .arg(filePath)
                        .arg(m_fileVersion)
                        .arg(m_schema.version));
    }
    if (onOpen && !onOpen(*m_connection)) {
        return fail(QStringLiteral("cannot read %1: %2").arg(filePath, m_connection->lastError()));
    }
    m_error.clear();
    return State::Writable;
}

bool SqliteWriter::migrate(int from)
{
    if (!m_connection->exec("BEGIN IMMEDIATE")) {
        return false;
    }
    bool ok = true;
    for (int version = from; ok && version < m_schema.version; ++version) {
        ok = m_schema.migrate && m_schema.migrate(*m_connection, version);
        if (!ok) {
            qWarning().noquote() << "sqlite: the step from version" << version
                                 << "failed:" << m_connection->lastError();
        }
    }
    const std::string setVersion = "PRAGMA user_version=" + std::to_string(m_schema.version);
    if (ok && m_connection->exec(setVersion.c_str()) && m_connection->exec("COMMIT")) {
        return true;
    }
    m_connection->exec("ROLLBACK");
    return false;
}

bool SqliteWriter::commit(std::map<std::string, Change>& batch)
{
    // One transaction for the whole batch: after a crash every key holds either its previous or its
    // new value, never a part of one.
    bool ok = m_connection->exec("BEGIN IMMEDIATE");
    if (!ok) {
        qWarning().noquote() << "sqlite: cannot begin a write:" << m_connection->lastError();
    }
    for (auto it = batch.begin(); ok && it != batch.end(); ++it) {
        ok = it->second(*m_connection);
    }
    {
        const std::lock_guard lock(m_mutex);
        ++m_commits;
    }
    if (ok && m_connection->exec("COMMIT")) {
        return true;
    }
    qWarning().noquote() << "sqlite: a write was not committed:" << m_connection->lastError();
    m_connection->exec("ROLLBACK");
    return false;
}

} // namespace kavro
