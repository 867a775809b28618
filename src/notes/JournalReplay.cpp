#include "notes/JournalReplay.h"

#include "notes/NoteDocument.h"
#include "notes/NotesCache.h"
#include "notes/NotesService.h"

namespace kavro {

namespace {
std::string keyOf(const Json& id)
{
    return dumpJson(id);
}

// A title short enough for a toast.
QString shortTitle(const std::string& title)
{
    const QString text = QString::fromStdString(title);
    return text.size() > 16 ? text.left(15) + QStringLiteral("…") : text;
}
} // namespace

JournalReplay::JournalReplay(NotesService& service, NoteJournal& journal, JournalScope scope, Clock& clock)
    : m_service(service)
    , m_journal(journal)
    , m_scope(std::move(scope))
    , m_clock(clock)
    , m_retry(clock.createTimer())
{
    m_retry->setRepeating(false);
}

JournalReplay::~JournalReplay() = default;

void JournalReplay::start()
{
    m_loading = true;
    m_journal.load(
        m_scope, &m_service, [this](std::vector<JournalEntry> entries) { loaded(std::move(entries)); });
}

bool JournalReplay::isWaiting(const Json& noteId) const
{
    for (const JournalEntry& entry : m_queue) {
        if (entry.noteId == noteId) {
            return true;
        }
    }
    return false;
}

void JournalReplay::loaded(std::vector<JournalEntry> entries)
{
    m_loading = false;
    for (JournalEntry& entry : entries) {
        if (!m_own.count(entry.entryId)) {
            m_queue.push_back(std::move(entry));
        }
    }
    if (m_queue.empty()) {
        return;
    }
    emit m_service.syncStateChanged();
    scan(0);
}

void JournalReplay::scan(qint64 offset)
{
    Json arguments = Json::object();
    arguments["limit"] = NotesCache::kPageSize;
    arguments["offset"] = offset;
    m_service.send(QStringLiteral("list_content"), arguments, [this, offset](Result<Json, HttpError> result) {
        const Json* items = nullptr;
        if (result.ok() && result.value().is_object()) {
            if (const auto it = result.value().find("items"); it != result.value().end() && it->is_array()) {
                items = &*it;
            }
        }
        if (!items) {
            retryLater([this, offset] { scan(offset); });
            return;
        }
        m_attempts = 0;
        for (const Json& item : *items) {
            if (!item.is_object() || !item.contains("id")) {
                continue;
            }
            ServerNote note;
            if (const auto content = item.find("content"); content != item.end() && content->is_string()) {
                note.content = content->get<std::string>();
            }
            if (const auto stamp = item.find("updated_at");
                stamp != item.end() && stamp->is_number_integer()) {
                note.updatedAt = stamp->get<qint64>();
            }
            m_server[keyOf(item.at("id"))] = std::move(note);
        }
        bool allFound = true;
        for (const JournalEntry& entry : m_queue) {
            allFound = allFound && m_server.count(keyOf(entry.noteId));
        }
        const auto next = NotesCache::nextOffsetFor(offset, result.value().value("total_count", Json()));
        if (!allFound && next && !items->empty()) {
            scan(*next);
            return;
        }
        resolveNext();
    });
}

void JournalReplay::resolveNext()
{
    if (m_queue.empty()) {
        emit m_service.syncStateChanged();
        return;
    }
    const JournalEntry& entry = m_queue.front();
    const std::string key = keyOf(entry.noteId);
    const auto server = m_server.find(key);
    if (server == m_server.end()) {
        addCopy(entry, true);
        return;
    }
    const NoteBody stored = decodeStorageText(QString::fromStdString(server->second.content));
    if (stored.title.toStdString() == entry.title && stored.content.toStdString() == entry.documentText) {
        finishEntry(); // it reached the server before (its acknowledgement was lost with the process)
        return;
    }
    // Edited again in this view since: sending the older copy over it would lose the newer text.
    const bool editedHere = m_service.hasUnsavedEdit(entry.noteId);
    if (!editedHere && entry.baseUpdatedAt && server->second.updatedAt == entry.baseUpdatedAt) {
        sendUpdate(entry);
        return;
    }
    addCopy(entry, false);
}

void JournalReplay::sendUpdate(const JournalEntry& entry)
{
    Json arguments = Json::object();
    arguments["id"] = entry.noteId;
    arguments["content"]
        = encodeStorageText(QString::fromStdString(entry.title), QString::fromStdString(entry.documentText))
              .toStdString();
    m_service.send(QStringLiteral("update_content"), arguments, [this](Result<Json, HttpError> result) {
        const JournalEntry& entry = m_queue.front();
        if (!result.ok()) {
            if (result.error().code == NotesService::kNoteMissingCode) {
                addCopy(entry, true);
                return;
            }
            retryLater([this] { resolveNext(); });
            return;
        }
        const std::string key = keyOf(entry.noteId);
        const auto stamp
            = result.value().is_object() ? result.value().find("updated_at") : result.value().end();
        if (result.value().is_object() && stamp != result.value().end() && stamp->is_number_integer()) {
            m_service.m_serverStamps[key] = stamp->get<qint64>();
        } else {
            m_service.m_serverStamps[key] = std::nullopt;
        }
        if (!m_service.hasUnsavedEdit(entry.noteId)) {
            m_service.m_cache.applySave(entry.noteId, QString::fromStdString(entry.title),
                QString::fromStdString(entry.documentText));
        }
        finishEntry();
    });
}

void JournalReplay::addCopy(const JournalEntry& entry, bool deletedOnServer)
{
    const QString title = QString::fromStdString(entry.title) + kLocalCopySuffix;
    const QString documentText = QString::fromStdString(entry.documentText);
    Json arguments = Json::object();
    arguments["content"] = encodeStorageText(title, documentText).toStdString();
    m_service.send(QStringLiteral("add_content"), arguments,
        [this, title, documentText, deletedOnServer](Result<Json, HttpError> result) {
            if (!result.ok()) {
                retryLater([this] { resolveNext(); });
                return;
            }
            const JournalEntry& entry = m_queue.front();
            Json created = result.value().is_object() ? result.value() : Json::object();
            created["title"] = title.toStdString();
            created["content"] = documentText.toStdString();
            if (!created.contains("updated_at")) {
                created["updated_at"] = m_clock.epochMs();
            }
            if (!created.contains("created_at")) {
                created["created_at"] = created["updated_at"];
            }
            m_service.m_cache.prependEntry(std::move(created));
            const QString name = shortTitle(entry.title);
            m_service.notify(deletedOnServer
                    ? QStringLiteral("「%1」已在别处删除，本机未同步的内容已另存为新笔记").arg(name)
                    : QStringLiteral("「%1」已在别处修改，本机未同步的内容已另存为副本").arg(name),
                ToastStyle::Success);
            finishEntry();
        });
}

void JournalReplay::finishEntry()
{
    m_attempts = 0;
    m_journal.forget(m_queue.front().entryId);
    m_queue.pop_front();
    resolveNext();
}

void JournalReplay::retryLater(std::function<void()> step)
{
    const int shift = std::min(m_attempts, 10);
    ++m_attempts;
    m_retry->setCallback(std::move(step));
    m_retry->start(std::min(kFirstRetryMs << shift, kMaxRetryMs));
}

} // namespace kavro
