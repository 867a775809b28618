// The prompter's hot paths, printed as `NAME value unit` lines (medians and 99th percentiles):
//   prompter_codec_100k          encodeTree + dump, then parse + decodeTree of a 100,000-character note
//   prompter_full_render_100k    NoteRenderer into a QTextDocument, then its layout at 800 px width
//   prompter_block_update_*      a new "note" value with one typed character in a middle block: hash the
//                                value's blocks, read and re-render the changed one, keep the reading
//                                position (PrompterDocument::showValue, as the view does), at 1k/10k/100k
//   prompter_enter_update_100k   the same for Enter splitting a middle block
//   prompter_notice_apply_100k   the whole receiving side in the view: the other window's store notice
//                                delivered and applied (store's parse + the update above)
//   prompter_tick                one playback tick without painting (engine + 1 px scroll + progress)
//   prompter_tick_paint_*        one tick and the paint it causes (translucent top level, as the window):
//                                pixel scrolling, the same with a forced whole repaint (what every tick
//                                cost before pixels were moved), and mirrored; plus pixels painted per tick
//                                and text rows drawn from the document per tick (the rest is copied from
//                                the view's ring of rendered rows)
// Run: build/release/bench/PrompterBench   (offscreen unless QT_QPA_PLATFORM says otherwise, e.g. xcb)
#include "BenchNotes.h"
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"
#include "notes/NoteDocument.h"
#include "notes/NoteRenderer.h"
#include "notes/NoteSettings.h"
#include "prompter/PlaybackEngine.h"
#include "prompter/PrompterDocument.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/PrompterScrollArea.h"
#include "prompter/widgets/PrompterView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace kavro;

namespace {

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures measure(int runs, const std::function<void()>& work)
{
    std::vector<double> samples;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        samples.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
    };
    return { at(0.5), at(0.99) };
}

void print(const char* name, double value, const char* unit)
{
    std::printf("%s %.4g %s\n", name, value, unit);
    std::fflush(stdout);
}

void printBoth(const std::string& name, const Figures& figures)
{
    print((name + "_p50").c_str(), figures.median, "ms");
    print((name + "_p99").c_str(), figures.p99, "ms");
}

// The index of a paragraph near the middle of the doc.
std::size_t middleParagraph(const Node& doc)
{
    for (std::size_t i = doc.content.size() / 2; i < doc.content.size(); ++i) {
        if (doc.content[i].type == NodeType::Paragraph) {
            return i;
        }
    }
    return 1;
}

