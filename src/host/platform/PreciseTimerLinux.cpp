// A timerfd on CLOCK_MONOTONIC, watched by the event loop: the kernel keeps the schedule
// (start + k × interval) with nanosecond resolution, and the poll that waits for it returns as soon as
// it expires instead of at the next whole millisecond.
#include "host/platform/PreciseTimer.h"

#include <QSocketNotifier>
#include <cstdint>
#include <sys/timerfd.h>
#include <unistd.h>

namespace kavro {
namespace {

timespec fromNanoseconds(qint64 ns)
{
    timespec spec {};
    spec.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
    spec.tv_nsec = static_cast<long>(ns % 1'000'000'000);
    return spec;
}

class TimerFdTimer final : public PreciseTimer {
public:
    explicit TimerFdTimer(int fd)
        : m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read)
    {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier, [this] { expired(); });
    }
    ~TimerFdTimer() override
    {
        m_notifier.setEnabled(false);
        ::close(m_fd);
    }

    void start(qint64 intervalMs, bool repeating) override
    {
        itimerspec spec {};
        // A zero it_value would disarm the timer: "now" is one nanosecond away.
        spec.it_value = fromNanoseconds(qMax<qint64>(1, qMax<qint64>(0, intervalMs) * 1'000'000));
        if (repeating) {
            spec.it_interval = fromNanoseconds(qMax<qint64>(1, intervalMs) * 1'000'000);
        }
        m_repeating = repeating;
        m_active = ::timerfd_settime(m_fd, 0, &spec, nullptr) == 0;
    }
    void stop() override
    {
        const itimerspec disarm {};
        ::timerfd_settime(m_fd, 0, &disarm, nullptr);
        m_active = false;
    }
    bool isActive() const override { return m_active; }

private:
    void expired()
    {
        std::uint64_t expirations = 0;
        // Nothing to read: the timer was restarted or stopped after the event loop saw it expire.
        if (::read(m_fd, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) {
            return;
        }
        if (!m_repeating) {
            m_active = false;
        }
        fire(); // once, however many periods passed: a late tick is not made up
    }

    int m_fd;
    QSocketNotifier m_notifier;
    bool m_repeating = false;
    bool m_active = false;
};

} // namespace

std::unique_ptr<PreciseTimer> createPreciseTimerLinux()
{
    const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return std::make_unique<TimerFdTimer>(fd);
}

} // namespace kavro
