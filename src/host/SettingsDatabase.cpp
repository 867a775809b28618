#include "host/SettingsDatabase.h"

#include "host/SettingsStore.h"
#include "host/SettingsWriter.h"

#include <QMetaObject>
#include <QStandardPaths>
#include <QtDebug>
#include <algorithm>

namespace kavro {

SettingsDatabase::SettingsDatabase(const QString& filePath)
    : m_path(filePath)
    , m_writer(std::make_unique<SettingsWriter>(filePath))
{
    m_available = m_writer->isOpen();
    m_error = m_writer->error();
    if (!m_available) {
        m_writer.reset();
        qWarning().noquote() << "settings store unavailable, using defaults:" << m_error;
        return;
    }
    if (!m_writer->isWritable()) {
        // A newer program's file: its values are read, and this run's writes stay in memory.
        qWarning().noquote() << "settings store read-only:" << m_error;
    }
    for (auto& [key, text] : m_writer->takeRows()) {
        // A text that does not parse stays stored, untouched, until the entry is next written;
        // meanwhile the entry reads as its default.
        Entry entry;
        if (auto value = parseBoundedJson(text, kSettingsValueJsonLimits)) {
            entry.value = SharedJson(std::move(*value));
        }
        entry.text = std::make_shared<const std::string>(std::move(text));
        m_entries.emplace(key, std::move(entry));
    }
}

SettingsDatabase::~SettingsDatabase() = default; // the writer commits what waits, then closes the file

bool SettingsDatabase::isReadOnly() const
{
    return m_available && !m_writer->isWritable();
}

QString SettingsDatabase::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/settings.sqlite3");
}

const std::string& SettingsDatabase::textOf(const Entry& entry) const
{
    if (!entry.text) {
        entry.text = std::make_shared<const std::string>(dumpJson(entry.value->get()));
    }
    return *entry.text;
}

std::map<std::string, std::string> SettingsDatabase::readAll() const
{
    std::map<std::string, std::string> texts;
    for (const auto& [key, entry] : m_entries) {
        texts.emplace(key, textOf(entry));
    }
    return texts;
}

std::optional<std::string> SettingsDatabase::read(const std::string& key) const
{
    const auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        return std::nullopt;
    }
    return textOf(it->second);
}

std::map<std::string, SharedJson> SettingsDatabase::readValues() const
{
    std::map<std::string, SharedJson> values;
    for (const auto& [key, entry] : m_entries) {
        if (entry.value) {
            values.emplace_hint(values.end(), key, *entry.value);
        }
    }
    return values;
}

std::optional<SharedJson> SettingsDatabase::readValue(const std::string& key) const
{
    const auto it = m_entries.find(key);
    return it != m_entries.end() ? it->second.value : std::nullopt;
}

bool SettingsDatabase::write(SettingsStore* writer, const std::string& key, const std::string& text)
{
    std::optional<SharedJson> value;
    if (auto parsed = parseBoundedJson(text, kSettingsValueJsonLimits)) {
        value = SharedJson(std::move(*parsed));
    }
    std::optional<SharedJson> previous;
    if (m_available) {
        const auto it = m_entries.find(key);
        if (it != m_entries.end()) {
            if (textOf(it->second) == text) {
                return false;
            }
            previous = it->second.value;
        }
        auto shared = std::make_shared<const std::string>(text);
        m_entries.insert_or_assign(key, Entry { value, shared });
        m_writer->put(key, SettingsWriter::Change { value.value_or(SharedJson()), shared });
    }
    // Without a database nothing tells an unchanged text apart: it is announced. A text that does
    // not parse is stored but changes no window's value.
    if (value) {
        notifyOthers(writer, key, *value, previous);
    }
    return true;
}

bool SettingsDatabase::writeValue(SettingsStore* writer, const std::string& key, const SharedJson& value,
    std::optional<SharedJson>* previous)
{
    if (m_available) {
        const auto it = m_entries.find(key);
        if (it != m_entries.end()) {
            // An unparsable stored text never equals a value.
            if (it->second.value && *it->second.value == value) {
                return false;
            }
            *previous = it->second.value;
        }
        m_entries.insert_or_assign(key, Entry { value, nullptr });
        m_writer->put(key, SettingsWriter::Change { value, nullptr });
    }
    notifyOthers(writer, key, value, *previous);
    return true;
}

void SettingsDatabase::remove(SettingsStore* /*writer*/, const std::string& key)
{
    if (m_available && m_entries.erase(key) > 0) {
        m_writer->put(key, SettingsWriter::Change { std::nullopt, nullptr });
    }
}

bool SettingsDatabase::flush()
{
    return m_writer ? m_writer->flush() : true;
}

std::uint64_t SettingsDatabase::commits() const
{
    return m_writer ? m_writer->commits() : 0;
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

void SettingsDatabase::notifyOthers(SettingsStore* writer, const std::string& key, const SharedJson& value,
    const std::optional<SharedJson>& previous)
{
    for (SettingsStore* store : m_stores) {
        if (store == writer) {
            continue;
        }
        // Queued with the receiver as context: a store destroyed before delivery never sees it. The
        // notice holds the previous value too, so that its identity cannot be taken by another.
        QMetaObject::invokeMethod(
            store, [store, key, value, previous] { store->receiveNotice(key, value, previous); },
            Qt::QueuedConnection);
    }
}

} // namespace kavro
