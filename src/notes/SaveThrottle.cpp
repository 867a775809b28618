/*
 * Implements the throttle's timing on the clock's monotonic milliseconds: submit() and the single
 * timer both decide through isDue(), and saveWaiting() is the only place that hands a submission
 * to the save function and moves the last-save time.
 */
#include "notes/SaveThrottle.h"

namespace kavro {

SaveThrottle::SaveThrottle(Clock& clock, std::function<void(const SaveSubmission&)> save)
    : m_clock(clock)
    , m_save(std::move(save))
    , m_timer(clock.createTimer())
{
    // The timer does not repeat because onTimer() starts it again itself, each time for exactly
    // the time still missing.
    m_timer->setRepeating(false);
    m_timer->setCallback([this] { onTimer(); });
}

SaveThrottle::~SaveThrottle() = default;

bool SaveThrottle::timerActive() const
{
    return m_timer->isActive();
}

bool SaveThrottle::isDue(qint64 now) const
{
    // With no submission yet there is nothing to space out, so the first submission is saved at
    // once.
    if (!m_lastSubmission) {
        return true;
    }
    if (now - *m_lastSubmission >= kIntervalMs) {
        return true;
    }
    return m_lastSave && now - *m_lastSave >= kIntervalMs;
}

void SaveThrottle::submit(SaveSubmission submission)
{
    const qint64 now = m_clock.monotonicMs();
    const bool due = isDue(now);
    m_lastSubmission = now;
    m_waiting = std::move(submission);
    const bool running = m_timer->isActive();
    if (due) {
        saveWaiting(now);
        m_timer->start(kIntervalMs); // starts, or starts again at the full interval
    } else if (!running) {
        m_timer->start(kIntervalMs);
    }
}

void SaveThrottle::onTimer()
{
    const qint64 now = m_clock.monotonicMs();
    if (isDue(now)) {
        m_timer->stop();
        saveWaiting(now);
        return;
    }
    // Not due yet: wait for whichever of the two intervals ends first.
    qint64 remaining = kIntervalMs - (now - *m_lastSubmission);
    if (m_lastSave) {
        remaining = std::min(remaining, kIntervalMs - (now - *m_lastSave));
    }
    // The floor of 1 ms keeps the timer from being started with zero or a negative interval.
    m_timer->start(std::max<qint64>(1, remaining));
}

void SaveThrottle::flush()
{
    m_timer->stop();
    saveWaiting(m_clock.monotonicMs());
}

void SaveThrottle::saveWaiting(qint64 now)
{
    if (!m_waiting) {
        return;
    }
    SaveSubmission submission = std::move(*m_waiting);
    m_waiting.reset();
    // The last-save time moves only when something is really saved; a flush with nothing waiting
    // leaves it alone.
    m_lastSave = now;
    m_save(submission);
}

} // namespace kavro
