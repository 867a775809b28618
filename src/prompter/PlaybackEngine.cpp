#include "prompter/PlaybackEngine.h"

#include "prompter/PrompterSettings.h"

#include <algorithm>
#include <cmath>

namespace kavro {

PlaybackEngine::PlaybackEngine(Clock& clock, ScrollSurface& surface, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_surface(surface)
    , m_timer(clock.createPreciseTimer())
{
    m_timer->setRepeating(true);
    m_timer->setCallback([this] { tick(); });
}

PlaybackEngine::~PlaybackEngine() = default;

double PlaybackEngine::clampSpeed(double speed)
{
    if (!std::isfinite(speed)) {
        return settings::speed.fallback();
    }
    return settings::speed.bounds->clamp(speed);
}

qint64 PlaybackEngine::periodForSpeed(double speed)
{
    // Kept exactly as this double arithmetic: 16 of the 100 slider speeds come out one millisecond below
    // 100 - 100 × speed (0.46 gives 53 ms), and users' pacing is tuned to that.
    const double period = 10.0 * (10.0 - 10.0 * clampSpeed(speed));
    return static_cast<qint64>(std::trunc(period));
}

qint64 PlaybackEngine::timerIntervalForSpeed(double speed)
{
    return qMax(kShortestIntervalMs, periodForSpeed(speed));
}

bool PlaybackEngine::timerActive() const
{
    return m_timer->isActive();
}

qint64 PlaybackEngine::timerInterval() const
{
    return m_timer->interval();
}

void PlaybackEngine::setPlaying(bool playing)
{
    const bool changed = playing != m_playing;
    m_playing = playing;
    restartTimer();
    if (changed) {
        emit playingChanged(m_playing);
    }
}

void PlaybackEngine::setSpeed(double speed)
{
    m_speed = clampSpeed(speed);
    restartTimer();
}

void PlaybackEngine::restartTimer()
{
    m_timer->stop();
    m_startMs = m_clock.monotonicMs();
    m_ticks = 0;
    m_covered = 0;
    if (m_playing) {
        m_timer->start(timerIntervalForSpeed(m_speed));
    }
}

void PlaybackEngine::togglePlay()
{
    setPlaying(!m_playing);
}

void PlaybackEngine::reset()
{
    setPlaying(false);
    m_surface.scrollTo(0, ScrollSurface::Motion::Smooth);
}

void PlaybackEngine::forward()
{
    m_surface.scrollBy(kNudgePx, ScrollSurface::Motion::Smooth);
}

void PlaybackEngine::backward()
{
    m_surface.scrollBy(-kNudgePx, ScrollSurface::Motion::Smooth);
}

void PlaybackEngine::play()
{
    if (m_surface.atEnd()) {
        m_surface.scrollTo(0, ScrollSurface::Motion::Instant);
    }
    setPlaying(true);
}

void PlaybackEngine::tick()
{
    if (!m_playing) {
        return;
    }
    if (m_surface.atEnd()) {
        setPlaying(false);
        return;
    }
    // Due: one pixel per period of time elapsed, and never less than one per tick taken (a precise
    // tick may land a fraction of a millisecond before the clock's whole millisecond).
    ++m_ticks;
    const qint64 interval = timerIntervalForSpeed(m_speed);
    const qint64 due = std::max(m_ticks * kStepPx, (m_clock.monotonicMs() - m_startMs) / interval * kStepPx);
    const qint64 step = std::clamp<qint64>(due - m_covered, 0, kMaxStepPx);
    if (step == 0) {
        return;
    }
    m_covered += step;
    m_surface.scrollBy(static_cast<int>(step), ScrollSurface::Motion::Instant);
}

} // namespace kavro
