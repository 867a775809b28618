/*
 * Runs a value animation off a repeating Clock timer. start() records the endpoints, easing,
 * callbacks and start time, then step() turns the elapsed time into eased progress every kFrameMs
 * until the duration is reached.
 */
#include "prompter/ClockAnimation.h"

namespace kavro {

ClockAnimation::ClockAnimation(Clock& clock)
    : m_clock(clock)
    , m_timer(clock.createTimer())
{
    m_timer->setRepeating(true);
    m_timer->setCallback([this] { step(); });
}

ClockAnimation::~ClockAnimation() = default;

void ClockAnimation::start(double from, double to, qint64 durationMs, QEasingCurve easing,
    std::function<void(double)> onValue, std::function<void()> onFinished)
{
    // Stopping first drops a running animation's remaining frames before its callbacks are
    // replaced.
    m_timer->stop();
    m_from = from;
    m_to = to;
    m_durationMs = durationMs;
    m_easing = easing;
    m_onValue = std::move(onValue);
    m_onFinished = std::move(onFinished);
    m_startMs = m_clock.monotonicMs();
    m_running = true;
    // A zero or negative duration finishes in one synchronous step that reports `to`.
    if (durationMs <= 0) {
        step();
        return;
    }
    m_timer->start(kFrameMs);
}

void ClockAnimation::stop()
{
    m_timer->stop();
    m_running = false;
}

void ClockAnimation::step()
{
    if (!m_running) {
        return;
    }
    const qint64 elapsed = m_clock.monotonicMs() - m_startMs;
    const bool done = m_durationMs <= 0 || elapsed >= m_durationMs;
    const double t = done ? 1.0 : static_cast<double>(elapsed) / static_cast<double>(m_durationMs);
    const double value = done ? m_to : m_from + (m_to - m_from) * m_easing.valueForProgress(t);
    if (done) {
        m_timer->stop();
        m_running = false;
    } else if (m_durationMs - elapsed < kFrameMs) {
        m_timer->start(m_durationMs - elapsed); // land exactly on the end, not a frame late
    }
    // Copies: the callbacks may start this animation again.
    auto onValue = m_onValue;
    auto onFinished = m_onFinished;
    if (onValue) {
        onValue(value);
    }
    if (done && onFinished) {
        onFinished();
    }
}

} // namespace kavro
