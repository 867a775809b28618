#pragma once
// The settings file's one connection, owned by a thread of its own, so that the durable write of a
// large value (the "note" entry on every keystroke) never holds up the GUI thread.
//
// The thread opens and checks the file (see SettingsDatabase for what makes a file unusable) and
// reads every row before the constructor returns. From then on writes are queued: the latest write of
// each key replaces a queued one of the same key (coalescing), and the thread commits whatever is
// queued in one transaction, so a crash leaves every key at a value that was whole when committed.
// The compact text of a queued value is encoded on the thread. flush() waits for what was queued
// before it; the destructor commits everything queued and closes the file.
#include "host/SharedJson.h"

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;

namespace kavro {

class SettingsWriter {
public:
    // One queued change of a key: a value (its text given, or encoded on the thread) or a removal.
    struct Change {
        std::optional<SharedJson> value; // nullopt: remove the key
        std::shared_ptr<const std::string> text; // the text to store; null: encode `value`
    };

    explicit SettingsWriter(const QString& filePath);
    ~SettingsWriter();
    SettingsWriter(const SettingsWriter&) = delete;
    SettingsWriter& operator=(const SettingsWriter&) = delete;

    bool isOpen() const { return m_open; }
    // Why the file could not be opened (empty when it was).
    QString error() const { return m_error; }
    // The rows read when the file was opened; moved out once.
    std::map<std::string, std::string> takeRows() { return std::move(m_rows); }

    void put(const std::string& key, Change change);
    // Waits until every change put before this call is committed. False when a commit failed meanwhile.
    bool flush();
    // Commits made so far (a commit may cover several changes).
    std::uint64_t commits() const;

private:
    void run(const QString& filePath, std::promise<void>* opened);
    bool openFile(const QString& filePath);
    bool commit(std::map<std::string, Change>& batch);
    void closeFile();

    sqlite3* m_db = nullptr; // used by the thread only
    bool m_open = false;
    QString m_error;
    std::map<std::string, std::string> m_rows;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::map<std::string, Change> m_queue;
    std::uint64_t m_queued = 0; // changes put so far
    std::uint64_t m_committed = 0; // changes whose commit has ended (successfully or not)
    std::uint64_t m_failures = 0;
    std::uint64_t m_commits = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace kavro
