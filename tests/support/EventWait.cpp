/*
 * Runs the Qt event loop until a condition holds or a deadline passes, so tests can wait for
 * asynchronous results.
 */
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace kavro::test {

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so one that already holds returns true even
    // with a zero timeout.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Sleeps at most 50 ms waiting for events, so the condition is rechecked regularly without
        // busy spinning.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

} // namespace kavro::test
