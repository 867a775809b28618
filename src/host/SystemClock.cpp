/*
 * Supplies the real clock: wall time from QDateTime, monotonic time from a QElapsedTimer started
 * when the clock is built, and timers behind the Timer interface. Ordinary timers wrap a QTimer.
 * Precise timers wrap the platform's PreciseTimer, or fall back to the QTimer kind when the
 * platform cannot make one. Both adapters report expiry through fire() and take repetition from
 * isRepeating().
 */
#include "host/Clock.h"
#include "host/platform/PreciseTimer.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

namespace kavro {
namespace {

class QtTimer final : public Timer {
public:
    QtTimer()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        // The QTimer itself always repeats, so a one-shot run is made by stopping it here. It is
        // stopped before fire() so that a start() called from the callback is not undone.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (!isRepeating()) {
                m_timer.stop();
            }
            fire();
        });
    }
    void start(qint64 ms) override
    {
        m_timer.setSingleShot(false);
        // A negative interval is clamped to 0.
        m_timer.start(static_cast<int>(qMax<qint64>(0, ms)));
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    qint64 interval() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

// The platform's precise timer behind the Timer interface.
class SystemPreciseTimer final : public Timer {
public:
    explicit SystemPreciseTimer(std::unique_ptr<PreciseTimer> timer)
        : m_timer(std::move(timer))
    {
        m_timer->setCallback([this] { fire(); });
    }
    void start(qint64 ms) override
    {
        // The interval is kept here so that interval() can return what was asked for after
        // clamping, e.g. -5 is stored as 0.
        m_interval = qMax<qint64>(0, ms);
        m_timer->start(m_interval, isRepeating());
    }
    void stop() override { m_timer->stop(); }
    bool isActive() const override { return m_timer->isActive(); }
    qint64 interval() const override { return m_interval; }

private:
    std::unique_ptr<PreciseTimer> m_timer;
    qint64 m_interval = 0;
};

class SystemClock final : public Clock {
public:
    SystemClock() { m_elapsed.start(); }
    qint64 epochMs() const override { return QDateTime::currentMSecsSinceEpoch(); }
    // Counts milliseconds from the construction of this clock, not from boot, and never goes
    // backwards when the wall clock is changed.
    qint64 monotonicMs() const override { return m_elapsed.elapsed(); }
    std::unique_ptr<Timer> createTimer() override { return std::make_unique<QtTimer>(); }
    std::unique_ptr<Timer> createPreciseTimer() override
    {
        // A null result means the platform has no precise timer, and the Qt-based one is returned
        // instead.
        if (auto precise = kavro::createPreciseTimer()) {
            return std::make_unique<SystemPreciseTimer>(std::move(precise));
        }
        return createTimer();
    }

private:
    QElapsedTimer m_elapsed;
};

} // namespace

Clock& Clock::system()
{
    // A single shared instance, built on the first call; every caller gets the same clock.
    static SystemClock clock;
    return clock;
}

} // namespace kavro
