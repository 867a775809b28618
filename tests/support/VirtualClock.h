#pragma once
// A clock whose time moves only when a test says so. advance() fires every timer that falls due, in
// order of due time (ties in order of start), with the clock set to each timer's due time as it fires.
#include "host/Clock.h"

#include <QtGlobal>
#include <map>
#include <memory>
#include <vector>

namespace kavro::test {

class VirtualClock final : public Clock {
public:
    explicit VirtualClock(qint64 epochStartMs = 1'700'000'000'000LL);
    ~VirtualClock() override;

    qint64 epochMs() const override { return m_epochStart + m_now; }
    qint64 monotonicMs() const override { return m_now; }
    std::unique_ptr<Timer> createTimer() override;

    // Moves time forward by `ms`, firing due timers on the way.
    void advance(qint64 ms);
    // The event loop is busy for `ms`: time moves on and no timer fires on the way. Each timer that fell
    // due meanwhile fires once when the loop is free again (at the end of the stall), and a repeating
    // one keeps its interval from there, as a stalled QTimer does.
    void stall(qint64 ms);
    // Sets the wall clock without moving monotonic time (the user changed the system clock).
    void setEpochMs(qint64 epochMs) { m_epochStart = epochMs - m_now; }
    int activeTimerCount() const;

private:
    class VTimer;
    friend class VTimer;
    struct Entry {
        qint64 due;
        quint64 seq;
    };
    void schedule(VTimer* timer, qint64 due);
    void unschedule(VTimer* timer);

    qint64 m_epochStart;
    qint64 m_now = 0;
    quint64 m_seq = 0;
    std::map<VTimer*, Entry> m_pending;
    std::vector<VTimer*> m_all;
};

} // namespace kavro::test
