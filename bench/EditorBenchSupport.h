#pragma once
// What the editor benchmarks share beyond the note builders (BenchNotes.h) and the figures
// (BenchFigures.h): a clock on which every change is its own undo step, and timing one call.
#include "BenchFigures.h"
#include "BenchNotes.h"
#include "host/Clock.h"

#include <chrono>
#include <functional>
#include <memory>

namespace kavro::bench {

// Time moves one second per call, so that every change is its own undo step; timers never fire.
class SteppingClock final : public Clock {
public:
    qint64 epochMs() const override { return m_now; }
    qint64 monotonicMs() const override { return m_now += 1000; }
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<IdleTimer>(); }

private:
    class IdleTimer final : public Timer {
    public:
        void start(qint64 ms) override { m_interval = ms; }
        void stop() override { }
        bool isActive() const override { return false; }
        qint64 interval() const override { return m_interval; }

    private:
        qint64 m_interval = 0;
    };
    mutable qint64 m_now = 0;
};

// Microseconds `body` takes.
inline double timed(const std::function<void()>& body)
{
    const auto start = SteadyClock::now();
    body();
    return std::chrono::duration<double, std::micro>(SteadyClock::now() - start).count();
}

} // namespace kavro::bench
