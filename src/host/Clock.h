#pragma once
// Injected time. Everything with a timer or a clock takes a Clock so that tests run in virtual time
// (tests/support/VirtualClock) instead of sleeping.
#include <QtGlobal>
#include <functional>
#include <memory>

namespace kavro {

class Timer {
public:
    virtual ~Timer() = default;
    // Starts (or restarts) the timer: the callback runs after `ms`, then every `ms` if repeating.
    virtual void start(qint64 ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    virtual qint64 interval() const = 0;

    void setRepeating(bool repeating) { m_repeating = repeating; }
    bool isRepeating() const { return m_repeating; }
    void setCallback(std::function<void()> callback) { m_callback = std::move(callback); }

protected:
    void fire()
    {
        if (m_callback) {
            // Copy first: the callback may replace itself or destroy the timer's owner state.
            auto callback = m_callback;
            callback();
        }
    }

private:
    bool m_repeating = false;
    std::function<void()> m_callback;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch (wall time, may jump).
    virtual qint64 epochMs() const = 0;
    // Monotonic milliseconds from an arbitrary origin.
    virtual qint64 monotonicMs() const = 0;
    virtual std::unique_ptr<Timer> createTimer() = 0;
    // A timer for a steady pace on screen (the playback tick): where the system has a source for it, a
    // repeating one fires at start + k × interval to well under a millisecond (an ordinary timer wakes
    // in whole milliseconds, rounded up). Elsewhere, and in virtual time, the same as createTimer().
    virtual std::unique_ptr<Timer> createPreciseTimer() { return createTimer(); }

    // The process's real clock, backed by QTimer (precise) and the system clock.
    static Clock& system();
};

} // namespace kavro
