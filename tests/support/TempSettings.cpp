/*
 * Creates the database file in the fixture's temporary folder, hands out stores over it, and can
 * replace the open database with a new one on the same file.
 */
#include "TempSettings.h"

#include <QStandardPaths>

namespace kavro::test {

TempSettings::TempSettings()
{
    QStandardPaths::setTestModeEnabled(true);
    m_path = m_dir.filePath(QStringLiteral("settings.sqlite3"));
    m_database = std::make_unique<SettingsDatabase>(m_path);
}

TempSettings::~TempSettings() = default;

std::unique_ptr<SettingsStore> TempSettings::makeStore(QObject* parent)
{
    return std::make_unique<SettingsStore>(*m_database, parent);
}

void TempSettings::storeRaw(const std::string& key, const std::string& text)
{
    m_database->write(nullptr, key, text);
}

void TempSettings::reopen()
{
    // The old database is destroyed before the new one opens, so the file is never open twice.
    m_database.reset();
    m_database = std::make_unique<SettingsDatabase>(m_path);
}

} // namespace kavro::test
