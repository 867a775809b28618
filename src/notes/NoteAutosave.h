#pragma once
// Follows the CurrentNote: every new value that is a note is written at once to the settings entry
// "note" (the prompter shows it), and a value marked `changed` is handed to the notes service at once
// (keepEdit: it reaches the journal within milliseconds, so a crash right after a key loses nothing),
// laid over the notes cache (so the list and a later selection see the newest content) and submitted
// to the save throttle.
//
// The service must outlive the autosave (the autosave sends its waiting save as it ends).
//
// Laying an edit over the cache encodes the whole tree, so within a burst of typing it is coalesced:
// the first edit, and every edit that changes the title, go over at once; later ones at most every
// kCacheFollowMs, and always before a save is sent and before another note becomes current (the
// list shows the current note's title from the CurrentNote itself, never its content).
//
// A waiting save is never lost: when another note becomes current, when the current note becomes
// none, and when the autosave ends with its view, the waiting submission is sent at once (flush).
// The throttle is created when a note becomes current after none, so it begins anew each time the
// editor shows a note again.
#include "host/SharedJson.h"
#include "notes/SaveThrottle.h"

#include <QObject>
#include <memory>
#include <optional>

namespace kavro {

class Clock;
class CurrentNote;
class NotesService;
class SettingsStore;

class NoteAutosave : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kCacheFollowMs = 500;

    NoteAutosave(CurrentNote& current, SettingsStore& settings, NotesService& service, Clock& clock,
        QObject* parent = nullptr);
    // Sends a waiting save: the view is ending.
    ~NoteAutosave() override;

    // Sends a waiting save now (sign-out and restarts call this before tearing the view down too).
    void flush();
    // Drops a waiting save and cache catch-up of note `id`: its text changed elsewhere and is no longer
    // what the note should hold (the service has kept ours as a copy).
    void discardWaiting(const Json& id);
    const SaveThrottle* throttle() const { return m_throttle.get(); }

private:
    struct CacheEdit {
        Json id;
        QString title;
        SharedJson tree;
    };

    void onCurrentChanged();
    void followInCache(const CacheEdit& edit);
    // Lays a held-back edit over the cache now.
    void catchUpCache();

    CurrentNote& m_current;
    SettingsStore& m_settings;
    NotesService& m_service;
    Clock& m_clock;
    std::unique_ptr<SaveThrottle> m_throttle;
    Json m_lastId;
    std::unique_ptr<Timer> m_cacheTimer;
    std::optional<CacheEdit> m_cacheWaiting;
    std::optional<QString> m_cacheTitle; // the title last laid over the cache
};

} // namespace kavro
