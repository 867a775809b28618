// The notes list laying out its loaded entries: the cache's pages are replaced (as a reload does) and
// the list, shown at the main window's column size, handles the change, lays out and paints itself
// synchronously. Two sets of pages of the same size alternate, so every sample shows other entries.
// Only the list's public face is used (the cache it follows, show, repaint), whatever its insides.
//
// Prints notes_list_layout_50 ms and notes_list_layout_1000 ms (medians) with their p99, and the GUI
// thread's processor time for the same samples (_cpu, medians), which the machine's load does not
// inflate.
//
//   ListBench [rounds at 1,000 entries]   (default 40; 50 entries get 5× as many)
#include "BenchFigures.h"
#include "BenchNotes.h"
#include "host/Clock.h"
#include "notes/CurrentNote.h"
#include "notes/NoteDocument.h"
#include "notes/NotesCache.h"
#include "notes/NotesService.h"
#include "notes/widgets/NotesList.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kavro;
using namespace kavro::bench;

namespace {

// `entries` list entries in pages of 50, as the server sends them: a title and a short document.
std::vector<Json> pagesOf(int entries, int variant)
{
    std::vector<Json> pages;
    for (int offset = 0; offset < entries; offset += static_cast<int>(NotesCache::kPageSize)) {
        Json items = Json::array();
        for (int i = offset; i < std::min(entries, offset + static_cast<int>(NotesCache::kPageSize)); ++i) {
            const Node doc = shortNote(QStringLiteral("讲稿 %1-%2").arg(variant).arg(i),
                QStringLiteral("大家好，欢迎来到今天的直播。"));
            items.push_back(Json { { "id", variant * 100'000 + i }, { "content", storedText(doc) } });
        }
        const auto page = NotesCache::decodePage(listReply(std::move(items), entries), offset);
        if (!page) {
            std::fprintf(stderr, "ListBench: a page did not decode\n");
            std::exit(EXIT_FAILURE);
        }
        pages.push_back(*page);
    }
    return pages;
}

void noRequests(const QString&, const Json&, Callback<Json, HttpError>) { }

void measure(int entries, int rounds)
{
    NotesService service(noRequests, Clock::system(), nullptr, nullptr, {});
    CurrentNote current;
    NotesList list(service, current, {});
    list.resize(260, 640);
    list.show();
    QCoreApplication::processEvents();
    const std::vector<Json> sets[2] = { pagesOf(entries, 1), pagesOf(entries, 2) };
    std::vector<double> samples;
    std::vector<double> cpu;
    const int warmUp = 3;
    for (int i = 0; i < warmUp + rounds; ++i) {
        std::vector<Json> pages = sets[i % 2];
        const double cpuStart = threadCpuMs();
        const auto start = SteadyClock::now();
        service.cache().replacePages(std::move(pages));
        // Twice: work the first pass posts (a deferred layout) runs in the second.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        list.repaint();
        const auto end = SteadyClock::now();
        if (i >= warmUp) {
            samples.push_back(msBetween(start, end));
            cpu.push_back(threadCpuMs() - cpuStart);
        }
    }
    std::printf("notes list: %d entries, %d samples\n", entries, rounds);
    const std::string name = "notes_list_layout_" + std::to_string(entries);
    printFigure(name, median(samples), "ms");
    printFigure(name + "_p99", p99(samples), "ms");
    printFigure(name + "_cpu", median(cpu), "ms");
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 40;
    measure(50, rounds * 5);
    measure(1000, rounds);
    return EXIT_SUCCESS;
}
