// Decoding a list page of 50 notes of 20,000 characters each, and laying out the notes list with 50
// and with 1,000 loaded entries (the pages arrive, the list takes them and paints). Prints one line
// per figure, `NAME value unit`, medians of several runs; the `_cpu` lines count this thread's
// processor time only, which a busy machine does not inflate.
#include "notes/CurrentNote.h"
#include "notes/NoteDocument.h"
#include "notes/NotesCache.h"
#include "notes/NotesService.h"
#include "notes/widgets/NotesList.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace kavro;

namespace {
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Json page(int count, int chars, qint64 offset, int total)
{
    QString text;
    while (text.size() < chars) {
        text += QStringLiteral("大家好，欢迎来到今天的直播课程。Hello world. ");
    }
    text.truncate(chars);
    std::vector<Node> paragraphs;
    for (int i = 0; i < 20; ++i) {
        paragraphs.push_back(
            Node::make(NodeType::Paragraph, { Node::makeText(text.mid(i * chars / 20, chars / 20)) }));
    }
    const QString document = encodeDocumentText(Node::make(NodeType::Doc, paragraphs));
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        items.push_back(Json { { "id", offset + i },
            { "content",
                encodeStorageText(QStringLiteral("笔记 %1").arg(offset + i), document).toStdString() } });
    }
    return Json { { "code", 0 }, { "total_count", total }, { "items", items } };
}

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Timing {
    double wallMs = 0;
    double cpuMs = 0; // this thread's processor time: what the list costs, whatever the machine's load
};

// The pages arrive in the cache of a shown list; measured until the list has laid them out and
// painted itself.
Timing layoutOnce(int entries)
{
    std::vector<Json> pages;
    for (int p = 0; p * 50 < entries; ++p) {
        pages.push_back(*NotesCache::decodePage(page(50, 40, p * 50, entries), p * 50));
    }
    NotesService service(
        [](const QString&, const Json&, Callback<Json, HttpError>) {}, Clock::system(), nullptr, nullptr, {});
    CurrentNote current;
    NotesList list(service, current, {});
    list.resize(200, 640);
    list.show();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    const double cpuStart = threadCpuMs();
    timer.start();
    service.cache().replacePages(pages);
    QCoreApplication::processEvents();
    list.grab();
    return { timer.nsecsElapsed() / 1e6, threadCpuMs() - cpuStart };
}
// `--screenshot FILE [dark]`: the list with 60 entries (the third current, the fifth unreadable),
// scrolled to its end where "下一页" stands, saved as a picture to compare builds by eye.
int screenshot(const QString& file, bool dark)
{
    Json items = Json::array();
    for (int i = 0; i < 50; ++i) {
        const QString title = i == 7 ? QStringLiteral("一个很长很长的标题，长到一行放不下，需要省略号")
                                     : QStringLiteral("笔记 %1").arg(i);
        items.push_back(Json { { "id", i },
            { "content",
                encodeStorageText(title, i == 4 ? QStringLiteral("{bad") : kEmptyDocumentText)
                    .toStdString() } });
    }
    NotesService service(
        [](const QString&, const Json&, Callback<Json, HttpError>) {}, Clock::system(), nullptr, nullptr, {});
    CurrentNote current;
    NotesList list(service, current, {});
    list.setColorScheme(dark ? ColorScheme::Dark : ColorScheme::Light);
    list.resize(200, 640);
    list.show();
    service.cache().replacePages(
        { *NotesCache::decodePage(Json { { "code", 0 }, { "total_count", 60 }, { "items", items } }, 0) });
    current.select(Json(2), QStringLiteral("笔记 2"), Json(""));
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    list.grab().save(file.arg(QStringLiteral("top")));
    auto* bar = list.findChild<QAbstractScrollArea*>()->verticalScrollBar();
    bar->setValue(bar->maximum());
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
    list.grab().save(file.arg(QStringLiteral("end")));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc >= 3 && QString::fromLocal8Bit(argv[1]) == QLatin1String("--screenshot")) {
        return screenshot(QString::fromLocal8Bit(argv[2]), argc >= 4);
    }
    const Json reply = page(50, 20000, 0, 50);
    std::vector<double> decode;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer timer;
        timer.start();
        const auto decoded = NotesCache::decodePage(reply, 0);
        decode.push_back(timer.nsecsElapsed() / 1e6);
        if (!decoded) {
            return 1;
        }
    }
    std::printf("notes_decode_page_50x20k %.2f ms\n", median(decode));

    for (const int entries : { 50, 1000 }) {
        std::vector<double> wall;
        std::vector<double> cpu;
        layoutOnce(entries); // warm-up: fonts, style, glyph caches
        for (int run = 0; run < 15; ++run) {
            const Timing t = layoutOnce(entries);
            wall.push_back(t.wallMs);
            cpu.push_back(t.cpuMs);
        }
        std::printf("notes_list_layout_%d %.2f ms\n", entries, median(wall));
        std::printf("notes_list_layout_%d_cpu %.2f ms\n", entries, median(cpu));
    }
    return 0;
}
