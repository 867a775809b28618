// Decoding a list page of 50 notes of 20,000 characters each, and laying out the notes list with
// 1,000 loaded entries. Prints the median of several runs.
#include "notes/CurrentNote.h"
#include "notes/NoteDocument.h"
#include "notes/NotesCache.h"
#include "notes/NotesService.h"
#include "notes/widgets/NotesList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cstdio>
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
        paragraphs.push_back(Node::make(NodeType::Paragraph, {Node::makeText(text.mid(i * chars / 20, chars / 20))}));
    }
    const QString document = encodeDocumentText(Node::make(NodeType::Doc, paragraphs));
    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        items.push_back(Json{{"id", offset + i}, {"content", encodeStorageText(QStringLiteral("笔记 %1").arg(offset + i), document).toStdString()}});
    }
    return Json{{"code", 0}, {"total_count", total}, {"items", items}};
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
    std::printf("decode page (50 notes x 20,000 chars): median %.2f ms\n", median(decode));

    std::vector<double> layout;
    for (int run = 0; run < 5; ++run) {
        std::vector<Json> pages;
        for (int p = 0; p < 20; ++p) {
            pages.push_back(*NotesCache::decodePage(page(50, 40, p * 50, 1000), p * 50));
        }
        NotesService service([](const QString&, const Json&, Callback<Json, HttpError>) {}, Clock::system(), nullptr,
                             nullptr, {});
        CurrentNote current;
        NotesList list(service, current, {});
        list.resize(200, 640);
        list.show();
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        service.cache().replacePages(pages);
        list.body()->widget()->adjustSize();
        QCoreApplication::processEvents();
        layout.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("list layout with 1,000 entries: median %.2f ms\n", median(layout));
    return 0;
}
