#pragma once
// Holds a window's close back while notes are being saved: when the window is asked to close, the
// autosave's waiting save is sent at once; if saves are then under way (and requests may go out), the
// window stays open for at most kLongestWaitMs showing "正在保存…" and closes as soon as the last
// save has finished or the time is up. Whatever did not reach the server stays in the journal.
//
// The other ways a view ends (a sign-out or an environment switch restarting it) go through the same
// wait with whenSaved(): the view is torn down only once its saves are done or the time is up.
//
// Without this, the last window's view ended with the event loop, and a save it started then never
// left the process.
#include "host/Clock.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace kavro {

class ModalOverlay;
class NoteAutosave;
class NotesService;

class SaveBeforeClose : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kLongestWaitMs = 4000;
    static inline const QString kSavingText = QStringLiteral("正在保存…");

    SaveBeforeClose(QWidget* window, NoteAutosave& autosave, NotesService& service, Clock& clock,
        QObject* parent = nullptr);
    ~SaveBeforeClose() override;

    // Sends the waiting save, then runs `then` once no save is under way any more, or at once when
    // none is or none can go out now (offline, session ended); at most kLongestWaitMs later in any
    // case, with "正在保存…" shown meanwhile. Nothing runs when this object ends first (its view
    // ended some other way).
    void whenSaved(std::function<void()> then);

    bool isWaiting() const { return m_waiting; }
    // The "正在保存…" layer while waiting, else null.
    QWidget* savingNotice() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starts waiting and returns true, or returns false when nothing needs waiting for.
    bool startWaiting();
    void finish();

    QPointer<QWidget> m_window;
    NoteAutosave& m_autosave;
    NotesService& m_service;
    std::unique_ptr<Timer> m_deadline;
    QPointer<ModalOverlay> m_overlay;
    std::vector<std::function<void()>> m_then;
    bool m_waiting = false;
    bool m_closeAsked = false;
    bool m_letThrough = false;
};

} // namespace kavro
