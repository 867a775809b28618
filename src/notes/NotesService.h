#pragma once
// The main window's access to the notes kept on the server: loads the list page by page into the
// notes cache, creates, saves and deletes notes, and keeps the cache in step with each change.
//
// - "list_content" fetches are retried up to 3 times, after 1,000, 2,000 and 4,000 ms; a reply
//   without an `items` array counts as a failure. While the main window is hidden or minimised a
//   retry that falls due is held until the window is shown again.
// - "add_content", "update_content" and "del_content" are sent once and never retried.
// - Every request made while the system reports no network waits until the connection returns.
// - Saves of one note that wait (no network, no session) go out one at a time, in the order they
//   were made, once requests may go out again: a waiting save follows only after the note's previous
//   save has finished, so an older copy never lands after a newer one.
// - The cache follows the newest content of every note edited in this view (noteEdited), not only
//   what the server has confirmed: edits not yet saved stay laid over the pages a reload brings.
// - A request answered with 40100 (the server no longer accepts the session) holds every request
//   until resumeSession() (a new session): list fetches and saves so answered are sent again then,
//   since the server did nothing with them; creates and deletes fail as usual.
// - A reload (after a delete, and after a create while no page is loaded) fetches as many pages as
//   were loaded, following nextOffset, and replaces the old pages only when all fetches are done.
// - With a journal attached (attachJournal), every edit not yet acknowledged by the server is kept in
//   the NoteJournal under this view's user and environment, with the server's `updated_at` of the
//   version it was based on; a save acknowledged for exactly the newest content removes it. A failed
//   save is sent again with backoff (2 s doubling to 60 s; at once when the network returns), except
//   for a note the server no longer has (40400), which the next start recovers as a local copy. The
//   journal's entries of earlier runs are sent again by a JournalReplay.
#include "account/HttpError.h"
#include "host/Clock.h"
#include "host/Json.h"
#include "host/Result.h"
#include "host/ToastQueue.h"
#include "host/WindowVisibility.h"
#include "notes/NoteJournal.h"
#include "notes/NotesCache.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace kavro {

class ApiClient;
class JournalReplay;
class NetworkStatus;

// One server call: endpoint, arguments, completion. Normally ApiClient::request (see apiRequestFor).
using ApiRequest
    = std::function<void(const QString& endpoint, const Json& arguments, Callback<Json, HttpError> done)>;
ApiRequest apiRequestFor(ApiClient& client);

// The window's transient notices (toasts), normally WindowView::showToast.
using NoticeFn = std::function<void(const QString& text, ToastStyle style)>;

class NotesService : public QObject {
    Q_OBJECT
public:
    static constexpr int kListRetries = 3;
    static constexpr qint64 kFirstRetryMs = 1000;
    static constexpr qint64 kMaxRetryMs = 30000;
    static constexpr qint64 kFirstSaveRetryMs = 2000;
    static constexpr qint64 kMaxSaveRetryMs = 60000;
    static constexpr int kNoteMissingCode = 40400;

    // `network` and `visibility` may be null (always online, always shown). `notice` may be empty.
    NotesService(ApiRequest request, Clock& clock, NetworkStatus* network, WindowVisibility* visibility,
        NoticeFn notice, QObject* parent = nullptr);
    ~NotesService() override;

    NotesCache& cache() { return m_cache; }
    const NotesCache& cache() const { return m_cache; }

    // The first page: the pages become this one page.
    void loadNotes(Callback<Json, HttpError> done = {});
    // The page at the last page's nextOffset, appended. Fails at once while no further page exists.
    void loadNextPage(Callback<Json, HttpError> done = {});
    // Creates a note titled "未命名" with the empty document; completes with its list entry.
    void addNote(Callback<Json, HttpError> done = {});
    // Deletes one note; on success reloads the list and shows "删除成功", on failure "删除失败".
    void delNote(const Json& id, Callback<Unit, HttpError> done = {});
    // Saves a note's title and tree (a NoteDocument object or the empty string).
    void updateNote(
        const Json& id, const QString& title, const Json& tree, Callback<Unit, HttpError> done = {});

    // The current note was edited: the cache shows its newest title and tree at once, and keeps
    // showing them over any reload until a save of exactly that content has succeeded.
    void noteEdited(const Json& id, const QString& title, const Json& tree);
    // True while an edit of this note has not been confirmed by a successful save.
    bool hasUnsavedEdit(const Json& id) const;

    // A new session after a 40100: sends what the ended session held back.
    void resumeSession();
    bool isHeldForSession() const { return m_sessionHeld; }

    // Keeps every unacknowledged edit of this view in `journal` under `scope` (the signed-in user and
    // environment), and sends the scope's entries left by earlier runs again. The journal outlives
    // the service.
    void attachJournal(NoteJournal& journal, JournalScope scope);
    const JournalReplay* replay() const { return m_replay.get(); }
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

signals:
    void savesUnderWayChanged(int count);
    // isUnsynced() may have changed for some note.
    void syncStateChanged();

private:
    friend class JournalReplay;
    struct PageFetch;
    struct Pending {
        QString endpoint;
        Json arguments;
        Callback<Json, HttpError> done;
    };
    struct SaveChain {
        int underWay = 0;
        std::deque<std::function<void()>> waiting;
    };
    struct UnsavedEdit {
        Json id;
        std::string title;
        std::string documentText;
    };
    // The journal entry of a note's unacknowledged edits in this view.
    struct Tracked {
        std::string entryId;
        std::optional<qint64> base;
    };
    struct SaveRetry {
        int attempts = 0;
        bool failed = false;
        std::unique_ptr<Timer> timer;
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
    void sendSave(
        const Json& id, const QString& title, const QString& documentText, Callback<Unit, HttpError> done);
    void finishSave(const std::string& key);
    void saveFailed(const std::string& key, const HttpError& error);
    void retrySave(const std::string& key);
    void retryFailedSaves();
    void journalEdit(const std::string& key);
    void journalAcknowledged(const std::string& key);
    std::optional<qint64> stampOf(const std::string& key) const;
    std::vector<Json> withUnsavedEdits(std::vector<Json> pages) const;
    void setSavesUnderWay(int count);
    void notify(const QString& text, ToastStyle style);

    ApiRequest m_request;
    Clock& m_clock;
    QPointer<NetworkStatus> m_network;
    QPointer<WindowVisibility> m_visibility;
    NoticeFn m_notice;
    NotesCache m_cache;
    std::deque<Pending> m_pending;
    std::set<std::shared_ptr<PageFetch>> m_fetches;
    std::vector<Callback<Json, HttpError>> m_nextPageWaiters;
    std::optional<qint64> m_nextPageOffset;
    quint64 m_reloadGeneration = 0;
    int m_reloadsUnderWay = 0;
    int m_savesUnderWay = 0;
    std::map<std::string, SaveChain> m_saveChains; // by the note id's JSON text
    std::map<std::string, UnsavedEdit> m_unsavedEdits; // by the note id's JSON text
    bool m_sessionHeld = false;
    quint64 m_sessionGeneration = 0;
    bool m_firstPageRequested = false;
    NoteJournal* m_journal = nullptr;
    JournalScope m_scope;
    std::map<std::string, Tracked> m_tracked; // by the note id's JSON text
    std::map<std::string, std::optional<qint64>> m_serverStamps; // `updated_at` the server last told us
    std::map<std::string, SaveRetry> m_saveRetries;
    std::unique_ptr<JournalReplay> m_replay;
};

} // namespace kavro
