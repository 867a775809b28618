// Playback of a long note in the prompter view on a real X server (run under Xvfb), in a frameless,
// translucent, always-on-top window of the prompter's default size, at the default speed (a tick every
// 40 ms), while another process keeps one core busy.
//
//   tick error   each tick of the playback timer is timestamped as it fires (the view's Clock is the
//                system clock with its timers wrapped); the error of the k-th tick is its distance from
//                the ideal schedule t0 + k × 40 ms, t0 being the first tick measured. A tick the event
//                loop never got to run shifts every later one, so lost ticks show in the figure.
//   pace         the distance scrolled over the measured seconds against what speed 0.6 promises
//                (25 px/s): playback_pace_error_percent = |measured − promised| / promised × 100.
//                Late ticks are made up from the clock, so stalls must not show here.
//   CPU          user + system time of this process (getrusage) over the measured seconds, as a
//                percentage of one core. With KAVRO_BENCH_XSERVER_PID set, the X server's CPU over the
//                same seconds is printed as well (drawing that the program hands to it).
//
// Prints playback_tick_error_p50 ms, playback_tick_error_p99 ms, playback_tick_gap_error_p99 ms (the
// distance of each gap between two ticks from 40 ms), playback_ticks_missed (ticks the schedule had
// and the timer never ran), playback_pace_error_percent %, playback_cpu_percent %,
// [playback_xserver_cpu_percent %].
//
//   PlaybackBench [seconds]   (default 20, after one second of warm-up)
#include "BenchFigures.h"
#include "BenchNotes.h"
#include "host/Clock.h"
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"
#include "notes/NoteSettings.h"
#include "prompter/PlaybackEngine.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/PrompterView.h"

#include <QApplication>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kavro;
using namespace kavro::bench;

namespace {

constexpr qint64 kPeriodMs = 40;

// A system timer that notes the moment each of its timeouts fires when it runs at the tick period.
class RecordingTimer final : public Timer {
public:
    RecordingTimer(std::unique_ptr<Timer> inner, std::vector<SteadyClock::time_point>& ticks)
        : m_inner(std::move(inner))
        , m_ticks(ticks)
    {
        m_inner->setCallback([this] {
            if (isRepeating() && m_inner->interval() == kPeriodMs) {
                m_ticks.push_back(SteadyClock::now());
            }
            fire();
        });
    }
    void start(qint64 ms) override
    {
        m_inner->setRepeating(isRepeating());
        m_inner->start(ms);
    }
    void stop() override { m_inner->stop(); }
    bool isActive() const override { return m_inner->isActive(); }
    qint64 interval() const override { return m_inner->interval(); }

private:
    std::unique_ptr<Timer> m_inner;
    std::vector<SteadyClock::time_point>& m_ticks;
};

class RecordingClock final : public Clock {
public:
    qint64 epochMs() const override { return Clock::system().epochMs(); }
    qint64 monotonicMs() const override { return Clock::system().monotonicMs(); }
    std::unique_ptr<Timer> createTimer() override
    {
        return std::make_unique<RecordingTimer>(Clock::system().createTimer(), m_ticks);
    }
    // KAVRO_BENCH_QT_TIMER=1 runs the tick on the event loop's own timer instead, for comparison.
    std::unique_ptr<Timer> createPreciseTimer() override
    {
        const bool qtTimer = qEnvironmentVariableIntValue("KAVRO_BENCH_QT_TIMER") == 1;
        return std::make_unique<RecordingTimer>(
            qtTimer ? Clock::system().createTimer() : Clock::system().createPreciseTimer(), m_ticks);
    }
    std::vector<SteadyClock::time_point>& ticks() { return m_ticks; }

private:
    std::vector<SteadyClock::time_point> m_ticks;
};

// Keeps one core busy until killed (or until this process ends).
pid_t startBusyProcess()
{
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile unsigned long spin = 0;
        for (;;) {
            spin = spin + 1;
        }
    }
    return child;
}

double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec
        + usage.ru_stime.tv_usec / 1e6;
}

