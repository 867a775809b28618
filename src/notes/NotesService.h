#pragma once
// The main window's access to the notes kept on the server: loads the list page by page into the
// notes cache, creates, saves and deletes notes, and keeps the cache in step with each change.
//
// - Every operation that completes later takes a context object; its completion never runs once the
//   context is gone (as connect(sender, signal, context, slot)).
// - "list_content" fetches are retried up to 3 times, after 1,000, 2,000 and 4,000 ms; a reply
//   without an `items` array counts as a failure. While the main window is hidden or minimised a
//   retry that falls due is held until the window is shown again.
// - "add_content" and "del_content" are sent once and never retried. A failed "update_content" (the
//   client's time-out included) is sent again with backoff while the note has text the server lacks:
//   2 s doubling to 60 s, at once when the network or the session returns. Not for a note the server
//   no longer has (40400: the next start recovers it as a local copy) nor for one it refuses as too
//   large (41300: reported, kept in the journal).
// - Every request made while the system reports no network waits until the connection returns.
// - Saves of one note that wait (no network, no session) go out one at a time, in the order they
//   were made, once requests may go out again: a waiting save follows only after the note's previous
//   save has finished, so an older copy never lands after a newer one.
// - The cache follows the newest content of every note edited in this view (noteEdited), not only
//   what the server has confirmed: edits not yet saved stay laid over the pages a reload brings.
// - A request answered with 40100 (the server no longer accepts the session) holds every request
//   until resumeSession() (a new session): list fetches and saves so answered are sent again then,
//   since the server did nothing with them; creates and deletes fail as usual.
// - A reload (after a delete, after a create while no page is loaded, and refresh()) fetches as many
//   pages as were loaded, following nextOffset, and replaces the old pages only when all are done.
// - Changed elsewhere: `update_content` carries no base version, so a list fetch compares each note's
//   `updated_at` with the one after our last acknowledged save. When it moved and the server's text is
//   not ours, the server's text becomes the note's; text of ours the server never acknowledged is
//   added as a new note "<title>（本地副本）" and reported (changedElsewhere). Nothing the user wrote is
//   overwritten unseen by this client; two clients saving within one list interval can still overwrite
//   each other on the server, which only the server could prevent.
// - With a journal attached (attachJournal), every edit not yet acknowledged by the server reaches the
//   NoteJournal's writer at once (keepEdit), under this view's user and environment, with the server's
//   `updated_at` it was based on and digests of the saves on the wire; a save acknowledged for exactly
//   the newest content removes it. The journal's entries of earlier runs are sent by a JournalReplay.
//
// Outcomes the user should hear of are reported as NotesOutcome; the window's widgets word them.
#include "account/HttpError.h"
#include "host/Clock.h"
#include "host/Json.h"
#include "host/Result.h"
#include "host/WindowVisibility.h"
#include "notes/NoteJournal.h"
#include "notes/NoteSync.h"
#include "notes/NotesCache.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <set>

namespace kavro {

class ApiClient;
class JournalReplay;
class NetworkStatus;

// One server call: endpoint, arguments, context, completion (never run once the context is gone).
// Normally ApiClient::request (see apiRequestFor).
using ApiRequest = std::function<void(
    const QString& endpoint, const Json& arguments, QObject* context, Callback<Json, HttpError> done)>;
ApiRequest apiRequestFor(ApiClient& client);

// What happened that the user should hear of; the window words it.
struct NotesOutcome {
    enum class Kind {
        Deleted,
        DeleteFailed,
        // The note changed elsewhere (or was deleted there): our unacknowledged text became a new note.
        CopiedAfterChangeElsewhere,
        CopiedAfterDeletionElsewhere,
        // The server refused a save as too large (41300); `title` says which note.
        TooLarge,
        // Unsent notes of another identity wait in the journal; `count` says how many.
        EarlierAccountEntries,
    };
    Kind kind;
    QString title;
    int count = 0;
};
using OutcomeFn = std::function<void(const NotesOutcome& outcome)>;

class NotesService : public QObject {
    Q_OBJECT
public:
    static constexpr int kListRetries = 3;
    static constexpr qint64 kFirstRetryMs = 1000;
    static constexpr qint64 kMaxRetryMs = 30000;
    static constexpr qint64 kFirstSaveRetryMs = 2000;
    static constexpr qint64 kMaxSaveRetryMs = 60000;
    static constexpr int kNoteMissingCode = 40400;
    static constexpr int kTooLargeCode = 41300;
    static inline const QString kLocalCopySuffix = QStringLiteral("（本地副本）");

