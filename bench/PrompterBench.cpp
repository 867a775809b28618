// Medians of the prompter's hot paths on a note of 100,000 characters:
//   encode + decode   encodeTree + dump, then parse + decodeTree (what each keystroke's "note" costs)
//   render            NoteRenderer into a QTextDocument, then its layout at 800 px width
//   tick              one playback tick: the engine step and the view's 1 px scroll (bar + progress)
// Run: build-…-rel/bench/PrompterBench   (offscreen by default)
#include "host/SettingsStore.h"
#include "notes/NoteDocument.h"
#include "notes/NoteRenderer.h"
#include "notes/NoteSettings.h"
#include "prompter/PlaybackEngine.h"
#include "prompter/widgets/PrompterView.h"
#include "host/SettingsDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kavro;

namespace {

// Chinese prose in headings, paragraphs with marks, lists and a code block, until `characters`.
Node makeTree(int characters)
{
    const QString sentence = QString::fromUtf8("提词器在录屏或直播时只给自己看，成片里不会出现。");
    Node doc = Node::make(NodeType::Doc);
    doc.content.push_back(Node::heading(1, {Node::makeText(QStringLiteral("Kavro提词器"))}));
    int count = 0;
    int i = 0;
    while (count < characters) {
        Node block;
        switch (i % 6) {
        case 0: block = Node::heading(2, {Node::makeText(sentence.left(10))}); break;
        case 1:
        case 2:
            block = Node::make(NodeType::Paragraph, {Node::makeText(sentence + sentence), Node::makeText(sentence, MarkBold),
                                                     Node::make(NodeType::HardBreak), Node::makeText(sentence, MarkHighlight)});
            break;
        case 3: {
            Node item = Node::make(NodeType::ListItem, {Node::make(NodeType::Paragraph, {Node::makeText(sentence)})});
            block = Node::make(NodeType::OrderedList, {item, item, item});
            block.start = i;
            break;
        }
        case 4:
            block = Node::make(NodeType::Blockquote, {Node::make(NodeType::Paragraph, {Node::makeText(sentence, MarkItalic)})});
            break;
        default: block = Node::make(NodeType::CodeBlock, {Node::makeText(QStringLiteral("int x = 1;\n  return x;"))}); break;
        }
        count += static_cast<int>(characterCount(block));
        doc.content.push_back(std::move(block));
        ++i;
    }
    return doc;
}

double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> samples;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    const Node tree = makeTree(100'000);
    std::printf("tree: %lld characters, %zu top-level blocks\n", static_cast<long long>(characterCount(tree)),
                tree.content.size());

    std::size_t sink = 0;
    const double codec = medianMs(21, [&] {
        const std::string text = dumpJson(encodeTree(tree));
        const auto decoded = decodeTree(*parseJson(text));
        sink += text.size() + (decoded ? decoded->content.size() : 0);
    });
    std::printf("encode + decode: median %.2f ms (%zu)\n", codec, sink % 10);

    NoteRenderer renderer;
    QTextDocument document;
    document.setDocumentMargin(8);
    const double render = medianMs(11, [&] {
        renderer.render(tree, document);
        document.setTextWidth(800);
        sink += static_cast<std::size_t>(document.size().height());
    });
    std::printf("render + layout: median %.2f ms (%d blocks)\n", render, document.blockCount());

    const int middle = static_cast<int>(renderer.blocks().size() / 2);
    const Node& changed = tree.content[static_cast<std::size_t>(renderer.blocks()[middle].path.front())];
    const double rerender = medianMs(101, [&] { renderer.rerenderBlock(document, middle, changed.type == NodeType::Paragraph ? changed : Node::make(NodeType::Paragraph)); });
    std::printf("single block re-render: median %.3f ms\n", rerender);

    QTemporaryDir dir;
    SettingsDatabase database(dir.filePath(QStringLiteral("bench.sqlite3")));
    SettingsStore store(database);
    store.set(settings::note, encodeTree(tree));
    PrompterView view(store, Clock::system());
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();
    view.engine().setPlaying(true);
    QScrollBar* bar = view.scrollBar();
    const double tick = medianMs(2001, [&] {
        if (bar->value() >= bar->maximum()) {
            bar->setValue(0);
        }
        view.engine().tick();
    });
    const double tickWithPaint = medianMs(201, [&] {
        view.engine().tick();
        QCoreApplication::processEvents();
    });
    view.engine().setPlaying(false);
    std::printf("playback tick (engine + 1 px scroll + progress): median %.4f ms\n", tick);
    std::printf("playback tick incl. repaint (offscreen): median %.4f ms\n", tickWithPaint);
    return 0;
}
