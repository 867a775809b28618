/*
 * Keeps simulated time in m_now and hands out timers that report to the clock. Starting a timer
 * enters it in m_pending with a due time and a sequence number. advance repeatedly picks the
 * earliest due entry up to its target, moves time to it, reschedules or removes the entry, and
 * then fires the timer. m_all lists the live timers so the clock's destructor can detach them. A
 * timer that outlives the clock then does nothing on start, stop or destruction.
 */
#include "VirtualClock.h"

#include <algorithm>

namespace kavro::test {

class VirtualClock::VTimer final : public Timer {
public:
    explicit VTimer(VirtualClock* clock)
        : m_clock(clock)
    {
    }
    ~VTimer() override
    {
        if (m_clock) {
            m_clock->unschedule(this);
            auto& all = m_clock->m_all;
            // Leaving m_all keeps the clock's destructor from touching a destroyed timer.
            all.erase(std::remove(all.begin(), all.end(), this), all.end());
        }
    }
    void start(qint64 ms) override
    {
        // Negative intervals become 0; restarting a running timer replaces its entry and gives it
        // a new sequence number.
        m_interval = qMax<qint64>(0, ms);
        if (m_clock) {
            m_clock->schedule(this, m_clock->m_now + m_interval);
        }
    }
    void stop() override
    {
        if (m_clock) {
            m_clock->unschedule(this);
        }
    }
    bool isActive() const override { return m_clock && m_clock->m_pending.count(const_cast<VTimer*>(this)); }
    qint64 interval() const override { return m_interval; }
    void trigger() { fire(); }
    void detach() { m_clock = nullptr; }

private:
    VirtualClock* m_clock;
    qint64 m_interval = 0;
};

VirtualClock::VirtualClock(qint64 epochStartMs)
    : m_epochStart(epochStartMs)
{
}

VirtualClock::~VirtualClock()
{
    for (VTimer* timer : m_all) {
        timer->detach();
    }
}

std::unique_ptr<Timer> VirtualClock::createTimer()
{
    auto timer = std::make_unique<VTimer>(this);
    m_all.push_back(timer.get());
    return timer;
}

void VirtualClock::schedule(VTimer* timer, qint64 due)
{
    // The sequence number breaks ties between equal due times: the timer started first fires
    // first.
    m_pending[timer] = Entry { due, m_seq++ };
}

void VirtualClock::unschedule(VTimer* timer)
{
    m_pending.erase(timer);
}

int VirtualClock::activeTimerCount() const
{
    return static_cast<int>(m_pending.size());
}

void VirtualClock::advance(qint64 ms)
{
    // The target is fixed first, so timers started while firing still fire in this call when they
    // fall due within it.
    const qint64 target = m_now + qMax<qint64>(0, ms);
    for (;;) {
        auto next = m_pending.end();
        for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
            if (it->second.due > target) {
                continue;
            }
            if (next == m_pending.end() || it->second.due < next->second.due
                || (it->second.due == next->second.due && it->second.seq < next->second.seq)) {
                next = it;
            }
        }
        if (next == m_pending.end()) {
            break;
        }
        VTimer* timer = next->first;
        // std::max keeps time from going back if an entry was due before the current time.
        m_now = std::max(m_now, next->second.due);
        // A repeating timer is rescheduled before it fires, so a stop() in its callback removes
        // the new entry. Example: interval 100 started at 0, advance(250) fires at 100 and 200 and
        // leaves the next one due at 300.
        if (timer->isRepeating()) {
            // A zero interval would never let time move on; treat it as 1 ms.
            schedule(timer, m_now + qMax<qint64>(1, timer->interval()));
        } else {
            // A single-shot entry is erased before firing, so its callback may start it again.
            m_pending.erase(next);
        }
        timer->trigger();
    }
    // Time ends at the target even when no timer fell due.
    m_now = target;
}

void VirtualClock::stall(qint64 ms)
{
    m_now += qMax<qint64>(0, ms);
    for (auto& [timer, entry] : m_pending) {
        // Every entry due within the stall is pulled to its end, so advance(0) fires each one once
        // at m_now. Example: interval 100, due at 100, stall(350) fires it once at 350 and
        // reschedules it for 450.
        entry.due = std::min(entry.due, m_now);
    }
    advance(0);
}

} // namespace kavro::test
