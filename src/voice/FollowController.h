#pragma once
// Moves the prompter's text so that the line being spoken stands on the reading line: the second way of
// driving the playback surface, beside the timed tick (which it pauses, never replaces).
//
// Targets come from the tracker (text offsets). Every frame (kFrameMs) the offset moves a share of the
// remaining distance (exponential easing, time constant kEaseMs), so motion is smooth and slows as it
// arrives. For one target it never moves more than one view height from where the text was when the
// target came, unless the tracker called the move a skip (a clear match far ahead or back). With no new
// target the text stands still.
#include "host/Clock.h"
#include "voice/FollowSurface.h"

#include <memory>

namespace kavro {

class FollowController {
public:
    static constexpr qint64 kFrameMs = 16;
    static constexpr double kEaseMs = 220;

    FollowController(Clock& clock, FollowSurface& surface);
    ~FollowController();

    void start();
    void stop();
    bool isActive() const;

    // The presenter is at `textOffset`. `skip`: a confirmed skip, which may move further than a view.
    void setTarget(int textOffset, bool skip);
    // The scroll offset the controller is heading for (after the one-view limit).
    int goal() const;
    // One frame of motion (the timer calls it).
    void frame();

private:
    Clock& m_clock;
    FollowSurface& m_surface;
    std::unique_ptr<Timer> m_timer;
    int m_targetText = -1;
    bool m_skip = false;
    int m_anchor = 0; // the offset when the target came
    double m_position = 0; // the offset with its fraction, so slow motion does not stall on whole pixels
    qint64 m_lastFrameMs = 0;
};

} // namespace kavro
