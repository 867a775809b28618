#include "notes/NotesService.h"

#include "account/ApiClient.h"
#include "host/NetworkStatus.h"
#include "notes/JournalReplay.h"
#include "notes/NoteDocument.h"

#include <QCryptographicHash>

namespace kavro {

ApiRequest apiRequestFor(ApiClient& client)
{
    QPointer<ApiClient> target(&client);
    return [target](const QString& endpoint, const Json& arguments, QObject* context,
               Callback<Json, HttpError> done) {
        if (!target) {
            // The client ended with its view; the caller still hears of it (later, like any reply).
            QMetaObject::invokeMethod(
                context,
                [done = std::move(done)] {
                    done(Result<Json, HttpError>::failure(HttpError {
                        QStringLiteral("HttpError"), 400, QStringLiteral("the API client has ended") }));
                },
                Qt::QueuedConnection);
            return;
        }
        target->request(endpoint, arguments, context, std::move(done));
    };
}

namespace {
// Requests the server refused for the session alone did nothing there: a list fetch or a save is
// sent again once a new session exists, instead of failing.
bool survivesSessionEnd(const QString& endpoint)
{
    return endpoint == QLatin1String("list_content") || endpoint == QLatin1String("update_content");
}

std::optional<qint64> stampIn(const Json& object)
{
    if (!object.is_object()) {
        return std::nullopt;
    }
    const auto stamp = object.find("updated_at");
    return stamp != object.end() && stamp->is_number_integer() ? std::optional<qint64>(stamp->get<qint64>())
                                                               : std::nullopt;
}

// A completion bound to `context` (or, without one, to the service that runs it).
template <typename T> Callback<T, HttpError> boundTo(QObject* context, Callback<T, HttpError> done)
{
    if (!done || !context) {
        return done;
    }
    return [guard = QPointer<QObject>(context), done = std::move(done)](Result<T, HttpError> result) {
        if (guard) {
            done(std::move(result));
        }
    };
}
} // namespace

struct NotesService::PageFetch {
    qint64 offset = 0;
    int retries = 0;
    bool held = false;
    std::unique_ptr<Timer> timer;
    Callback<Json, HttpError> done;
};

NotesService::NotesService(ApiRequest request, Clock& clock, NetworkStatus* network,
    WindowVisibility* visibility, OutcomeFn outcome, QObject* parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_clock(clock)
    , m_network(network)
    , m_visibility(visibility)
    , m_outcome(std::move(outcome))
{
    if (network) {
        connect(network, &NetworkStatus::onlineChanged, this, [this](bool online) {
            if (online) {
                sendPending();
                retryFailedSaves();
            }
            emit syncStateChanged();
        });
    }
    if (visibility) {
        connect(visibility, &WindowVisibility::shownChanged, this, [this](bool shown) {
            if (shown) {
                releaseHeldFetches();
            }
        });
    }
}

NotesService::~NotesService() = default; // JournalReplay is complete here

bool NotesService::mayRequestNow() const
{
    return !m_sessionHeld && !(m_network && !m_network->isOnline());
}

void NotesService::request(
    const QString& endpoint, const Json& arguments, QObject* context, Callback<Json, HttpError> done)
{
    send(endpoint, arguments, boundTo(context, std::move(done)));
}

void NotesService::send(const QString& endpoint, const Json& arguments, Callback<Json, HttpError> done)
{
    if (!mayRequestNow()) {
        m_pending.push_back(Pending { endpoint, arguments, std::move(done) });
        return;
    }
    const quint64 generation = m_sessionGeneration;
    m_request(endpoint, arguments, this,
        [this, generation, endpoint, arguments, done = std::move(done)](
            Result<Json, HttpError> result) mutable {
            if (!result.ok() && result.error().code == ApiClient::kSessionRejectedCode) {
                // Only a rejection of the session in force holds requests back; one of an
                // earlier session (answered after a new sign-in) just goes out again.
                if (generation == m_sessionGeneration && !m_sessionHeld) {
                    m_sessionHeld = true;
                    emit syncStateChanged();
                }
                if (survivesSessionEnd(endpoint)) {
                    m_pending.push_back(Pending { endpoint, arguments, std::move(done) });
                    sendPending();
                    return;
                }
            }
            if (done) {
                done(std::move(result));
            }
        });
}

void NotesService::sendPending()
{
    if (!mayRequestNow()) {
        return;
    }
    std::deque<Pending> pending;
    pending.swap(m_pending);
    while (!pending.empty()) {
        Pending next = std::move(pending.front());
        pending.pop_front();
        send(next.endpoint, next.arguments, std::move(next.done));
    }
}

void NotesService::resumeSession()
{
    ++m_sessionGeneration;
    m_sessionHeld = false;
    sendPending();
    retryFailedSaves();
    emit syncStateChanged();
}

// ---- list fetches with retries -------------------------------------------------------------------

void NotesService::fetchPage(qint64 offset, Callback<Json, HttpError> done)
{
    auto fetch = std::make_shared<PageFetch>();
    fetch->offset = offset;
    fetch->done = std::move(done);
    fetch->timer = m_clock.createTimer();
    fetch->timer->setRepeating(false);
    // The timer belongs to the fetch: the callback cannot outlive what it reaches.
    fetch->timer->setCallback([this, raw = fetch.get()] {
        const auto it = std::find_if(
            m_fetches.begin(), m_fetches.end(), [raw](const auto& held) { return held.get() == raw; });
        if (it == m_fetches.end()) {
            return;
        }
        if (m_visibility && !m_visibility->isShown()) {
            (*it)->held = true; // sent when the window is shown again
            return;
        }
        attemptFetch(*it);
    });
    m_fetches.insert(fetch);
    attemptFetch(fetch);
}

void NotesService::attemptFetch(const std::shared_ptr<PageFetch>& fetch)
{
    Json arguments = Json::object();
    arguments["limit"] = NotesCache::kPageSize;
    arguments["offset"] = fetch->offset;
    // The fetch stays in m_fetches until it finishes, and this completion ends with the service.
    send(QStringLiteral("list_content"), arguments, [this, fetch](Result<Json, HttpError> result) {
        std::optional<HttpError> error;
        if (result.ok()) {
            if (auto page = NotesCache::decodePage(result.value(), fetch->offset)) {
                finishFetch(fetch, Result<Json, HttpError>::success(std::move(*page)));
                return;
            }
            error
                = HttpError { QStringLiteral("HttpError"), 500, QStringLiteral("list reply without items") };
        } else {
            error = result.error();
        }
        if (fetch->retries < kListRetries) {
            const qint64 delay = std::min(kFirstRetryMs << fetch->retries, kMaxRetryMs);
            ++fetch->retries;
            fetch->timer->start(delay);
            return;
        }
        finishFetch(fetch, Result<Json, HttpError>::failure(*error));
    });
}

void NotesService::finishFetch(const std::shared_ptr<PageFetch>& fetch, Result<Json, HttpError> result)
{
    auto keep = fetch; // the set may hold the last reference
    m_fetches.erase(fetch);
    if (keep->done) {
        keep->done(std::move(result));
    }
}

void NotesService::releaseHeldFetches()
{
    std::vector<std::shared_ptr<PageFetch>> held;
    for (const auto& fetch : m_fetches) {
        if (fetch->held) {
            fetch->held = false;
            held.push_back(fetch);
        }
    }
    for (const auto& fetch : held) {
        attemptFetch(fetch);
    }
}

// ---- list operations -----------------------------------------------------------------------------

void NotesService::loadNotes(QObject* context, Callback<Json, HttpError> done)
{
    m_firstPageRequested = true;
    fetchPage(0, [this, done = boundTo(context, std::move(done))](Result<Json, HttpError> result) {
        if (result.ok()) {
            m_cache.replacePages(takeFetchedPages({ result.value() }));
        }
        if (done) {
            done(std::move(result));
        }
    });
}

void NotesService::loadNextPage(QObject* context, Callback<Json, HttpError> done)
{
    const auto offset = m_cache.nextOffset();
    done = boundTo(context, std::move(done));
    if (!offset) {
        if (done) {
            done(Result<Json, HttpError>::failure(
                HttpError { QStringLiteral("HttpError"), 400, QStringLiteral("no further page") }));
        }
        return;
    }
    // A second press while the same page is on its way waits for that fetch instead of appending
    // the page twice.
    if (done) {
        m_nextPageWaiters.push_back(std::move(done));
    }
    if (m_nextPageOffset == offset) {
        return;
    }
    m_nextPageOffset = offset;
    fetchPage(*offset, [this, from = *offset](Result<Json, HttpError> result) {
        m_nextPageOffset.reset();
        // Append only where the page still belongs: a reload may have replaced the pages meanwhile.
        if (result.ok() && m_cache.nextOffset() == from) {
            m_cache.appendPage(std::move(takeFetchedPages({ result.value() }).front()));
        }
        auto waiters = std::move(m_nextPageWaiters);
        m_nextPageWaiters.clear();
        for (auto& waiter : waiters) {
            waiter(result);
        }
    });
}

void NotesService::refresh()
{
    if (m_cache.hasPages() && m_reloadsUnderWay == 0) {
        reload({});
    }
}

void NotesService::reload(Callback<Unit, HttpError> done)
{
    const int wanted = std::max<int>(1, static_cast<int>(m_cache.pages().size()));
    const quint64 generation = ++m_reloadGeneration;
    ++m_reloadsUnderWay;
    reloadStep(generation, std::make_shared<std::vector<Json>>(), wanted, 0, std::move(done));
}

void NotesService::reloadStep(quint64 generation, std::shared_ptr<std::vector<Json>> pages, int wanted,
    qint64 offset, Callback<Unit, HttpError> done)
{
    fetchPage(offset,
        [this, generation, pages, wanted, done = std::move(done)](Result<Json, HttpError> result) mutable {
            if (!result.ok()) {
                // The cache keeps what it had.
                --m_reloadsUnderWay;
                if (done) {
                    done(Result<Unit, HttpError>::failure(result.error()));
                }
                return;
            }
            pages->push_back(result.value());
            std::optional<qint64> next;
            if (const auto it = pages->back().find("nextOffset");
                it != pages->back().end() && it->is_number_integer()) {
                next = it->get<qint64>();
            }
            if (static_cast<int>(pages->size()) < wanted && next) {
                reloadStep(generation, pages, wanted, *next, std::move(done));
                return;
            }
            --m_reloadsUnderWay;
            // Only the newest reload may replace the pages: an older one finishing late holds older data.
            if (generation == m_reloadGeneration) {
                m_cache.replacePages(takeFetchedPages(std::move(*pages)));
            }
            if (done) {
                done(Result<Unit, HttpError>::success(Unit {}));
            }
        });
}

std::vector<Json> NotesService::takeFetchedPages(std::vector<Json> pages)
{
    for (const Json& page : pages) {
        const auto items = page.find("items");
        if (items == page.end() || !items->is_array()) {
            continue;
        }
        for (const Json& entry : *items) {
            if (!entry.is_object() || !entry.contains("id")) {
                continue;
            }
            NoteSync& sync = m_syncs.at(entry.at("id"));
            const std::optional<qint64> stamp = stampIn(entry);
            if (!sync.stampKnown || !sync.acknowledgedStamp) {
                sync.stampKnown = true; // the version this view starts from
                sync.acknowledgedStamp = stamp;
            } else if (stamp && stamp != sync.acknowledgedStamp) {
                changedElsewhere(sync, entry);
            }
        }
    }
    m_syncs.forEach([&pages](const NoteSync& sync) {
        if (sync.unsaved) {
            NotesCache::overlay(
                pages, sync.id, sync.unsaved->title().toStdString(), sync.unsaved->documentText());
        }
    });
    return pages;
}

void NotesService::changedElsewhere(NoteSync& sync, const Json& entry)
{
    if (!sync.inFlight.empty() || sync.savesUnderWay > 0) {
        // A save of ours is on its way: the server's text may be ours, and the order of the two cannot
        // be known. The next fetch after its reply decides.
        return;
    }
    const QString title = QString::fromStdString(entry.value("title", std::string()));
    const std::string text = entry.value("content", std::string());
    sync.acknowledgedStamp = stampIn(entry);
    if (sync.unsaved && sync.unsaved->title() == title && sync.unsaved->documentText() == text) {
        return; // the server holds exactly our newest text
    }
    // A save of ours that failed without a reply (a time-out) landed after all: the server's text is
    // our own older one, and the newest goes out with the next save.
    const std::string serverDigest
        = digestOf(encodeStorageText(title, QString::fromStdString(text)).toStdString());
    if (std::find(sync.unconfirmed.begin(), sync.unconfirmed.end(), serverDigest) != sync.unconfirmed.end()) {
        return;
    }
    const Json id = sync.id;
    if (sync.unsaved) {
        // Ours was never acknowledged: it becomes a note of its own, the server's stays in this one.
        const NoteContent ours = *sync.unsaved;
        const std::string entryId = std::exchange(sync.entryId, std::string());
        sync.entryBase.reset();
        sync.unsaved.reset();
        sync.clearRetry();
        addCopy(ours, NotesOutcome::Kind::CopiedAfterChangeElsewhere, entryId);
    }
    emit noteChangedElsewhere(id, title, QString::fromStdString(text));
    emit syncStateChanged();
}

void NotesService::addCopy(const NoteContent& content, NotesOutcome::Kind kind, const std::string& entryId)
{
    const QString title = content.title() + kLocalCopySuffix;
    const std::string text = content.documentText();
    Json arguments = Json::object();
    arguments["content"] = encodeStorageText(title, QString::fromStdString(text)).toStdString();
    send(QStringLiteral("add_content"), arguments,
        [this, title, text, kind, entryId, original = content.title()](Result<Json, HttpError> result) {
            if (!result.ok()) {
                return; // the journal keeps it; the next start adds it as a copy
            }
            Json created = result.value().is_object() ? result.value() : Json::object();
            created["title"] = title.toStdString();
            created["content"] = text;
            addLocalCopy(std::move(created));
            if (m_journal && !entryId.empty()) {
                m_journal->forget(entryId);
            }
            report(NotesOutcome { kind, original });
        });
}

void NotesService::addNote(QObject* context, Callback<Json, HttpError> done)
{
    Json arguments = Json::object();
    arguments["content"] = encodeStorageText(kUntitled, kEmptyDocumentText).toStdString();
    send(QStringLiteral("add_content"), arguments,
        [this, done = boundTo(context, std::move(done))](Result<Json, HttpError> result) {
            if (!result.ok()) {
                if (done) {
                    done(std::move(result));
                }
                return;
            }
            Json entry = result.value().is_object() ? result.value() : Json::object();
            if (const auto id = entry.find("id"); id != entry.end()) {
                recordStamp(m_syncs.at(*id), entry);
            }
            const qint64 now = m_clock.epochMs();
            entry["title"] = kUntitled.toStdString();
            entry["content"] = kEmptyDocumentText.toStdString();
            entry["updated_at"] = now;
            entry["created_at"] = now;
            if (m_cache.hasPages()) {
                m_cache.prependEntry(entry);
                if (done) {
                    done(Result<Json, HttpError>::success(std::move(entry)));
                }
                return;
            }
            // Nothing loaded yet: take the list from the server, then complete, so that the new note is
            // in the list when the caller makes it current.
            reload([done, entry](Result<Unit, HttpError>) {
                if (done) {
                    done(Result<Json, HttpError>::success(entry));
                }
            });
        });
}

void NotesService::delNote(const Json& id, QObject* context, Callback<Unit, HttpError> done)
{
    Json arguments = Json::object();
    arguments["ids"] = Json::array({ id });
    send(QStringLiteral("del_content"), arguments,
        [this, id, done = boundTo(context, std::move(done))](Result<Json, HttpError> result) {
            if (!result.ok()) {
                report(NotesOutcome { NotesOutcome::Kind::DeleteFailed, {} });
                if (done) {
                    done(Result<Unit, HttpError>::failure(result.error()));
                }
                return;
            }
            NoteSync& sync = m_syncs.at(id);
            sync.unsaved.reset();
            sync.clearRetry();
            journalAcknowledged(sync); // deleted on purpose: nothing is left to send
            emit syncStateChanged();
            reload({});
            report(NotesOutcome { NotesOutcome::Kind::Deleted, {} });
            if (done) {
                done(Result<Unit, HttpError>::success(Unit {}));
            }
        });
}

// ---- saves ---------------------------------------------------------------------------------------

void NotesService::updateNote(const Json& id, const QString& title, const SharedJson& tree, QObject* context,
    Callback<Unit, HttpError> done)
{
    NoteSync& sync = m_syncs.at(id);
    // A save of the newest edit reuses its text: the tree is written once per edit.
    if (sync.unsaved && sync.unsaved->title() == title && sync.unsaved->hasTree()
        && sync.unsaved->tree().sameAs(tree)) {
        sync.unsaved->documentText();
        save(sync, *sync.unsaved, context, std::move(done));
        return;
    }
    save(sync, NoteContent(title, tree), context, std::move(done));
}

void NotesService::save(NoteSync& sync, NoteContent content, QObject* context, Callback<Unit, HttpError> done)
{
    const Json id = sync.id;
    const std::string storage
        = encodeStorageText(content.title(), QString::fromStdString(content.documentText())).toStdString();
    Json arguments = Json::object();
    arguments["id"] = id;
    arguments["content"] = storage;
    setSavesUnderWay(m_savesUnderWay + 1);
    if (sync.retryTimer) {
        sync.retryTimer->stop(); // this save decides now
    }
    auto start = [this, id, content, storage, arguments, done = boundTo(context, std::move(done))]() mutable {
        NoteSync& sync = m_syncs.at(id);
        sync.inFlight.push_back(storage);
        journalEdit(sync); // what is on the wire is known to the journal too
        send(QStringLiteral("update_content"), arguments,
            [this, id, content, storage, done = std::move(done)](Result<Json, HttpError> result) {
                setSavesUnderWay(m_savesUnderWay - 1);
                saveAnswered(id, content, storage, result);
                if (done) {
                    done(result.ok() ? Result<Unit, HttpError>::success(Unit {})
                                     : Result<Unit, HttpError>::failure(result.error()));
                }
            });
    };
    // A save that cannot go out now waits behind a save of the same note that is under way, so that
    // when the network (or the session) returns they land one at a time, oldest first.
    if (!mayRequestNow() && sync.savesUnderWay > 0) {
        sync.waitingSaves.push_back(std::move(start));
        return;
    }
    ++sync.savesUnderWay;
    start();
}

void NotesService::saveAnswered(const Json& id, const NoteContent& content, const std::string& storage,
    const Result<Json, HttpError>& result)
{
    NoteSync& sync = m_syncs.at(id);
    if (const auto it = std::find(sync.inFlight.begin(), sync.inFlight.end(), storage);
        it != sync.inFlight.end()) {
        sync.inFlight.erase(it);
    }
    if (!result.ok() && result.error().code == 400) {
        // No reply (connection lost, time-out): the server may have stored it all the same.
        sync.unconfirmed.push_back(digestOf(storage));
        if (sync.unconfirmed.size() > NoteSync::kUnconfirmedKept) {
            sync.unconfirmed.pop_front();
        }
    }
    if (result.ok()) {
        sync.unconfirmed.clear();
        recordStamp(sync, result.value());
        if (!sync.unsaved) {
            m_cache.applySave(id, content.title(), QString::fromStdString(content.documentText()));
        } else if (sync.unsaved->sameAs(content)) {
            sync.unsaved.reset(); // the cache already shows this content
        }
        // Otherwise a newer edit is shown already and must stay.
        const bool wasFailing = sync.saveFailed;
        sync.clearRetry();
        journalAcknowledged(sync);
        if (wasFailing || !sync.unsaved) {
            emit syncStateChanged();
        }
    }
    finishSave(sync);
    if (!result.ok()) {
        saveFailed(sync, result.error());
    }
}

void NotesService::finishSave(NoteSync& sync)
{
    --sync.savesUnderWay;
    if (!sync.waitingSaves.empty()) {
        auto next = std::move(sync.waitingSaves.front());
        sync.waitingSaves.pop_front();
        ++sync.savesUnderWay;
        next();
    }
}

void NotesService::saveFailed(NoteSync& sync, const HttpError& error)
{
    if (!sync.unsaved) {
        return; // nothing newer than what the server has is left to send
    }
    sync.saveFailed = true;
    emit syncStateChanged();
    // The server no longer has the note: sending it again cannot succeed. The journal keeps the
    // content, and the next start adds it back as a local copy.
    if (error.code == kNoteMissingCode) {
        return;
    }
    // Too large for the server: the same text will be refused again. The user hears of it once; the
    // journal keeps the text.
    if (error.code == kTooLargeCode) {
        if (!sync.tooLarge) {
            sync.tooLarge = true;
            report(NotesOutcome { NotesOutcome::Kind::TooLarge, sync.unsaved->title() });
        }
        return;
    }
    if (sync.savesUnderWay > 0) {
        return; // a later save of this note is under way and decides
    }
    if (!sync.retryTimer) {
        sync.retryTimer = m_clock.createTimer();
        sync.retryTimer->setRepeating(false);
        sync.retryTimer->setCallback([this, id = sync.id] { retrySave(id); });
    }
    const int shift = std::min(sync.retryAttempts, 10);
    sync.retryTimer->start(std::min(kFirstSaveRetryMs << shift, kMaxSaveRetryMs));
    ++sync.retryAttempts;
}

void NotesService::retrySave(const Json& id)
{
    NoteSync* sync = m_syncs.find(id);
    if (!sync || !sync->unsaved || sync->savesUnderWay > 0) {
        return;
    }
    save(*sync, *sync->unsaved, nullptr, {});
}

void NotesService::retryFailedSaves()
{
    std::vector<Json> ids;
    m_syncs.forEach([&ids](const NoteSync& sync) {
        if (sync.retryPending()) {
            ids.push_back(sync.id);
        }
    });
    for (const Json& id : ids) {
        retrySave(id);
    }
}

bool NotesService::isUnsynced(const Json& id) const
{
    if (m_replay && m_replay->isWaiting(id)) {
        return true;
    }
    const NoteSync* sync = m_syncs.find(id);
    if (!sync || !sync->unsaved) {
        return false;
    }
    return sync->saveFailed || !mayRequestNow();
}

void NotesService::recordStamp(NoteSync& sync, const Json& reply)
{
    sync.stampKnown = true;
    sync.acknowledgedStamp = stampIn(reply);
}

// ---- edits and the journal -----------------------------------------------------------------------

void NotesService::keepEdit(const Json& id, const QString& title, const SharedJson& tree)
{
    NoteSync& sync = m_syncs.at(id);
    if (sync.unsaved && sync.unsaved->title() == title && sync.unsaved->hasTree()
        && sync.unsaved->tree().sameAs(tree)) {
        return; // kept already
    }
    sync.unsaved = NoteContent(title, tree);
    journalEdit(sync);
}

void NotesService::noteEdited(const Json& id, const QString& title, const SharedJson& tree)
{
    keepEdit(id, title, tree);
    const NoteSync& sync = *m_syncs.find(id);
    m_cache.followEdit(id, title, QString::fromStdString(sync.unsaved->documentText()));
}

void NotesService::attachJournal(NoteJournal& journal, JournalScope scope)
{
    if (!scope.isValid()) {
        return;
    }
    m_journal = &journal;
    m_scope = std::move(scope);
    m_replay = std::make_unique<JournalReplay>(*this, journal, m_scope, m_clock);
    m_replay->start();
}

std::optional<qint64> NotesService::stampOf(const NoteSync& sync) const
{
    if (sync.stampKnown) {
        return sync.acknowledgedStamp;
    }
    if (const auto entry = m_cache.entry(sync.id)) {
        return stampIn(*entry);
    }
    return std::nullopt;
}

void NotesService::journalEdit(NoteSync& sync)
{
    if (!m_journal || !sync.unsaved) {
        return;
    }
    if (sync.entryId.empty()) {
        sync.entryId = NoteJournal::newEntryId();
        sync.entryBase = stampOf(sync);
        if (m_replay) {
            m_replay->ownEntry(sync.entryId);
        }
    }
    JournalEntry entry;
    entry.entryId = sync.entryId;
    entry.noteId = sync.id;
    entry.title = sync.unsaved->title().toStdString();
    if (const std::string* text = sync.unsaved->writtenText()) {
        entry.documentText = *text;
    } else {
        entry.tree = sync.unsaved->tree(); // written as text on the journal's thread
    }
    entry.baseUpdatedAt = sync.entryBase;
    entry.writtenAtMs = m_clock.epochMs();
    for (const std::string& storage : sync.inFlight) {
        entry.inFlight.push_back(digestOf(storage));
    }
    entry.inFlight.insert(entry.inFlight.end(), sync.unconfirmed.begin(), sync.unconfirmed.end());
    m_journal->record(m_scope, std::move(entry));
}

void NotesService::journalAcknowledged(NoteSync& sync)
{
    if (!m_journal || sync.entryId.empty()) {
        return;
    }
    if (!sync.unsaved) {
        m_journal->forget(sync.entryId);
        sync.entryId.clear();
        sync.entryBase.reset();
        return;
    }
    // An older save landed: the newest content now builds on the version the server just stored.
    sync.entryBase = stampOf(sync);
    journalEdit(sync);
}

// ---- what the journal replay uses ----------------------------------------------------------------

void NotesService::acknowledgeReplayedSave(const Json& id, const NoteContent& content, const Json& reply)
{
    NoteSync& sync = m_syncs.at(id);
    recordStamp(sync, reply);
    if (!sync.unsaved) {
        m_cache.applySave(id, content.title(), QString::fromStdString(content.documentText()));
    }
}

void NotesService::addLocalCopy(Json entry)
{
    if (const auto id = entry.find("id"); id != entry.end()) {
        recordStamp(m_syncs.at(*id), entry);
    }
    if (!entry.contains("updated_at")) {
        entry["updated_at"] = m_clock.epochMs();
    }
    if (!entry.contains("created_at")) {
        entry["created_at"] = entry["updated_at"];
    }
    m_cache.prependEntry(std::move(entry));
}

void NotesService::report(NotesOutcome outcome)
{
    if (m_outcome) {
        m_outcome(outcome);
    }
}

std::string NotesService::digestOf(const std::string& storageText)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(storageText), QCryptographicHash::Sha256)
        .toHex()
        .left(32)
        .toStdString();
}

void NotesService::setSavesUnderWay(int count)
{
    m_savesUnderWay = count;
    emit savesUnderWayChanged(count);
}

} // namespace kavro