// Applies `runs` successive keystrokes' trees to a shown note the way the view does: the "note" value
// as the store hands it over (a Json tree), decoded, then shown block by block.
Figures blockUpdates(int characters, int runs, bool enter)
{
    Node doc = bench::scriptTree(characters);
    QTextDocument target;
    target.setDocumentMargin(8);
    target.setTextWidth(800);
    PrompterDocument display(target);
    display.showValue(encodeTree(doc), emptyDisplayDocument());
    target.size();
    const std::size_t at = middleParagraph(doc);
    std::vector<Json> values;
    for (int r = 0; r < runs; ++r) {
        Node& block = doc.content[at];
        if (enter) {
            // Enter in the middle block, then the next run joins it back (Backspace): split and join.
            if (r % 2 == 0) {
                Node second = Node::make(NodeType::Paragraph, { Node::makeText(QStringLiteral("后半")) });
                doc.content.insert(doc.content.begin() + static_cast<std::ptrdiff_t>(at) + 1, second);
            } else {
                doc.content.erase(doc.content.begin() + static_cast<std::ptrdiff_t>(at) + 1);
            }
        } else {
            block.content.front().text += QChar(u'字');
        }
        values.push_back(encodeTree(doc));
    }
    std::size_t next = 0;
    qreal sink = 0;
    const Figures figures = measure(runs, [&] {
        const auto update = display.showValue(values[next++], emptyDisplayDocument(), 4000);
        sink += update.keptY + target.size().height();
    });
    return sink >= 0 ? figures : Figures {};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    const Node tree = bench::scriptTree(100'000);
    std::fprintf(stderr, "tree: %lld characters, %zu top-level blocks\n",
        static_cast<long long>(characterCount(tree)), tree.content.size());

    std::size_t sink = 0;
    const Figures codec = measure(21, [&] {
        const std::string text = dumpJson(encodeTree(tree));
        const auto decoded = decodeTree(*parseJson(text));
        sink += text.size() + (decoded ? decoded->content.size() : 0);
    });
    print("prompter_codec_100k", codec.median, "ms");

    NoteRenderer renderer;
    QTextDocument document;
    document.setDocumentMargin(8);
    const Figures render = measure(11, [&] {
        renderer.render(tree, document);
        document.setTextWidth(800);
        sink += static_cast<std::size_t>(document.size().height());
    });
    print("prompter_full_render_100k", render.median, "ms");

    printBoth("prompter_block_update_1k", blockUpdates(1'000, 400, false));
    printBoth("prompter_block_update_10k", blockUpdates(10'000, 400, false));
    printBoth("prompter_block_update_100k", blockUpdates(100'000, 200, false));
    printBoth("prompter_enter_update_100k", blockUpdates(100'000, 200, true));

    QTemporaryDir dir;
    SettingsDatabase database(dir.filePath(QStringLiteral("bench.sqlite3")));
    SettingsStore store(database);
    SettingsStore otherWindow(database);
    store.set(settings::note, encodeTree(tree));
    PrompterView view(store, Clock::system());
    view.setAttribute(Qt::WA_TranslucentBackground); // as the prompter window
    view.resize(800, 600);
    view.show();
    QCoreApplication::processEvents();

    // The receiving side of a keystroke: the other window's write arrives and is applied.
    {
        Node doc = tree;
        const std::size_t at = middleParagraph(doc);
        const QTextDocument& shown = view.document();
        const Figures apply = measure(60, [&] {
            doc.content[at].content.front().text += QChar(u'字');
            const Json value = encodeTree(doc);
            QElapsedTimer writer;
            writer.start();
            otherWindow.set(settings::note, value); // the writer's share is not the prompter's
            const qint64 writerNs = writer.nsecsElapsed();
            QCoreApplication::processEvents();
            sink += static_cast<std::size_t>(shown.blockCount() + writerNs % 2);
        });
        // The writer's share is inside the sample; measure it alone to subtract it.
        const Figures writeOnly = measure(60, [&] {
            doc.content[at].content.front().text += QChar(u'字');
            otherWindow.set(settings::note, encodeTree(doc));
        });
        QCoreApplication::processEvents();
        print("prompter_notice_apply_100k_p50", std::max(0.0, apply.median - writeOnly.median), "ms");
        print("prompter_notice_apply_100k_p99", std::max(0.0, apply.p99 - writeOnly.median), "ms");
    }

    view.engine().setPlaying(true);
    QScrollBar* bar = view.scrollBar();
    const Figures tick = measure(2001, [&] {
        if (bar->value() >= bar->maximum()) {
            bar->setValue(0);
        }
        view.engine().tick();
    });
    print("prompter_tick", tick.median, "ms");

    PrompterScrollArea* area = view.scrollArea();
    const auto paintedTicks = [&](const char* name, bool forceWhole) {
        QCoreApplication::processEvents();
        area->resetPaintedPixels();
        const qint64 rowsBefore = area->renderedRows();
        const int runs = 301;
        const Figures figures = measure(runs, [&] {
            view.engine().tick();
            if (forceWhole) {
                area->viewport()->update();
            }
            QCoreApplication::processEvents();
        });
        printBoth(name, figures);
        // Text rows drawn from the document per tick; the rest of each paint is copied from the ring.
        print((std::string(name) + "_rendered_rows").c_str(),
            static_cast<double>(area->renderedRows() - rowsBefore) / runs, "rows");
        return area->paintedPixels() / runs;
    };
    // While playing with the pointer outside the window the control bar is away (the usual case).
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&view, &leave);
    QElapsedTimer slide;
    slide.start();
    while (slide.elapsed() < 400) {
        QCoreApplication::processEvents();
    }
    const qint64 pixels = paintedTicks("prompter_tick_paint", false);
    print("prompter_tick_painted_pixels", static_cast<double>(pixels), "px");
    paintedTicks("prompter_tick_paint_whole", true);
    otherWindow.set(settings::mirrorHorizontal, true);
    otherWindow.set(settings::mirrorVertical, true);
    QCoreApplication::processEvents();
    const qint64 mirroredPixels = paintedTicks("prompter_tick_paint_mirrored", false);
    print("prompter_tick_painted_pixels_mirrored", static_cast<double>(mirroredPixels), "px");
    // The pointer inside: the control bar stays over the text and what lies under it is painted again.
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(&view, &enter);
    QCoreApplication::processEvents();
    const qint64 barPixels = paintedTicks("prompter_tick_paint_bar_shown", false);
    print("prompter_tick_painted_pixels_bar_shown", static_cast<double>(barPixels), "px");
    view.engine().setPlaying(false);
    std::fprintf(stderr, "(%zu)\n", sink % 10);
    return 0;
}