    // `network` and `visibility` may be null (always online, always shown). `outcome` may be empty.
    NotesService(ApiRequest request, Clock& clock, NetworkStatus* network, WindowVisibility* visibility,
        OutcomeFn outcome, QObject* parent = nullptr);
    ~NotesService() override;

    NotesCache& cache() { return m_cache; }
    const NotesCache& cache() const { return m_cache; }

    // The first page: the pages become this one page.
    void loadNotes(QObject* context = nullptr, Callback<Json, HttpError> done = {});
    // The page at the last page's nextOffset, appended. Fails at once while no further page exists.
    void loadNextPage(QObject* context = nullptr, Callback<Json, HttpError> done = {});
    // Creates a note titled "未命名" with the empty document; completes with its list entry.
    void addNote(QObject* context, Callback<Json, HttpError> done);
    // Deletes one note; on success reloads the list and reports Deleted, on failure DeleteFailed.
    void delNote(const Json& id, QObject* context = nullptr, Callback<Unit, HttpError> done = {});
    // Saves a note's title and tree (a NoteDocument object or the empty string).
    void updateNote(const Json& id, const QString& title, const SharedJson& tree, QObject* context = nullptr,
        Callback<Unit, HttpError> done = {});
    // Fetches the loaded pages again (at least the first) to notice notes changed elsewhere.
    void refresh();

    // An edit of a note, on every keystroke: kept as the note's newest unacknowledged text and handed
    // to the journal's writer at once. Cheap: the tree is written as text on the writer's thread.
    void keepEdit(const Json& id, const QString& title, const SharedJson& tree);
    // keepEdit, and the cache shows the newest title and tree at once, over any reload, until a save
    // of exactly that content has succeeded.
    void noteEdited(const Json& id, const QString& title, const SharedJson& tree);
    // True while an edit of this note has not been confirmed by a successful save.
    bool hasUnsavedEdit(const Json& id) const { return m_syncs.hasUnsaved(id); }
    const NoteSync* syncOf(const Json& id) const { return m_syncs.find(id); }

    // A new session after a 40100: sends what the ended session held back.
    void resumeSession();
    bool isHeldForSession() const { return m_sessionHeld; }

    // Keeps every unacknowledged edit of this view in `journal` under `scope` (the signed-in user and
    // environment), and sends the scope's entries left by earlier runs again. The journal outlives
    // the service.
    void attachJournal(NoteJournal& journal, JournalScope scope);
    const JournalReplay* replay() const { return m_replay.get(); }
    NoteJournal* journal() const { return m_journal; }
    const JournalScope& scope() const { return m_scope; }
    // True while the note has changes the server does not have and nothing is on its way to it: a
    // save failed, requests are held (offline, session ended), or an earlier run's copy waits.
    bool isUnsynced(const Json& id) const;
    // Requests may go out now (online and the session not rejected).
    bool mayRequestNow() const;

    // True once loadNotes has been called in this service's life (the list loads once per view).
    bool hasRequestedFirstPage() const { return m_firstPageRequested; }

    // updateNote calls started and not yet finished (those waiting for the network, for the
    // session or for an earlier save of the same note included).
    int savesUnderWay() const { return m_savesUnderWay; }
    // True while a reload's fetches are under way.
    bool isReloading() const { return m_reloadsUnderWay > 0; }

