/*
 * Drives the replay of journal entries left unsent, one step at a time over the notes service's
 * asynchronous requests. start loads the scope's entries, loaded queues those not owned by this
 * view, and scan pages through "list_content" into m_server. resolveNext then settles the front
 * entry, which leads to finishEntry, to sendUpdate or to addCopy. Each reply callback reads
 * m_queue.front(), so only one request is in flight and the front changes only in finishEntry or
 * skipEntry. Failures go through retryLater, which reuses the one non-repeating timer, so at most
 * one retry is pending.
 */
#include "notes/JournalReplay.h"

#include "notes/NoteDocument.h"
#include "notes/NotesCache.h"
#include "notes/NotesService.h"

namespace kavro {

namespace {
std::string keyOf(const Json& id)
{
    // The JSON text serves as the map key, so a numeric id 5 and a string id "5" are different
    // notes.
    return dumpJson(id);
}

// The list page as replay needs it, or nullopt when the reply is not a well-formed list: every item an
// object with an id and a text `content`, and a numeric `total_count`.
bool wellFormedList(const Result<Json, HttpError>& result)
{
    // Any failure here, including a non-object reply, sends the scan to a retry rather than
    // treating notes as deleted.
    if (!result.ok() || !result.value().is_object()) {
        return false;
    }
    const Json& reply = result.value();
    const auto items = reply.find("items");
    const auto total = reply.find("total_count");
    if (items == reply.end() || !items->is_array() || total == reply.end() || !total->is_number_integer()) {
        return false;
    }
    for (const Json& item : *items) {
        if (!item.is_object() || !item.contains("id") || !item.at("id").is_primitive()
            || !item.contains("content") || !item.at("content").is_string()) {
            return false;
        }
    }
    return true;
}

NoteContent contentOf(const JournalEntry& entry)
{
    return NoteContent(QString::fromStdString(entry.title), entry.documentText);
}
} // namespace

JournalReplay::JournalReplay(NotesService& service, NoteJournal& journal, JournalScope scope, Clock& clock)
    : m_service(service)
    , m_journal(journal)
    , m_scope(std::move(scope))
    , m_clock(clock)
    , m_retry(clock.createTimer())
{
    // Each retry replaces the timer's callback, so a one-shot timer holds exactly the next step.
    m_retry->setRepeating(false);
}

JournalReplay::~JournalReplay() = default;

void JournalReplay::start()
{
    // pending() reports -1 while this is set, until the journal's callback arrives in loaded.
    m_loading = true;
    m_journal.load(m_scope, this, [this](std::vector<JournalEntry> entries) { loaded(std::move(entries)); });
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
        // Entries this view wrote itself are saved by the service directly and must not be sent a
        // second time.
        if (!m_own.count(entry.entryId)) {
            m_queue.push_back(std::move(entry));
        }
    }
    if (m_queue.empty()) {
        return;
    }
    // Lets watchers of the service see that pending() now counts real entries.
    emit m_service.syncStateChanged();
    scan(0);
}

