#pragma once
// Watching a program's windows from outside, on the X server it runs on: every new top-level window
// (SubstructureNotify on the root) gets a DAMAGE object at once, so the first damage reported on a
// mapped window is a paint of the program reaching the screen. The program is started by fork + exec
// with a throw-away HOME and runtime folder, so it neither meets another running copy (the
// single-instance socket lives in the runtime folder) nor the user's settings.
#include "BenchFigures.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/damage.h>
#include <xcb/xcb.h>

namespace kavro::bench {

class WindowWatcher {
public:
    struct Window {
        xcb_window_t id = 0;
        double mappedMs = -1;
        double paintedMs = -1;
    };

    bool connect()
    {
        m_conn = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_conn)) {
            std::fprintf(stderr, "cannot reach the X server (DISPLAY)\n");
            return false;
        }
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_conn, &xcb_damage_id);
        if (!damage || !damage->present) {
            std::fprintf(stderr, "the X server has no DAMAGE extension\n");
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

    ~WindowWatcher()
    {
        stop();
        if (m_conn) {
            xcb_disconnect(m_conn);
        }
    }

    // Starts the program with `home` as its HOME and `home`/runtime (made here) as its runtime folder;
    // the times of its windows count from just before the fork.
    bool launch(const std::string& app, const std::string& home)
    {
        mkdir((home + "/runtime").c_str(), 0700);
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_conn)) {
            free(event);
        }
        m_windows.clear();
        m_began = SteadyClock::now();
        m_child = fork();
        if (m_child == 0) {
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
        return m_child > 0;
    }

    // Handles the server's events until `done` holds (true) or `timeoutMs` pass (false).
    bool waitUntil(const std::function<bool()>& done, int timeoutMs)
    {
        const auto start = SteadyClock::now();
        const int fd = xcb_get_file_descriptor(m_conn);
        while (!done()) {
            const double left = timeoutMs - msBetween(start, SteadyClock::now());
            if (left <= 0) {
                return false;
            }
            xcb_generic_event_t* event = xcb_poll_for_event(m_conn);
            if (!event) {
                pollfd waiting { fd, POLLIN, 0 };
                poll(&waiting, 1, static_cast<int>(left) + 1);
                continue;
            }
            handle(event, msBetween(m_began, SteadyClock::now()));
            free(event);
        }
        return true;
    }

    const std::vector<Window>& windows() const { return m_windows; }
    int mappedCount() const
    {
        int count = 0;
        for (const Window& w : m_windows) {
            count += w.mappedMs >= 0 ? 1 : 0;
        }
        return count;
    }
    double firstPaintMs() const { return earliest(&Window::paintedMs); }
    double firstMappedMs() const { return earliest(&Window::mappedMs); }
    pid_t child() const { return m_child; }

    // The window's place and size on the screen (its parent is the root: there is no window manager).
    bool geometry(xcb_window_t id, int& x, int& y, int& width, int& height)
    {
        xcb_get_geometry_reply_t* reply
            = xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, id), nullptr);
        if (!reply) {
            return false;
        }
        x = reply->x;
        y = reply->y;
        width = reply->width;
        height = reply->height;
        free(reply);
        return true;
    }

    // Ends the program (SIGTERM, then SIGKILL after 2 s).
    void stop()
    {
        if (m_child <= 0) {
            return;
        }
        kill(m_child, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_child, nullptr, WNOHANG) == m_child) {
                m_child = -1;
                return;
            }
            usleep(20'000);
        }
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

private:
    // The earliest time of that kind among the windows; -1 while none has one.
    double earliest(double Window::*when) const
    {
        double first = -1;
        for (const Window& w : m_windows) {
            if (w.*when >= 0 && (first < 0 || w.*when < first)) {
                first = w.*when;
            }
        }
        return first;
    }

    Window* find(xcb_window_t id)
    {
        for (Window& w : m_windows) {
            if (w.id == id) {
                return &w;
            }
        }
        return nullptr;
    }

    void handle(xcb_generic_event_t* event, double at)
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (created->parent == m_root && !created->override_redirect) {
                xcb_damage_create(
                    m_conn, xcb_generate_id(m_conn), created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                xcb_flush(m_conn);
                m_windows.push_back({ created->window });
            }
        } else if (type == XCB_MAP_NOTIFY) {
            Window* w = find(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            if (w && w->mappedMs < 0) {
                w->mappedMs = at;
            }
        } else if (type == m_damageEvent) {
            Window* w = find(reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable);
            if (w && w->mappedMs >= 0 && w->paintedMs < 0) {
                w->paintedMs = at;
            }
        }
    }

    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    uint8_t m_damageEvent = 0;
    pid_t m_child = -1;
    SteadyClock::time_point m_began;
    std::vector<Window> m_windows;
};

} // namespace kavro::bench
