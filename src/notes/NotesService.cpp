#include "notes/NotesService.h"

#include "account/ApiClient.h"
#include "host/NetworkStatus.h"
#include "notes/JournalReplay.h"
#include "notes/NoteDocument.h"

namespace kavro {

ApiRequest apiRequestFor(ApiClient& client)
{
    QPointer<ApiClient> target(&client);
    return [target](const QString& endpoint, const Json& arguments, Callback<Json, HttpError> done) {
        if (!target) {
            done(Result<Json, HttpError>::failure(
                HttpError { QStringLiteral("HttpError"), 400, QStringLiteral("the API client has ended") }));
            return;
        }
        target->request(endpoint, arguments, std::move(done));
    };
}

struct NotesService::PageFetch {
    qint64 offset = 0;
    int retries = 0;
    bool held = false;
    std::unique_ptr<Timer> timer;
    Callback<Json, HttpError> done;
};

NotesService::NotesService(ApiRequest request, Clock& clock, NetworkStatus* network,
    WindowVisibility* visibility, NoticeFn notice, QObject* parent)
    : QObject(parent)
    , m_request(std::move(request))
    , m_clock(clock)
    , m_network(network)
    , m_visibility(visibility)
    , m_notice(std::move(notice))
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

namespace {
// Requests the server refused for the session alone did nothing there: a list fetch or a save is
// sent again once a new session exists, instead of failing.
bool survivesSessionEnd(const QString& endpoint)
{
    return endpoint == QLatin1String("list_content") || endpoint == QLatin1String("update_content");
}

std::string keyOf(const Json& id)
{
    return dumpJson(id);
}
} // namespace

bool NotesService::mayRequestNow() const
{
    return !m_sessionHeld && !(m_network && !m_network->isOnline());
}

void NotesService::send(const QString& endpoint, const Json& arguments, Callback<Json, HttpError> done)
{
    if (!mayRequestNow()) {
        m_pending.push_back(Pending { endpoint, arguments, std::move(done) });
        return;
    }
    QPointer<NotesService> self(this);
    const quint64 generation = m_sessionGeneration;
    m_request(endpoint, arguments,
        [self, generation, endpoint, arguments, done = std::move(done)](
            Result<Json, HttpError> result) mutable {
            if (!self) {
                return;
            }
            if (!result.ok() && result.error().code == ApiClient::kSessionRejectedCode) {
                // Only a rejection of the session in force holds requests back; one of an
                // earlier session (answered after a new sign-in) just goes out again.
                if (generation == self->m_sessionGeneration && !self->m_sessionHeld) {
                    self->m_sessionHeld = true;
                    emit self->syncStateChanged();
                }
                if (survivesSessionEnd(endpoint)) {
                    self->m_pending.push_back(Pending { endpoint, arguments, std::move(done) });
                    self->sendPending();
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
    std::weak_ptr<PageFetch> weak = fetch;
    fetch->timer->setCallback([this, weak] {
        auto fetch = weak.lock();
        if (!fetch) {
            return;
        }
        if (m_visibility && !m_visibility->isShown()) {
            fetch->held = true; // sent when the window is shown again
            return;
        }
        attemptFetch(fetch);
    });
    m_fetches.insert(fetch);
    attemptFetch(fetch);
}

void NotesService::attemptFetch(const std::shared_ptr<PageFetch>& fetch)
{
    Json arguments = Json::object();
    arguments["limit"] = NotesCache::kPageSize;
    arguments["offset"] = fetch->offset;
    std::weak_ptr<PageFetch> weak = fetch;
    send(QStringLiteral("list_content"), arguments, [this, weak](Result<Json, HttpError> result) {
        auto fetch = weak.lock();
        if (!fetch) {
            return;
        }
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

void NotesService::loadNotes(Callback<Json, HttpError> done)
{
    m_firstPageRequested = true;
    fetchPage(0, [this, done = std::move(done)](Result<Json, HttpError> result) {
        if (result.ok()) {
            m_cache.replacePages(withUnsavedEdits({ result.value() }));
        }
        if (done) {
            done(std::move(result));
        }
    });
}

void NotesService::loadNextPage(Callback<Json, HttpError> done)
{
    const auto offset = m_cache.nextOffset();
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
            m_cache.appendPage(std::move(withUnsavedEdits({ result.value() }).front()));
        }
        auto waiters = std::move(m_nextPageWaiters);
        m_nextPageWaiters.clear();
        for (auto& waiter : waiters) {
            waiter(result);
        }
    });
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
                m_cache.replacePages(withUnsavedEdits(std::move(*pages)));
            }
            if (done) {
                done(Result<Unit, HttpError>::success(Unit {}));
            }
        });
}

void NotesService::addNote(Callback<Json, HttpError> done)
{
    Json arguments = Json::object();
    arguments["content"] = encodeStorageText(kUntitled, kEmptyDocumentText).toStdString();
    send(QStringLiteral("add_content"), arguments,
        [this, done = std::move(done)](Result<Json, HttpError> result) {
            if (!result.ok()) {
                if (done) {
                    done(std::move(result));
                }
                return;
            }
            Json entry = result.value().is_object() ? result.value() : Json::object();
            if (const auto id = entry.find("id"); id != entry.end()) {
                const auto stamp = entry.find("updated_at");
                m_serverStamps[keyOf(*id)] = stamp != entry.end() && stamp->is_number_integer()
                    ? std::optional<qint64>(stamp->get<qint64>())
                    : std::nullopt;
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

void NotesService::delNote(const Json& id, Callback<Unit, HttpError> done)
{
    Json arguments = Json::object();
    arguments["ids"] = Json::array({ id });
    send(QStringLiteral("del_content"), arguments,
        [this, arguments, done = std::move(done)](Result<Json, HttpError> result) {
            if (!result.ok()) {
                notify(QStringLiteral("删除失败"), ToastStyle::Error);
                if (done) {
                    done(Result<Unit, HttpError>::failure(result.error()));
                }
                return;
            }
            const std::string key = keyOf(arguments.at("ids").at(0));
            m_unsavedEdits.erase(key);
            m_saveRetries.erase(key);
            journalAcknowledged(key); // deleted on purpose: nothing is left to send
            emit syncStateChanged();
            reload({});
            notify(QStringLiteral("删除成功"), ToastStyle::Success);
            if (done) {
                done(Result<Unit, HttpError>::success(Unit {}));
            }
        });
}

void NotesService::updateNote(
    const Json& id, const QString& title, const Json& tree, Callback<Unit, HttpError> done)
{
    // The empty string dumps as `""`, the empty document text; a tree as its compact JSON text.
    sendSave(id, title, dumpJsonQ(tree), std::move(done));
}

void NotesService::sendSave(
    const Json& id, const QString& title, const QString& documentText, Callback<Unit, HttpError> done)
{
    Json arguments = Json::object();
    arguments["id"] = id;
    arguments["content"] = encodeStorageText(title, documentText).toStdString();
    setSavesUnderWay(m_savesUnderWay + 1);
    const std::string key = keyOf(id);
    if (const auto retry = m_saveRetries.find(key); retry != m_saveRetries.end() && retry->second.timer) {
        retry->second.timer->stop(); // this save decides now
    }
    auto start = [this, key, id, title, documentText, arguments, done = std::move(done)]() mutable {
        send(QStringLiteral("update_content"), arguments,
            [this, key, id, title, documentText, done = std::move(done)](Result<Json, HttpError> result) {
                setSavesUnderWay(m_savesUnderWay - 1);
                if (result.ok()) {
                    const Json& reply = result.value();
                    const auto stamp = reply.is_object() ? reply.find("updated_at") : reply.end();
                    m_serverStamps[key]
                        = reply.is_object() && stamp != reply.end() && stamp->is_number_integer()
                        ? std::optional<qint64>(stamp->get<qint64>())
                        : std::nullopt;
                    const auto unsaved = m_unsavedEdits.find(key);
                    if (unsaved == m_unsavedEdits.end()) {
                        m_cache.applySave(id, title, documentText);
                    } else if (unsaved->second.title == title.toStdString()
                        && unsaved->second.documentText == documentText.toStdString()) {
                        m_unsavedEdits.erase(unsaved); // the cache already shows this content
                    }
                    // Otherwise a newer edit is shown already and must stay.
                    const bool wasFailing = m_saveRetries.erase(key) > 0;
                    journalAcknowledged(key);
                    if (wasFailing || !m_unsavedEdits.count(key)) {
                        emit syncStateChanged();
                    }
                }
                finishSave(key);
                if (!result.ok()) {
                    saveFailed(key, result.error());
                }
                if (done) {
                    done(result.ok() ? Result<Unit, HttpError>::success(Unit {})
                                     : Result<Unit, HttpError>::failure(result.error()));
                }
            });
    };
    // A save that cannot go out now waits behind a save of the same note that is under way, so that
    // when the network (or the session) returns they land one at a time, oldest first.
    SaveChain& chain = m_saveChains[key];
    if (!mayRequestNow() && chain.underWay > 0) {
        chain.waiting.push_back(std::move(start));
        return;
    }
    ++chain.underWay;
    start();
}

void NotesService::saveFailed(const std::string& key, const HttpError& error)
{
    if (!m_unsavedEdits.count(key)) {
        return; // nothing newer than what the server has is left to send
    }
    SaveRetry& retry = m_saveRetries[key];
    retry.failed = true;
    emit syncStateChanged();
    // The server no longer has the note: sending it again cannot succeed. The journal keeps the
    // content, and the next start adds it back as a local copy.
    if (error.code == kNoteMissingCode) {
        return;
    }
    if (m_saveChains.count(key)) {
        return; // a later save of this note is under way and decides
    }
    if (!retry.timer) {
        retry.timer = m_clock.createTimer();
        retry.timer->setRepeating(false);
        retry.timer->setCallback([this, key] { retrySave(key); });
    }
    const int shift = std::min(retry.attempts, 10);
    retry.timer->start(std::min(kFirstSaveRetryMs << shift, kMaxSaveRetryMs));
    ++retry.attempts;
}

void NotesService::retrySave(const std::string& key)
{
    const auto edit = m_unsavedEdits.find(key);
    if (edit == m_unsavedEdits.end() || m_saveChains.count(key)) {
        return;
    }
    sendSave(edit->second.id, QString::fromStdString(edit->second.title),
        QString::fromStdString(edit->second.documentText), {});
}

void NotesService::retryFailedSaves()
{
    std::vector<std::string> keys;
    for (const auto& [key, retry] : m_saveRetries) {
        if (retry.timer && retry.timer->isActive()) {
            keys.push_back(key);
        }
    }
    for (const std::string& key : keys) {
        retrySave(key);
    }
}

bool NotesService::isUnsynced(const Json& id) const
{
    const std::string key = keyOf(id);
    if (m_replay && m_replay->isWaiting(id)) {
        return true;
    }
    if (!m_unsavedEdits.count(key)) {
        return false;
    }
    const auto retry = m_saveRetries.find(key);
    return (retry != m_saveRetries.end() && retry->second.failed) || !mayRequestNow();
}

// ---- journal -------------------------------------------------------------------------------------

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

std::optional<qint64> NotesService::stampOf(const std::string& key) const
{
    if (const auto it = m_serverStamps.find(key); it != m_serverStamps.end()) {
        return it->second;
    }
    const auto edit = m_unsavedEdits.find(key);
    if (edit == m_unsavedEdits.end()) {
        return std::nullopt;
    }
    if (const auto entry = m_cache.entry(edit->second.id)) {
        if (const auto it = entry->find("updated_at"); it != entry->end() && it->is_number_integer()) {
            return it->get<qint64>();
        }
    }
    return std::nullopt;
}

void NotesService::journalEdit(const std::string& key)
{
    if (!m_journal) {
        return;
    }
    const UnsavedEdit& edit = m_unsavedEdits.at(key);
    Tracked& tracked = m_tracked[key];
    if (tracked.entryId.empty()) {
        tracked.entryId = NoteJournal::newEntryId();
        tracked.base = stampOf(key);
        if (m_replay) {
            m_replay->ownEntry(tracked.entryId);
        }
    }
    m_journal->record(m_scope,
        JournalEntry {
            tracked.entryId, edit.id, edit.title, edit.documentText, tracked.base, m_clock.epochMs() });
}

void NotesService::journalAcknowledged(const std::string& key)
{
    const auto tracked = m_tracked.find(key);
    if (!m_journal || tracked == m_tracked.end()) {
        return;
    }
    if (!m_unsavedEdits.count(key)) {
        m_journal->forget(tracked->second.entryId);
        m_tracked.erase(tracked);
        return;
    }
    // An older save landed: the newest content now builds on the version the server just stored.
    tracked->second.base = stampOf(key);
    journalEdit(key);
}

void NotesService::finishSave(const std::string& key)
{
    const auto it = m_saveChains.find(key);
    if (it == m_saveChains.end()) {
        return;
    }
    --it->second.underWay;
    if (!it->second.waiting.empty()) {
        auto next = std::move(it->second.waiting.front());
        it->second.waiting.pop_front();
        ++it->second.underWay;
        next();
        return;
    }
    if (it->second.underWay <= 0) {
        m_saveChains.erase(it);
    }
}

void NotesService::noteEdited(const Json& id, const QString& title, const Json& tree)
{
    const QString documentText = dumpJsonQ(tree);
    const std::string key = keyOf(id);
    m_unsavedEdits[key] = UnsavedEdit { id, title.toStdString(), documentText.toStdString() };
    m_cache.followEdit(id, title, documentText);
    journalEdit(key);
}

bool NotesService::hasUnsavedEdit(const Json& id) const
{
    return m_unsavedEdits.count(keyOf(id)) > 0;
}

std::vector<Json> NotesService::withUnsavedEdits(std::vector<Json> pages) const
{
    for (const auto& [key, edit] : m_unsavedEdits) {
        NotesCache::overlay(pages, edit.id, edit.title, edit.documentText);
    }
    return pages;
}

void NotesService::setSavesUnderWay(int count)
{
    m_savesUnderWay = count;
    emit savesUnderWayChanged(count);
}

void NotesService::notify(const QString& text, ToastStyle style)
{
    if (m_notice) {
        m_notice(text, style);
    }
}

} // namespace kavro
