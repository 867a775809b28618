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
#include "ScratchFolder.h"
#include "WindowWatcher.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kavro::bench;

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
    WindowWatcher watcher;
    if (!watcher.connect()) {
        return EXIT_FAILURE;
    }
    const ScratchFolder scratch("startup");
    const std::string& home = scratch.path();
    if (home.empty()) {
        return EXIT_FAILURE;
    }

    std::vector<double> painted;
    std::vector<double> mapped;
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i) {
        ok = watcher.launch(app, home)
            && watcher.waitUntil([&watcher] { return watcher.firstPaintMs() >= 0; }, 30'000);
        watcher.stop();
        if (!ok) {
            std::fprintf(stderr, "StartupBench: start %d showed no painted window within 30 s\n", i);
        } else if (i > 0) {
            painted.push_back(watcher.firstPaintMs());
            mapped.push_back(watcher.firstMappedMs());
        }
        usleep(200'000);
    }
    if (!ok) {
        return EXIT_FAILURE;
    }
    std::printf("startup: %zu starts counted after one warm-up start\n", painted.size());
    printFigure("startup_first_paint_p50", median(painted), "ms");
    printFigure("startup_first_paint_p99", p99(painted), "ms");
    printFigure("startup_window_mapped_p50", median(mapped), "ms");
    return EXIT_SUCCESS;
}
