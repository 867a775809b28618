// Resident memory of the release program with both windows open and 1,000 notes loaded, on a real X
// server (run under Xvfb), against a kavro-server of its own:
//   1. starts kavro-server beside the loopback address the program was built to use (KAVRO_API_URL;
//      the benchmark build sets it to a port of the bench range), signs a user in and adds 1,000 notes
//      of about 600 characters;
//   2. stores that session in a throw-away HOME's settings database, as a sign-in would;
//   3. starts the program, waits for its main window's first paint and the first page of the list,
//      then drives it as a person would (xdotool): "下一页" until all 20 pages are loaded, an entry
//      selected, "打开" in the editor's header for the prompter window;
//   4. reads VmRSS from /proc once both windows are painted and the program has settled.
// The program is watched from outside (WindowWatcher); nothing in it is changed for the benchmark.
//
// Why the clicks are placed by probing rather than at widgets found by name: the program has no
// automation interface (it reads no environment variable or option of its own), and its buttons are
// not X windows of their own. The one outside view of its widgets, Qt's accessibility bridge over
// AT-SPI, has to be switched on at start-up and then keeps a D-Bus connection and an accessible object
// for every widget asked about: it would add to the resident memory this program measures. So the
// targets are placed from the main window's geometry on the X server (the notes column beside the
// 48 px sidebar, "下一页" searched upwards from the bottom edge of the scrolled-down list, "打开" from
// the right end of the editor's 34 px header), and every step is checked by its effect: a page counts
// only once the relay saw the program fetch it, the prompter window only once the X server mapped and
// painted a second window. A changed layout makes the benchmark fail loudly, never measure the wrong
// state.
//
// Prints memory_rss_both_windows_1000_notes MiB and memory_rss_main_first_page MiB. The server runs on
// the port after the program's; a relay on the program's port counts the list pages it fetched.
#include "BenchNotes.h"
#include "ScratchFolder.h"
#include "ServerChild.h"
#include "WindowWatcher.h"
#include "account/Session.h"
#include "account/UserInfo.h"
#include "host/SettingsDatabase.h"
#include "notes/NoteDocument.h"

#include <QString>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <mutex>
#include <regex>
#include <thread>

using namespace kavro;
using namespace kavro::bench;

namespace {

constexpr int kNotes = 1000;

std::string noteText(int i)
{
    QString body;
    while (body.size() < 600) {
        body += QStringLiteral("大家好，欢迎来到今天的直播课程，这是第%1篇讲稿。").arg(i);
    }
    return storedText(shortNote(QStringLiteral("讲稿 %1").arg(i), body));
}

double residentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return -1;
}

int xdotool(const std::string& arguments)
{
    return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str());
}

// Stands between the program and the server on the program's API address and counts the list pages
// the program has been sent, so the driving below knows when a page has arrived.
class CountingRelay {
public:
    explicit CountingRelay(int serverPort)
        : m_upstream("127.0.0.1", serverPort)
    {
        m_relay.Post(
            R"(/api/razedo/v1/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
                httplib::Headers headers;
                if (request.has_header("Authorization")) {
                    headers.emplace("Authorization", request.get_header_value("Authorization"));
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                const auto answer
                    = m_upstream.Post(request.path.c_str(), headers, request.body, "application/json");
                if (!answer) {
                    response.status = 502;
                    return;
                }
                response.status = answer->status;
                response.set_content(answer->body, "application/json");
                if (request.matches[1] == "list_content" && answer->status == 200) {
                    ++m_pages;
                }
            });
    }
    ~CountingRelay()
    {
        m_relay.stop();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    bool start(int port)
    {
        if (!m_relay.bind_to_port("127.0.0.1", port)) {
            return false;
        }
        m_thread = std::thread([this] { m_relay.listen_after_bind(); });
        return true;
    }
    int pages() const { return m_pages.load(); }

private:
    httplib::Client m_upstream;
    httplib::Server m_relay;
    std::thread m_thread;
    std::mutex m_mutex;
    std::atomic<int> m_pages { 0 };
};

} // namespace

