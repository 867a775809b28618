// ServerLoad: several threads, each with its own httplib::Client and its own user, update their notes
// on kavro-server a few thousand times in total; afterwards every note must show its last update.
// Prints requests per second and the p50/p99 latency of the updates, and (when every update landed)
// the figures server_update_content_rps_<N>clients, _p50_<N>clients and _p99_<N>clients.
//
//   ServerLoad [--threads N] [--updates-per-thread N] [--notes-per-thread N] [--server PATH]
#include "BenchFigures.h"
#include "ScratchFolder.h"
#include "ServerChild.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <httplib.h>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
using kavro::bench::postApi;
using kavro::bench::ScratchFolder;
using kavro::bench::ServerChild;
using kavro::bench::signIn;

int main(int argc, char** argv)
{
    int threads = 4;
    int updatesPerThread = 750;
    int notesPerThread = 10;
    std::string serverPath = KAVRO_SERVER_PATH;
    // Flags are read in pairs, so a trailing flag with no value is ignored, and an unknown flag is
    // skipped together with its value. atoi gives 0 for text that is not a number, which the max
    // lifts to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--threads") {
            threads = std::max(1, std::atoi(argv[i + 1]));
        } else if (arg == "--updates-per-thread") {
            updatesPerThread = std::max(1, std::atoi(argv[i + 1]));
        } else if (arg == "--notes-per-thread") {
            notesPerThread = std::max(1, std::atoi(argv[i + 1]));
        } else if (arg == "--server") {
            serverPath = argv[i + 1];
        }
    }

    const ScratchFolder folder("server-load");
    ServerChild server; // goes before its folder
    // The server is given port 0, and start reads the real port back from the server's console.
    // Its database file sits inside the scratch folder, so it goes when the folder does.
    if (folder.path().empty()
        || !server.start(serverPath, { "--port", "0", "--db", folder.path() + "/server.sqlite3" })) {
        std::cerr << "ServerLoad: could not start " << serverPath << "\n";
        return 1;
    }

    // Each pool thread touches only its own Worker, so none of this needs locking. ids and
    // lastContent run in parallel, one entry per note.
    struct Worker {
        std::string token;
        std::vector<std::int64_t> ids;
        std::vector<std::string> lastContent;
        std::vector<double> latenciesMs;
        int failures = 0;
    };
    std::vector<Worker> workers(threads);
    {
        httplib::Client setup("127.0.0.1", server.port());
        for (int t = 0; t < threads; ++t) {
            Worker& w = workers[t];
            // A failed sign-in leaves an empty token, and a failed add stores id -1.
            w.token = signIn(setup, "load" + std::to_string(t)).value("token", "");
            for (int n = 0; n < notesPerThread; ++n) {
                const Json added = postApi(setup, "add_content", Json { { "content", "initial" } }, w.token);
                w.ids.push_back(added.value("id", std::int64_t(-1)));
                w.lastContent.push_back("initial");
            }
            // Reserving here keeps vector growth out of the timed loop.
            w.latenciesMs.reserve(updatesPerThread);
        }
    }

    std::atomic<bool> go { false };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // Each thread builds its own client before the start signal, so connection setup falls
        // outside the measured time and all threads begin together.
        pool.emplace_back([&, t]() {
            Worker& w = workers[t];
            httplib::Client client("127.0.0.1", server.port());
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (int i = 0; i < updatesPerThread; ++i) {
                // Notes are updated round-robin. With 750 updates and 10 notes, each note gets 75,
                // and note n's last update is i = 740 + n.
                const std::size_t note = static_cast<std::size_t>(i) % w.ids.size();
                // The note content is JSON text whose inner "content" field is itself escaped
                // JSON. For t=0 and i=3 this gives {"title":"稿件
                // 0","content":"{\"type\":\"doc\",\"v\":3}"}.
                const std::string content = R"({"title":"稿件 )" + std::to_string(t)
                    + R"(","content":"{\"type\":\"doc\",\"v\":)" + std::to_string(i) + "}\"}";
                const auto start = Clock::now();
                const Json reply = postApi(client, "update_content",
                    Json { { "id", w.ids[note] }, { "content", content } }, w.token);
                // The latency is recorded whether or not the update succeeded.
                w.latenciesMs.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                // A reply with no "code", or with no answer at all, counts as a failure.
                // lastContent only moves forward on code 0, so the check later expects the last
                // accepted update.
                if (reply.value("code", -1) == 0) {
                    w.lastContent[note] = content;
                } else {
                    ++w.failures;
                }
            }
        });
    }
    // The clock starts after every thread exists but before any is released, so the time covers
    // all updates until the last thread finishes.
    const auto began = Clock::now();
    go = true;
    for (auto& thread : pool) {
        thread.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

    // Every note shows its last successful update.
    int mismatches = 0;
    int failures = 0;
    std::vector<double> all;
    httplib::Client check("127.0.0.1", server.port());
    for (Worker& w : workers) {
        failures += w.failures;
        all.insert(all.end(), w.latenciesMs.begin(), w.latenciesMs.end());
        const Json page = postApi(check, "list_content", Json { { "limit", 100 }, { "offset", 0 } }, w.token);
        for (std::size_t n = 0; n < w.ids.size(); ++n) {
            bool found = false;
            // found takes the result of the last item with this id. A note absent from the page
            // stays not found and counts as a mismatch.
            for (const Json& item : page.value("items", Json::array())) {
                if (item.value("id", std::int64_t(-2)) == w.ids[n]) {
                    found = item.value("content", "") == w.lastContent[n];
                }
            }
            mismatches += found ? 0 : 1;
        }
    }
    std::sort(all.begin(), all.end());
    // total counts every attempted request, failed ones included, so throughput is attempts per
    // second.
    const int total = threads * updatesPerThread;
    std::printf("ServerLoad: %d threads x %d updates = %d update_content requests in %.2f s\n", threads,
        updatesPerThread, total, seconds);
    std::printf("  throughput  %.0f requests/s\n", total / seconds);
    std::printf("  latency     p50 %.2f ms   p99 %.2f ms   max %.2f ms\n", kavro::bench::median(all),
        kavro::bench::p99(all), all.empty() ? 0.0 : all.back());
    std::printf("  failures    %d   notes not showing their last update: %d\n", failures, mismatches);
    // The figures are printed only for a fully clean run, matching the zero exit status below.
    if (failures == 0 && mismatches == 0) {
        const std::string suffix = "_" + std::to_string(threads) + "clients";
        kavro::bench::printFigure("server_update_content_rps" + suffix, total / seconds, "req/s");
        kavro::bench::printFigure("server_update_content_p50" + suffix, kavro::bench::median(all), "ms");
        kavro::bench::printFigure("server_update_content_p99" + suffix, kavro::bench::p99(all), "ms");
    }
    return failures == 0 && mismatches == 0 ? 0 : 1;
}
