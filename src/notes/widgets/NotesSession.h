#pragma once
// The notes of one main-window view, wired together in one place: the notes service (with the view's
// journal and the reach to the API server), the current note, its autosave and the wait for saves
// before the window closes. Built with the first "/" screen of a view and ended with the view.
//
// Its members are declared in the order they are built, so they end in the reverse order: the close
// guard first, then the autosave (which sends a waiting save as it ends) while the service, and the
// API client it sends through (held by the view, built before this), are still there.
//
// It also:
// - words what the service reports (NotesNotices) as the window's toasts;
// - fetches the loaded pages again to notice notes changed elsewhere: every kRefreshMs while the window
//   is shown, and when the window is activated after kActivationRefreshMs without a fetch; a note
//   changed elsewhere is shown afresh in the editor when it is the current note;
// - tells the user once, in the window, when the journal cannot keep edits safely, and why;
// - offers the unsent notes of an earlier account kept in the journal ("有 N 篇未同步的笔记来自之前的
//   账号"): sent as new notes, exported to Markdown files, or asked again at the next sign-in.
#include "host/Clock.h"
#include "host/Json.h"
#include "host/ToastQueue.h"
#include "host/widgets/WidgetWindowVisibility.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/NotesService.h"
#include "notes/widgets/SaveBeforeClose.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QWidget;

namespace kavro {

class ApiClient;
class NetworkStatus;
class NoteJournal;
class SettingsStore;

struct NotesSessionSetup {
    ApiClient* api = nullptr;
    SettingsStore* settings = nullptr;
    Clock* clock = nullptr;
    QWidget* window = nullptr;
    // Whether the API server can be reached (may be null: always).
    NetworkStatus* network = nullptr;
    // Unsent edits of every view (may be null: nothing is kept between runs).
    NoteJournal* journal = nullptr;
    // The signed-in user's record, whose notes this session holds.
    Json user;
    // The window's toasts.
    std::function<void(const QString& text, ToastStyle style)> toast;
};

class NotesSession : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshMs = 3 * 60 * 1000;
    static constexpr qint64 kActivationRefreshMs = 60 * 1000;

    explicit NotesSession(NotesSessionSetup setup, QObject* parent = nullptr);
    ~NotesSession() override;

    NotesService& service() { return m_service; }
    CurrentNote& current() { return m_current; }
    NoteAutosave& autosave() { return m_autosave; }
    SaveBeforeClose& saveBeforeClose() { return m_saveBeforeClose; }
    // Whose notes these are: the user's `uuid` (the whole record when the server sent none).
    const Json& owner() const { return m_owner; }
    static Json identityOf(const Json& user);
    // The offer of an earlier account's notes while it is shown, else null.
    QMessageBox* earlierAccountOffer() const { return m_offer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshNow();
    void showChangedElsewhere(const Json& id, const QString& title, const QString& documentText);
    void showJournalProblem();
    void offerEarlierAccount(std::vector<JournalEntry> entries);
    void sendAsNewNotes(const std::vector<JournalEntry>& entries);
    void exportToFiles(const std::vector<JournalEntry>& entries);

    NotesSessionSetup m_setup;
    Json m_owner;
    WidgetWindowVisibility m_visibility;
    NotesService m_service;
    CurrentNote m_current;
    NoteAutosave m_autosave;
    SaveBeforeClose m_saveBeforeClose;
    std::unique_ptr<Timer> m_refresh;
    qint64 m_lastRefreshMs = 0;
    QPointer<QMessageBox> m_offer;
};

} // namespace kavro
