#pragma once
// Follows the CurrentNote: every new value that is a note is written at once to the settings entry
// "note" (the prompter shows it), and a value marked `changed` is laid over the notes cache (so the
// list and a later selection see the newest content) and submitted to the save throttle.
//
// A waiting save is never lost: when another note becomes current, when the current note becomes
// none, and when the autosave ends with its view, the waiting submission is sent at once (flush).
// The throttle is created when a note becomes current after none, so it begins anew each time the
// editor shows a note again.
#include "notes/SaveThrottle.h"

#include <QObject>
#include <memory>

namespace kavro {

class Clock;
class CurrentNote;
class NotesService;
class SettingsStore;

class NoteAutosave : public QObject {
    Q_OBJECT
public:
    NoteAutosave(CurrentNote& current, SettingsStore& settings, NotesService& service, Clock& clock,
        QObject* parent = nullptr);
    // Sends a waiting save: the view is ending.
    ~NoteAutosave() override;

    // Sends a waiting save now (sign-out and restarts call this before tearing the view down too).
    void flush();
    const SaveThrottle* throttle() const { return m_throttle.get(); }

private:
    void onCurrentChanged();

    CurrentNote& m_current;
    SettingsStore& m_settings;
    NotesService& m_service;
    Clock& m_clock;
    std::unique_ptr<SaveThrottle> m_throttle;
    Json m_lastId;
};

} // namespace kavro
