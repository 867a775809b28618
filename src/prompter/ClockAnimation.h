#pragma once
// A value animation driven by the injected Clock (frames of ~16 ms), so the view's slides, progress
// transition and smooth scrolls run in virtual time in tests, exactly like the playback timer.
#include "host/Clock.h"

#include <QEasingCurve>
#include <functional>
#include <memory>

namespace kavro {

class ClockAnimation {
public:
    static constexpr qint64 kFrameMs = 16;

    explicit ClockAnimation(Clock& clock);
    ~ClockAnimation();

    // Animates from `from` to `to` over `durationMs`, calling `onValue` on every frame (the last call
    // with exactly `to`), then `onFinished`. Starting again replaces a running animation. A duration of
    // 0 applies `to` at once.
    void start(double from, double to, qint64 durationMs, QEasingCurve easing,
        std::function<void(double)> onValue, std::function<void()> onFinished = {});
    void stop();
    bool isRunning() const { return m_running; }
    double endValue() const { return m_to; }

private:
    void step();

    Clock& m_clock;
    std::unique_ptr<Timer> m_timer;
    bool m_running = false;
    double m_from = 0;
    double m_to = 0;
    qint64 m_startMs = 0;
    qint64 m_durationMs = 0;
    QEasingCurve m_easing;
    std::function<void(double)> m_onValue;
    std::function<void()> m_onFinished;
};

} // namespace kavro
