#pragma once
// Completes a run of changes once they have rested: every poke() (re)starts the wait, and `done` runs
// when `delayMs` pass without another one. A drag that keeps moving therefore completes nothing until
// it pauses or ends. Time comes from the injected Clock.
#include <QtGlobal>
#include <functional>
#include <memory>

namespace kavro {

class Clock;
class Timer;

class CompletionDelay {
public:
    CompletionDelay(Clock& clock, qint64 delayMs, std::function<void()> done);
    ~CompletionDelay();

    void poke();
    void cancel();
    bool pending() const;

private:
    std::unique_ptr<Timer> m_timer;
    qint64 m_delayMs;
};

} // namespace kavro