// utime + stime of another process from /proc, in seconds; negative when unreadable.
double otherProcessCpuSeconds(long pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return -1;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double utime = 0;
    double stime = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) {
            utime = std::stod(field);
        } else if (index == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "PlaybackBench: needs an X server (DISPLAY), not the %s platform\n",
            qPrintable(QGuiApplication::platformName()));
        return EXIT_FAILURE;
    }
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const long xserver = qEnvironmentVariableIntValue("KAVRO_BENCH_XSERVER_PID");

    QTemporaryDir folder;
    SettingsDatabase database(folder.filePath(QStringLiteral("settings.sqlite3")));
    SettingsStore store(database);
    const Node tree = scriptTree(100'000);
    store.set(settings::note, encodeTree(tree));
    store.set(settings::speed, 0.6);
    if (PlaybackEngine::timerIntervalForSpeed(store.get(settings::speed).get<double>()) != kPeriodMs) {
        std::fprintf(stderr, "PlaybackBench: speed 0.6 no longer ticks every %lld ms\n",
            static_cast<long long>(kPeriodMs));
        return EXIT_FAILURE;
    }

    RecordingClock clock;
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new PrompterView(store, clock, &window);
    layout->addWidget(view);
    window.resize(800, 600);
    window.move(1000, 40);
    window.show();
    runFor(1000);

    const pid_t busy = startBusyProcess();
    view->engine().setPlaying(true);
    runFor(1000);
    if (!view->isPlaying()) {
        std::fprintf(stderr, "PlaybackBench: playback did not start\n");
        kill(busy, SIGKILL);
        waitpid(busy, nullptr, 0);
        return EXIT_FAILURE;
    }
    clock.ticks().clear();
    const double cpuBefore = processCpuSeconds();
    const double xBefore = xserver > 0 ? otherProcessCpuSeconds(xserver) : -1;
    const int scrolledBefore = view->scrollBar()->value();
    const auto began = SteadyClock::now();
    runFor(seconds * 1000);
    const int scrolledAfter = view->scrollBar()->value();
    const double elapsed = msBetween(began, SteadyClock::now()) / 1000;
    const double cpu = processCpuSeconds() - cpuBefore;
    const double xAfter = xserver > 0 ? otherProcessCpuSeconds(xserver) : -1;
    const std::vector<SteadyClock::time_point> ticks = clock.ticks();
    const bool stillPlaying = view->isPlaying();
    const int scrolled = scrolledAfter - scrolledBefore;
    view->engine().setPlaying(false);
    kill(busy, SIGKILL);
    waitpid(busy, nullptr, 0);

    if (!stillPlaying || ticks.size() < 2 || scrolled <= 0) {
        std::fprintf(stderr, "PlaybackBench: playback stopped or did not scroll (%zu ticks, %d px)\n",
            ticks.size(), scrolled);
        return EXIT_FAILURE;
    }
    std::vector<double> errors;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        const double ideal = static_cast<double>(k) * kPeriodMs;
        errors.push_back(std::fabs(msBetween(ticks.front(), ticks[k]) - ideal));
    }
    std::printf("playback: %zu ticks in %.2f s (%.1f expected), scrolled %d px\n", ticks.size(), elapsed,
        elapsed * 1000 / kPeriodMs, scrolled);
    // The gaps between ticks show the jitter apart from ticks that never ran.
    std::vector<double> gaps;
    for (std::size_t k = 1; k < ticks.size(); ++k) {
        gaps.push_back(std::fabs(msBetween(ticks[k - 1], ticks[k]) - kPeriodMs));
    }
    const double expected = msBetween(ticks.front(), ticks.back()) / kPeriodMs + 1;
    printFigure("playback_tick_error_p50", median(errors), "ms");
    printFigure("playback_tick_error_p99", p99(errors), "ms");
    printFigure("playback_tick_gap_error_p99", p99(gaps), "ms");
    printFigure("playback_ticks_missed",
        std::max(0.0, std::round(expected - static_cast<double>(ticks.size()))), "ticks");
    const double promised = elapsed * 1000.0 / kPeriodMs;
    printFigure("playback_pace_error_percent", 100 * std::fabs(scrolled - promised) / promised, "%");
    printFigure("playback_cpu_percent", 100 * cpu / elapsed, "%");
    if (xBefore >= 0 && xAfter >= 0) {
        printFigure("playback_xserver_cpu_percent", 100 * (xAfter - xBefore) / elapsed, "%");
    }
    return EXIT_SUCCESS;
}
