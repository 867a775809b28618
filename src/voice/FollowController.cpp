/*
 * Eases the scroll offset of a FollowSurface toward the line at the tracker's latest text offset,
 * on a repeating timer from the Clock. setTarget records the target and the offset at that moment
 * as the anchor, and goal() turns the target into a scroll offset, clamped to the scroll range
 * and, unless the target is a skip, to one view height around the anchor. Each frame() moves a
 * fractional position part of the way there and scrolls the surface whenever the rounded value
 * changes. start() must come before frames can run; stop() halts the timer and drops the target.
 */
#include "voice/FollowController.h"

#include <algorithm>
#include <cmath>

namespace kavro {

FollowController::FollowController(Clock& clock, FollowSurface& surface)
    : m_clock(clock)
    , m_surface(surface)
    , m_timer(clock.createPreciseTimer())
{
    m_timer->setRepeating(true);
    m_timer->setCallback([this] { frame(); });
}

FollowController::~FollowController() = default;

void FollowController::start()
{
    // Starting from the surface's real offset keeps the first frame from taking the difference for
    // a move made by someone else.
    m_position = m_surface.scrollOffset();
    // Without this, the first frame's elapsed time would count the whole time since the last run
    // and jump most of the distance at once.
    m_lastFrameMs = m_clock.monotonicMs();
    m_timer->start(kFrameMs);
}

void FollowController::stop()
{
    m_timer->stop();
    // With no target, goal() returns the current offset, so the text stays where it is.
    m_targetText = -1;
}

bool FollowController::isActive() const
{
    return m_timer->isActive();
}

void FollowController::setTarget(int textOffset, bool skip)
{
    m_targetText = textOffset;
    m_skip = skip;
    m_anchor = m_surface.scrollOffset();
}

int FollowController::goal() const
{
    if (m_targetText < 0)
        return m_surface.scrollOffset();
    const int wanted = std::clamp(m_surface.contentYForTextOffset(m_targetText) - m_surface.readingLineY(), 0,
        m_surface.scrollMaximum());
    if (m_skip)
        return wanted;
    const int view = std::max(1, m_surface.viewHeight());
    // With the anchor at 1000 and a 600 px view, the goal stays within 400 to 1600, whatever the
    // tracker asks for.
    return std::clamp(wanted, m_anchor - view, m_anchor + view);
}

void FollowController::frame()
{
    const qint64 now = m_clock.monotonicMs();
    // At least 1 ms, so two frames with the same clock reading still make some progress.
    const double elapsed = double(std::max<qint64>(1, now - m_lastFrameMs));
    m_lastFrameMs = now;
    // Someone else moved the text (wheel, scroll bar): continue from there.
    if (std::abs(m_position - m_surface.scrollOffset()) >= 1) {
        m_position = m_surface.scrollOffset();
        m_anchor = m_surface.scrollOffset();
    }
    const int target = goal();
    const double distance = target - m_position;
    if (std::abs(distance) < 0.5)
        return;
    // At 16 ms a frame the share is 1 - exp(-16/220), about 0.07: with 100 px to go the step is
    // about 7 px, and the steps shrink as the text arrives.
    double step = distance * (1 - std::exp(-elapsed / kEaseMs));
    // The last pixels still arrive: at least a quarter pixel a frame.
    if (std::abs(step) < 0.25)
        step = std::copysign(std::min(0.25, std::abs(distance)), distance);
    m_position += step;
    const int whole = int(std::lround(m_position));
    if (whole != m_surface.scrollOffset())
        m_surface.scrollTo(whole);
    // A skip may pass the one-view limit only until it arrives; after that, the next anchor limits
    // moves again.
    if (m_skip && std::abs(target - m_position) < 0.5) {
        // The skip is done: later limits count from here.
        m_skip = false;
        m_anchor = m_surface.scrollOffset();
    }
}

} // namespace kavro
