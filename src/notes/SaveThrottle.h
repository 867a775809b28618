#pragma once
// Limits saves of the current note to about one every 5,000 ms, with a leading and a trailing save.
// It remembers the time of the last submission and of the last save, holds at most one waiting
// submission (the latest) and runs at most one timer:
//  - a submission is due if it is the first, or 5,000 ms have passed since the previous submission,
//    or 5,000 ms have passed since the last save;
//  - each submission becomes the waiting one; a due submission is saved at once and (re)starts the
//    timer; a submission that is not due starts the timer when none runs;
//  - when the timer expires and a submission would be due, the waiting one (if any) is saved and the
//    timer stops; otherwise the timer runs again for the time left until it would be due.
// flush() saves the waiting submission at once: the autosave calls it when another note becomes
// current and when the view ends, so a waiting change is never dropped.
#include "host/Clock.h"
#include "host/Json.h"
#include "host/SharedJson.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace kavro {

struct SaveSubmission {
    Json id;
    QString title;
    SharedJson tree; // a NoteDocument (JSON object) or the empty string; shared with the CurrentNote
};

class SaveThrottle {
public:
    static constexpr qint64 kIntervalMs = 5000;

    SaveThrottle(Clock& clock, std::function<void(const SaveSubmission&)> save);
    ~SaveThrottle();
    SaveThrottle(const SaveThrottle&) = delete;
    SaveThrottle& operator=(const SaveThrottle&) = delete;

    void submit(SaveSubmission submission);
    // Saves the waiting submission now, if there is one, and stops the timer.
    void flush();
    // Drops the waiting submission without saving it.
    void discard() { m_waiting.reset(); }

    bool hasWaiting() const { return m_waiting.has_value(); }
    const std::optional<SaveSubmission>& waiting() const { return m_waiting; }
    bool timerActive() const;

private:
    bool isDue(qint64 now) const;
    void saveWaiting(qint64 now);
    void onTimer();

    Clock& m_clock;
    std::function<void(const SaveSubmission&)> m_save;
    std::unique_ptr<Timer> m_timer;
    std::optional<qint64> m_lastSubmission;
    std::optional<qint64> m_lastSave;
    std::optional<SaveSubmission> m_waiting;
};

} // namespace kavro
