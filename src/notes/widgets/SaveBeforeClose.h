#pragma once
// Holds a window's close back while notes are being saved: when the window is asked to close, the
// autosave's waiting save is sent at once; if saves are then under way (and requests may go out), the
// window stays open for at most kLongestWaitMs showing "正在保存…" and closes as soon as the last
// save has finished or the time is up. Whatever did not reach the server stays in the journal.
//
// Without this, the last window's view ended with the event loop, and a save it started then never
// left the process.
#include "host/Clock.h"

#include <QObject>
#include <QPointer>
#include <memory>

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

    bool isWaiting() const { return m_waiting; }
    // The "正在保存…" layer while waiting, else null.
    QWidget* savingNotice() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish();

    QPointer<QWidget> m_window;
    NoteAutosave& m_autosave;
    NotesService& m_service;
    std::unique_ptr<Timer> m_deadline;
    QPointer<ModalOverlay> m_overlay;
    bool m_waiting = false;
    bool m_letThrough = false;
};

} // namespace kavro