    // ---- what the journal replay uses ----
    // A request through this service: it waits for the network and for a new session like any other.
    void request(
        const QString& endpoint, const Json& arguments, QObject* context, Callback<Json, HttpError> done);
    // The server acknowledged a replayed save of `content`: its stamp is recorded, and the cache takes
    // the content unless a newer edit of this view is shown.
    void acknowledgeReplayedSave(const Json& id, const NoteContent& content, const Json& reply);
    // A note the replay (or a conflict) added: put at the head of the first page.
    void addLocalCopy(Json entry);
    void report(NotesOutcome outcome);
    // The digest the journal keeps for a save's storage text.
    static std::string digestOf(const std::string& storageText);

signals:
    void savesUnderWayChanged(int count);
    // isUnsynced() may have changed for some note.
    void syncStateChanged();
    // A list fetch found the note changed elsewhere: the server's title and document text are now the
    // note's (any unacknowledged text of ours has gone to a local copy). Whoever shows the note shows
    // this text from now on, and drops a save of the older text that waits.
    void noteChangedElsewhere(const kavro::Json& id, const QString& title, const QString& documentText);

private:
    struct PageFetch;
    struct Pending {
        QString endpoint;
        Json arguments;
        Callback<Json, HttpError> done;
    };

    void send(const QString& endpoint, const Json& arguments, Callback<Json, HttpError> done);
    void sendPending();
    void fetchPage(qint64 offset, Callback<Json, HttpError> done);
    void attemptFetch(const std::shared_ptr<PageFetch>& fetch);
    void finishFetch(const std::shared_ptr<PageFetch>& fetch, Result<Json, HttpError> result);
    void releaseHeldFetches();
    void reload(Callback<Unit, HttpError> done);
    void reloadStep(quint64 generation, std::shared_ptr<std::vector<Json>> pages, int wanted, qint64 offset,
        Callback<Unit, HttpError> done);
    // Pages just fetched: notes changed elsewhere are noticed, then unsaved edits are laid over them.
    std::vector<Json> takeFetchedPages(std::vector<Json> pages);
    void changedElsewhere(NoteSync& sync, const Json& entry);
    void addCopy(const NoteContent& content, NotesOutcome::Kind kind, const std::string& entryId);
    void save(NoteSync& sync, NoteContent content, QObject* context, Callback<Unit, HttpError> done);
    void saveAnswered(const Json& id, const NoteContent& content, const std::string& storageText,
        const Result<Json, HttpError>& result);
    void finishSave(NoteSync& sync);
    void saveFailed(NoteSync& sync, const HttpError& error);
    void retrySave(const Json& id);
    void retryFailedSaves();
    void recordStamp(NoteSync& sync, const Json& reply);
    void journalEdit(NoteSync& sync);
    void journalAcknowledged(NoteSync& sync);
    std::optional<qint64> stampOf(const NoteSync& sync) const;
    void setSavesUnderWay(int count);

    ApiRequest m_request;
    Clock& m_clock;
    QPointer<NetworkStatus> m_network;
    QPointer<WindowVisibility> m_visibility;
    OutcomeFn m_outcome;
    NotesCache m_cache;
    NoteSyncTable m_syncs;
    std::deque<Pending> m_pending;
    std::set<std::shared_ptr<PageFetch>> m_fetches;
    std::vector<Callback<Json, HttpError>> m_nextPageWaiters;
    std::optional<qint64> m_nextPageOffset;
    quint64 m_reloadGeneration = 0;
    int m_reloadsUnderWay = 0;
    int m_savesUnderWay = 0;
    bool m_sessionHeld = false;
    quint64 m_sessionGeneration = 0;
    bool m_firstPageRequested = false;
    NoteJournal* m_journal = nullptr;
    JournalScope m_scope;
    std::unique_ptr<JournalReplay> m_replay;
};

} // namespace kavro
