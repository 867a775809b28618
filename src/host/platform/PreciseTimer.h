#pragma once
// A timer whose firings land on their schedule to well under a millisecond, for a steady pace on screen
// (the prompter's playback tick). A repeating one is due at start + k × interval (k = 1, 2, ...): each
// firing is placed by the schedule, not by the previous firing, and firings the thread was too busy to
// take are not made up. The event loop's own timers wake in whole milliseconds, rounded up, which alone
// puts up to 1 ms of error on every tick. The timer belongs to the thread that creates it.
//
// createPreciseTimer() returns nullptr where the system offers no such source (callers then use an
// ordinary timer). Linux: a timerfd watched by the event loop.
#include <QtGlobal>
#include <functional>
#include <memory>

namespace kavro {

class PreciseTimer {
public:
    virtual ~PreciseTimer() = default;
    // Starts or restarts: first due `intervalMs` from now, then every `intervalMs` if repeating (a
    // repeating interval is at least 1 ms).
    virtual void start(qint64 intervalMs, bool repeating) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    void setCallback(std::function<void()> callback) { m_callback = std::move(callback); }

protected:
    void fire()
    {
        if (m_callback) {
            auto callback = m_callback; // the callback may replace itself
            callback();
        }
    }

private:
    std::function<void()> m_callback;
};

std::unique_ptr<PreciseTimer> createPreciseTimer();

} // namespace kavro
