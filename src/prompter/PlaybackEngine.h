#pragma once
// The prompter's playback: while playing, a repeating timer scrolls the surface and stops at the end.
// The four actions of the control bar and the global shortcuts live here as well.
//
// The pace is the speed's promise, 1 px per period (25 px/s at 0.6), held against the injected Clock:
// the distance playback has covered is derived from the time elapsed since t0 (the moment playing or
// the speed last changed), so a tick the event loop was too busy to take is made up at the next ticks,
// at most kMaxStepPx per tick, never as one jump. Moves by anything else (forward, backward, reset, the
// wheel, an edit) are not counted against the pace. The tick timer is the clock's precise timer: tick k
// is due at t0 + k × period; nothing but playing and the speed restarts it.
#include "host/Clock.h"
#include "prompter/ScrollSurface.h"

#include <QObject>
#include <memory>

namespace kavro {

class PlaybackEngine : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepPx = 1;
    // The most one tick moves while making up for ticks that came late.
    static constexpr int kMaxStepPx = 4;
    static constexpr int kNudgePx = 100; // forward / backward
    // The computed period is 0 ms at the two fastest speeds; the timer then runs at this period, the
    // fastest steady pace a timer gives on every platform.
    static constexpr qint64 kShortestIntervalMs = 1;

    PlaybackEngine(Clock& clock, ScrollSurface& surface, QObject* parent = nullptr);
    ~PlaybackEngine() override;

    // P = 10 × (10 − 10 × speed) in double precision, truncated toward zero. Speeds outside 0.01..1 are
    // brought into that range first (a stored value the sliders cannot produce).
    static qint64 periodForSpeed(double speed);
    // The interval the timer actually runs at: the period, but at least kShortestIntervalMs.
    static qint64 timerIntervalForSpeed(double speed);
    static double clampSpeed(double speed);

    bool isPlaying() const { return m_playing; }
    double speed() const { return m_speed; }
    // Whether the repeating tick timer is running, and its interval.
    bool timerActive() const;
    qint64 timerInterval() const;

public slots:
    // playing := value; the timer restarts with the current speed's period (or stops).
    void setPlaying(bool playing);
    // A new speed restarts a running timer at once with the new period.
    void setSpeed(double speed);

    // The four actions.
    void togglePlay(); // flips playing without jumping back to the top
    void reset(); // stops, then scrolls smoothly to the top
    void forward(); // 100 px down, smoothly; playing unchanged
    void backward(); // 100 px up, smoothly; playing unchanged

    // The play button: at the end it first jumps (without animation) to the top, then plays.
    void play();
    void pause() { setPlaying(false); }

    // One timer tick: at the end playback stops, otherwise the surface moves at once by what the pace
    // asks for now: 1 px on time, up to kMaxStepPx when earlier ticks came late.
    void tick();

signals:
    void playingChanged(bool playing);

private:
    void restartTimer();

    Clock& m_clock;
    ScrollSurface& m_surface;
    std::unique_ptr<Timer> m_timer;
    qint64 m_startMs = 0; // t0
    qint64 m_ticks = 0; // ticks taken since t0
    qint64 m_covered = 0; // pixels playback moved since t0
    bool m_playing = false;
    double m_speed = 0.6;
};

} // namespace kavro
