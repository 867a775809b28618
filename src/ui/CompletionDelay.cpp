/*
 * Wraps one single-shot Clock timer: poke() restarts it from the full delay, cancel() stops it,
 * and pending() is true while it runs.
 */
#include "ui/CompletionDelay.h"

#include "host/Clock.h"

namespace kavro {

CompletionDelay::CompletionDelay(Clock& clock, qint64 delayMs, std::function<void()> done)
    : m_timer(clock.createTimer())
    , m_delayMs(delayMs)
{
    m_timer->setRepeating(false);
    m_timer->setCallback(std::move(done));
}

CompletionDelay::~CompletionDelay() = default;

void CompletionDelay::poke()
{
    m_timer->start(m_delayMs);
}

void CompletionDelay::cancel()
{
    m_timer->stop();
}

bool CompletionDelay::pending() const
{
    return m_timer->isActive();
}

} // namespace kavro
