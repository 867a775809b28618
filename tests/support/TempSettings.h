#pragma once
// A settings database in a fresh temporary folder, removed with the fixture:
//     kavro::test::TempSettings settings;
//     kavro::SettingsStore store(settings.database());
// or settings.makeStore() for a store owned by the caller. Turns on QStandardPaths' test mode.
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"

#include <QTemporaryDir>
#include <memory>
#include <string>

namespace kavro::test {

class TempSettings {
public:
    TempSettings();
    ~TempSettings();

    SettingsDatabase& database() { return *m_database; }
    QString path() const { return m_path; }
    std::unique_ptr<SettingsStore> makeStore(QObject* parent = nullptr);

    // Stores a raw text behind the stores' backs (as an earlier run or a damaged file would have).
    void storeRaw(const std::string& key, const std::string& text);
    // Closes and reopens the database file (a restart of the program). Stores made before must be gone.
    void reopen();

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<SettingsDatabase> m_database;
};

} // namespace kavro::test
