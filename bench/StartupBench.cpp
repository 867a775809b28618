// Cold start of the release program to its first painted window, watched from outside the program on
// the X server it runs on (run under Xvfb): this process asks the server for the creation of every
// top-level window (SubstructureNotify on the root) and puts a Damage object on each new one at once;
// the first damage reported on a mapped window is the program's first paint reaching the screen.
// Timed from just before fork + exec. The program runs with a throw-away HOME and runtime folder
// (so it neither meets another running copy nor the user's settings) and is ended after each start.
// The first start (empty data folder, binary not yet in the page cache) is a warm-up, not counted.
//
// Prints startup_first_paint_p50 ms, startup_first_paint_p99 ms and startup_window_mapped_p50 ms.
//
//   StartupBench [--app PATH] [--runs N]   (default: the program built beside it, 21 runs)
#include "BenchFigures.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

using namespace kavro::bench;

namespace {

struct Start {
    double mappedMs = -1;
    double paintedMs = -1;
};

class Watcher {
public:
    bool connect()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_conn)) {
            std::fprintf(stderr, "StartupBench: cannot reach the X server (DISPLAY)\n");
            return false;
        }
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_conn, &xcb_damage_id);
        if (!damage || !damage->present) {
            std::fprintf(stderr, "StartupBench: the X server has no DAMAGE extension\n");
            return false;
        }
        m_damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(m_conn, xcb_damage_query_version(m_conn, 1, 1), nullptr));
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_conn);
        return true;
    }

    ~Watcher()
    {
        if (m_conn) {
            xcb_disconnect(m_conn);
        }
    }

    // Starts `argv` and follows its windows until one is painted or `timeoutMs` passes.
    Start run(const std::string& app, const std::string& home, pid_t& child, int timeoutMs)
    {
        drain();
        m_tracked.clear();
        m_mapped.clear();
        Start start;
        const auto began = SteadyClock::now();
        child = fork();
        if (child == 0) {
            setenv("HOME", home.c_str(), 1);
            const std::string runtime = home + "/runtime";
            setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            for (const char* name :
                { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" }) {
                unsetenv(name);
            }
            setenv("QT_QPA_PLATFORM", "xcb", 1);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            execl(app.c_str(), app.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const int fd = xcb_get_file_descriptor(m_conn);
        while (start.paintedMs < 0) {
            const double left = timeoutMs - msBetween(began, SteadyClock::now());
            if (left <= 0) {
                break;
            }
            xcb_generic_event_t* event = xcb_poll_for_event(m_conn);
            if (!event) {
                pollfd waiting { fd, POLLIN, 0 };
                poll(&waiting, 1, static_cast<int>(left) + 1);
                continue;
            }
            const double at = msBetween(began, SteadyClock::now());
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                if (created->parent == m_root && !created->override_redirect) {
                    xcb_damage_create(
                        m_conn, xcb_generate_id(m_conn), created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                    xcb_flush(m_conn);
                    m_tracked.insert(created->window);
                }
            } else if (type == XCB_MAP_NOTIFY) {
                const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (m_tracked.count(mapped->window)) {
                    m_mapped.insert(mapped->window);
                    if (start.mappedMs < 0) {
                        start.mappedMs = at;
                    }
                }
            } else if (type == m_damageEvent) {
                const auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event);
                if (m_mapped.count(damaged->drawable)) {
                    start.paintedMs = at;
                }
            }
            free(event);
        }
        return start;
    }

private:
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn)) {
            free(event);
        }
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_damageEvent = 0;
    std::set<xcb_window_t> m_tracked;
    std::set<xcb_window_t> m_mapped;
};

void stop(pid_t child)
{
    if (child <= 0) {
        return;
    }
    kill(child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            return;
        }
        usleep(20'000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    std::string app = KAVRO_APP_PATH;
    int runs = 21;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--app") {
            app = argv[i + 1];
        } else if (arg == "--runs") {
            runs = std::max(3, std::atoi(argv[i + 1]));
        }
    }
    Watcher watcher;
    if (!watcher.connect()) {
        return EXIT_FAILURE;
    }
    char folder[] = "/tmp/kavro-startup-XXXXXX";
    if (!mkdtemp(folder)) {
        return EXIT_FAILURE;
    }
    const std::string home = folder;
    mkdir((home + "/runtime").c_str(), 0700);

    std::vector<double> painted;
    std::vector<double> mapped;
    bool ok = true;
    for (int i = 0; i < runs; ++i) {
        pid_t child = -1;
        const Start start = watcher.run(app, home, child, 30'000);
        stop(child);
        if (start.paintedMs < 0) {
            std::fprintf(stderr, "StartupBench: start %d showed no painted window within 30 s\n", i);
            ok = false;
            break;
        }
        if (i > 0) {
            painted.push_back(start.paintedMs);
            mapped.push_back(start.mappedMs);
        }
        usleep(200'000);
    }
    std::filesystem::remove_all(home);
    if (!ok) {
        return EXIT_FAILURE;
    }
    std::printf("startup: %zu starts counted after one warm-up start\n", painted.size());
    printFigure("startup_first_paint_p50", median(painted), "ms");
    printFigure("startup_first_paint_p99", p99(painted), "ms");
    printFigure("startup_window_mapped_p50", median(mapped), "ms");
    return EXIT_SUCCESS;
}
