/*
 * Turns the stored end moment of the SMS wait into seconds left. restart reads the moment and,
 * while time remains, starts the repeating timer. Each tick recomputes from the clock instead of
 * counting down, so a late tick does not drift, and the timer stops at 0. setSecondsLeft emits
 * only on a change.
 */
#include "account/SmsCountdown.h"

#include "account/AccountSettings.h"
#include "host/SettingsStore.h"

#include <limits>

namespace kavro {

SmsCountdown::SmsCountdown(SettingsStore& store, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_clock(clock)
    , m_timer(clock.createTimer())
{
    m_timer->setRepeating(true);
    m_timer->setCallback([this]() { tick(); });
    // Any write to "codeCountdown", from this panel or another, restarts the count from the new
    // moment.
    m_store.watch(settings::codeCountdown, this, [this](const Json&) { restart(); });
    restart();
}

SmsCountdown::~SmsCountdown() = default;

int SmsCountdown::secondsLeftAt(qint64 momentMs, qint64 nowMs)
{
    const qint64 left = momentMs - nowMs;
    // Besides the one-second rule, this keeps past moments from giving negative counts: left =
    // -2,001 would otherwise give -2.
    if (left <= 1000) {
        return 0;
    }
    // A second counts only when it lies wholly ahead, so a fresh 60,000 ms wait reads 59 at once.
    const qint64 seconds = (left - 1) / 1000;
    // A moment far in the future is clamped instead of wrapping when narrowed to int.
    return seconds > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                     : static_cast<int>(seconds);
}

void SmsCountdown::restart()
{
    // Stopping first means that a moment already past leaves no timer running from the previous
    // wait.
    m_timer->stop();
    m_moment = m_store.value(settings::codeCountdown);
    const int seconds = secondsLeftAt(m_moment, m_clock.epochMs());
    setSecondsLeft(seconds);
    if (seconds > 0) {
        m_timer->start(kTickMs);
    }
}

void SmsCountdown::tick()
{
    const int seconds = secondsLeftAt(m_moment, m_clock.epochMs());
    // The last tick still reports 0, which tells listeners the wait is over.
    if (seconds <= 0) {
        m_timer->stop();
    }
    setSecondsLeft(seconds);
}

void SmsCountdown::setSecondsLeft(int seconds)
{
    if (seconds == m_secondsLeft) {
        return;
    }
    m_secondsLeft = seconds;
    emit secondsLeftChanged(seconds);
}

} // namespace kavro