void JournalReplay::scan(qint64 offset)
{
    Json arguments = Json::object();
    arguments["limit"] = NotesCache::kPageSize;
    arguments["offset"] = offset;
    m_service.request(
        QStringLiteral("list_content"), arguments, this, [this, offset](Result<Json, HttpError> result) {
            // A reply that is not a well-formed list says nothing about which notes exist.
            if (!wellFormedList(result)) {
                // The same offset is asked again. Notes already gathered from earlier pages stay
                // in m_server.
                retryLater([this, offset] { scan(offset); });
                return;
            }
            m_attempts = 0;
            const Json& items = result.value().at("items");
            for (const Json& item : items) {
                ServerNote note;
                note.content = item.at("content").get<std::string>();
                // If updated_at is missing or not an integer, updatedAt stays empty, so the base
                // check in resolveNext cannot succeed for this note.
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
            const auto next = NotesCache::nextOffsetFor(offset, result.value().at("total_count"));
            // Paging stops when every queued note was seen, when nextOffsetFor gives no next page,
            // or when a page came back empty. The empty-page check keeps a total_count larger than
            // the real count from looping forever.
            if (!allFound && next && !items.empty()) {
                scan(*next);
                return;
            }
            resolveNext();
        });
}

void JournalReplay::resolveNext()
{
    if (m_queue.empty()) {
        // The last entry is settled, so watchers see the replay is done.
        emit m_service.syncStateChanged();
        return;
    }
    const JournalEntry& entry = m_queue.front();
    const std::string key = keyOf(entry.noteId);
    const auto server = m_server.find(key);
    if (server == m_server.end()) {
        // A well-formed list that never showed this note means it was deleted on the server.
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
    // A missing base never counts as unchanged. When the server gave no updated_at, its empty
    // value does not equal a set base, so the update is refused.
    const bool baseUnchanged = entry.baseUpdatedAt && server->second.updatedAt == entry.baseUpdatedAt;
    // The server holds a save of ours that was on the wire when the entry was last written: the
    // server's version is our own older text, not someone else's.
    const std::string serverDigest = NotesService::digestOf(server->second.content);
    const bool ownSaveLanded
        = std::find(entry.inFlight.begin(), entry.inFlight.end(), serverDigest) != entry.inFlight.end();
    // A plain update is sent only when overwriting cannot lose text someone else wrote. Every
    // other case keeps both versions by adding a copy.
    if (!editedHere && (baseUnchanged || ownSaveLanded)) {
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
    m_service.request(
        QStringLiteral("update_content"), arguments, this, [this](Result<Json, HttpError> result) {
            // This is still the entry that was sent, because nothing pops the queue while a
            // request is outstanding.
            const JournalEntry& entry = m_queue.front();
            if (!result.ok()) {
                if (result.error().code == NotesService::kNoteMissingCode) {
                    addCopy(entry, true);
                    return;
                }
                if (result.error().code == NotesService::kTooLargeCode) {
                    m_service.report(
                        NotesOutcome { NotesOutcome::Kind::TooLarge, QString::fromStdString(entry.title) });
                    skipEntry();
                    return;
                }
                retryLater([this] { resolveNext(); });
                return;
            }
            // The service records the save before the entry leaves the journal, so a crash in
            // between leaves an entry that the "already on the server" check will finish.
            m_service.acknowledgeReplayedSave(entry.noteId, contentOf(entry), result.value());
            finishEntry();
        });
}

void JournalReplay::addCopy(const JournalEntry& entry, bool deletedOnServer)
{
    const QString title = QString::fromStdString(entry.title) + NotesService::kLocalCopySuffix;
    const QString documentText = QString::fromStdString(entry.documentText);
    Json arguments = Json::object();
    arguments["content"] = encodeStorageText(title, documentText).toStdString();
    m_service.request(QStringLiteral("add_content"), arguments, this,
        [this, title, documentText, deletedOnServer](Result<Json, HttpError> result) {
            const JournalEntry& entry = m_queue.front();
            if (!result.ok()) {
                if (result.error().code == NotesService::kTooLargeCode) {
                    m_service.report(
                        NotesOutcome { NotesOutcome::Kind::TooLarge, QString::fromStdString(entry.title) });
                    skipEntry();
                    return;
                }
                retryLater([this] { resolveNext(); });
                return;
            }
            // Whatever the server returned is kept, but title and content are set to the local
            // copy's values so the service can show the note at once.
            Json created = result.value().is_object() ? result.value() : Json::object();
            created["title"] = title.toStdString();
            created["content"] = documentText.toStdString();
            m_service.addLocalCopy(std::move(created));
            m_service.report(NotesOutcome { deletedOnServer ? NotesOutcome::Kind::CopiedAfterDeletionElsewhere
                                                            : NotesOutcome::Kind::CopiedAfterChangeElsewhere,
                QString::fromStdString(entry.title) });
            finishEntry();
        });
}

void JournalReplay::finishEntry()
{
    m_attempts = 0;
    // The entry is forgotten before it is popped, because the front reference is used to find it.
    m_journal.forget(m_queue.front().entryId);
    m_queue.pop_front();
    resolveNext();
}

void JournalReplay::skipEntry()
{
    m_attempts = 0;
    m_queue.pop_front();
    resolveNext();
}

void JournalReplay::retryLater(std::function<void()> step)
{
    // The shift is capped at 10 so the left shift cannot overflow. Successive delays are 2000,
    // 4000, 8000, 16000 and 32000 ms; the sixth would be 64000 and is held at 60000.
    const int shift = std::min(m_attempts, 10);
    ++m_attempts;
    m_retry->setCallback(std::move(step));
    m_retry->start(std::min(kFirstRetryMs << shift, kMaxRetryMs));
}

} // namespace kavro
