// Decoding a list page of 50 notes of 20,000 characters each (the work a page costs before the list
// shows it). Prints notes_decode_page_50x20k ms, the median of 15 decodes. The notes list's layout
// with 50 and 1,000 entries is ListBench's.
//
//   NotesBench                          the figure
//   NotesBench --screenshot FILE [dark] the list with 50 of 60 entries (the third current, the fifth
//                                       unreadable, the eighth with a title too long for its row), at its
//                                       top and scrolled to its end where "下一页" stands, saved as
//                                       FILE with %1 = top / end, to compare builds by eye
#include "BenchFigures.h"
#include "BenchNotes.h"
#include "notes/CurrentNote.h"
#include "notes/NoteDocument.h"
#include "notes/NotesCache.h"
#include "notes/NotesService.h"
#include "notes/widgets/NotesList.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <cstdio>
#include <vector>

using namespace kavro;
using namespace kavro::bench;

namespace {

// A page of `count` notes of `chars` characters each, in 20 paragraphs.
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
    const Node doc = Node::make(NodeType::Doc, paragraphs);
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        items.push_back(Json { { "id", offset + i },
            { "content", storedText(QStringLiteral("笔记 %1").arg(offset + i), doc) } });
    }
    return listReply(std::move(items), total);
}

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
    service.cache().replacePages({ *NotesCache::decodePage(listReply(std::move(items), 60), 0) });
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
        const auto start = SteadyClock::now();
        const auto decoded = NotesCache::decodePage(reply, 0);
        decode.push_back(msBetween(start, SteadyClock::now()));
        if (!decoded) {
            std::fprintf(stderr, "NotesBench: the page did not decode\n");
            return 1;
        }
    }
    printFigure("notes_decode_page_50x20k", median(decode), "ms");
    return 0;
}