int main()
{
    const std::regex url("^http://127\\.0\\.0\\.1:(\\d+)$");
    std::smatch match;
    const std::string api = KAVRO_API_URL;
    if (!std::regex_match(api, match, url)) {
        std::fprintf(stderr, "MemoryBench: the program was built for %s, not a loopback port\n", api.c_str());
        return EXIT_FAILURE;
    }
    const int port = std::stoi(match[1]);
    const ScratchFolder scratch("memory");
    const std::string& home = scratch.path();
    if (home.empty()) {
        return EXIT_FAILURE;
    }

    // The server on the next port; the relay on the program's port.
    ServerChild server;
    if (!server.start(KAVRO_SERVER_PATH,
            { "--listen", "127.0.0.1:" + std::to_string(port + 1), "--db", home + "/server.sqlite3" })) {
        std::fprintf(stderr, "MemoryBench: kavro-server did not start on port %d\n", port + 1);
        return EXIT_FAILURE;
    }
    CountingRelay relay(port + 1);
    if (!relay.start(port)) {
        std::fprintf(stderr, "MemoryBench: port %d is taken\n", port);
        return EXIT_FAILURE;
    }
    httplib::Client client("127.0.0.1", port + 1);
    const Json reply = signIn(client, "bench");
    const std::string token = reply.value("token", "");
    if (token.empty()) {
        std::fprintf(stderr, "MemoryBench: sign-in at the server failed\n");
        return EXIT_FAILURE;
    }
    for (int i = 0; i < kNotes; ++i) {
        if (postApi(client, "add_content", Json { { "content", noteText(i) } }, token).value("code", -1)
            != 0) {
            std::fprintf(stderr, "MemoryBench: add_content failed\n");
            return EXIT_FAILURE;
        }
    }
    {
        const std::string data = home + "/.local/share/" + KAVRO_APP_IDENTIFIER;
        std::filesystem::create_directories(data);
        SettingsDatabase settings(QString::fromStdString(data + "/settings.sqlite3"));
        settings.write(nullptr, "token", dumpJson(Session::fromLoginReply(reply).record()));
        settings.write(nullptr, "user", dumpJson(UserInfo::fromLoginReply(reply).record()));
    }

    WindowWatcher watcher;
    if (!watcher.connect() || !watcher.launch(KAVRO_APP_PATH, home)
        || !watcher.waitUntil([&] { return watcher.firstPaintMs() >= 0; }, 30'000)) {
        std::fprintf(stderr, "MemoryBench: the program showed no window\n");
        return EXIT_FAILURE;
    }
    // The main window: sidebar (48 px), notes column (200 px), the editor with its 34 px header.
    const WindowWatcher::Window* mainWindow = nullptr;
    for (const auto& w : watcher.windows()) {
        if (w.paintedMs >= 0) {
            mainWindow = &w;
        }
    }
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    if (!mainWindow || !watcher.geometry(mainWindow->id, x, y, width, height)) {
        std::fprintf(stderr, "MemoryBench: no main window geometry\n");
        return EXIT_FAILURE;
    }
    const xcb_window_t mainId = mainWindow->id;
    const int listX = x + 48 + 100;
    auto idle = [&watcher](int ms) { watcher.waitUntil([] { return false; }, ms); };
    auto waitPages
        = [&](int pages, int ms) { return watcher.waitUntil([&] { return relay.pages() >= pages; }, ms); };
    if (!waitPages(1, 15'000)) {
        std::fprintf(stderr, "MemoryBench: the first page was never fetched\n");
        return EXIT_FAILURE;
    }
    idle(1000);
    const double firstPage = residentMiB(watcher.child());
    xdotool("windowfocus " + std::to_string(mainId));
    // "下一页" ends the list: scroll to the end, then find the button from the bottom edge upwards
    // (a press on an entry instead only selects that note).
    int buttonY = -1;
    const int pages = (kNotes + 49) / 50;
    for (int page = 2; page <= pages; ++page) {
        bool loaded = false;
        // A busy machine may not have scrolled all the way yet: scroll again and search afresh.
        for (int attempt = 0; attempt < 3 && !loaded; ++attempt) {
            xdotool("mousemove " + std::to_string(listX) + " " + std::to_string(y + height / 2)
                + " click --repeat " + std::to_string(40 * page + 40) + " --delay 1 5");
            idle(800);
            for (int probe = buttonY > 0 && attempt == 0 ? buttonY : height - 8;
                 probe > height - 120 && !loaded; probe -= 8) {
                xdotool("mousemove " + std::to_string(listX) + " " + std::to_string(y + probe) + " click 1");
                loaded = waitPages(page, 2000);
                if (loaded) {
                    buttonY = probe;
                } else if (buttonY > 0 && attempt == 0) {
                    break;
                }
            }
        }
        if (!loaded) {
            std::fprintf(stderr, "MemoryBench: page %d could not be loaded through the list\n", page);
            return EXIT_FAILURE;
        }
        idle(200);
    }
    idle(1000);
    // An entry becomes current (the editor opens it), then "打开" in the editor's header opens the
    // prompter window; the button's exact place is found from the right edge inwards.
    xdotool("mousemove " + std::to_string(listX) + " " + std::to_string(y + 120) + " click 1");
    idle(1000);
    const int before = watcher.mappedCount();
    bool opened = false;
    for (int inset = 14; inset < 80 && !opened; inset += 8) {
        xdotool("mousemove " + std::to_string(x + width - inset) + " " + std::to_string(y + 17) + " click 1");
        opened = watcher.waitUntil([&] { return watcher.mappedCount() > before; }, 1500);
    }
    if (!opened
        || !watcher.waitUntil(
            [&] {
                for (const auto& w : watcher.windows()) {
                    if (w.id != mainId && w.paintedMs >= 0) {
                        return true;
                    }
                }
                return false;
            },
            10'000)) {
        std::fprintf(stderr, "MemoryBench: the prompter window did not open\n");
        return EXIT_FAILURE;
    }
    idle(3000);
    const double both = residentMiB(watcher.child());
    std::printf("pages fetched: %d, windows mapped: %d\n", relay.pages(), watcher.mappedCount());
    printFigure("memory_rss_main_first_page", firstPage, "MiB");
    printFigure("memory_rss_both_windows_1000_notes", both, "MiB");
    return EXIT_SUCCESS;
}
