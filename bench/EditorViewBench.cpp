// One typed character and one Enter in the note editor's text area, including the view's update and a
// synchronous repaint (offscreen), in the middle of notes of 1,000, 10,000 and 100,000 characters; the
// same keys for a plain QTextEdit holding the same text, in the same rounds. On a shared machine the
// absolute times swing with the load; the ratio to the plain field does much less.
//
// Prints, for size 1k / 10k / 100k and key type / enter:
//   editor_view_<key>_p50_<size> ms              the editor's median
//   editor_view_<key>_vs_qtextedit_<size> ratio  that median over the plain QTextEdit's
//   editor_view_<key>_blocks_<size> blocks       the most QTextBlocks the view rebuilt for one key
// and, as free-form lines, the 99th percentiles, the plain field's own figures and the cost of turning
// the tree into JSON text on every change.
//
//   EditorViewBench [rounds]   (default 500 a key and size, after 20 warm-up rounds)
#include "EditorBenchSupport.h"
#include "host/Json.h"
#include "notes/editor/RichTextEditor.h"
#include "notes/widgets/EditorTextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <cstdio>
#include <string>
#include <vector>

using namespace kavro;

namespace {

using namespace kavro::bench;

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures figuresOf(const std::vector<double>& samples)
{
    return { bench::median(samples), bench::p99(samples) };
}

// How many QTextBlocks the view rebuilt for the last change; -1 where the view does not say (builds
// from before it counted them: scripts/bench.sh --baseline runs this program on older sources too).
template <typename ViewDocument> int renderedBlocks(ViewDocument& document)
{
    if constexpr (requires { document.lastRenderedBlocks(); }) {
        return document.lastRenderedBlocks();
    } else {
        return -1;
    }
}

void sendKey(QWidget* target, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

void measure(int characters, const std::string& size, int rounds)
{
    QStringList lines;
    SteppingClock clock;
    RichTextEditor editor(clock);
    editor.loadDocument(longNote(characters, &lines));
    const int middle = static_cast<int>(editor.document().content.size()) / 2;
    const int pos = editor.model().contentStart({ middle }) + 50;

    EditorTextView view(editor);
    view.resize(900, 700);
    view.setTailHeight(350);
    view.show();
    editor.setSelection(Selection::cursor(pos));
    QApplication::processEvents();

    QTextEdit plain;
    plain.resize(900, 700);
    plain.setPlainText(lines.join(QLatin1Char('\n')));
    plain.show();
    QTextCursor cursor(plain.document()->findBlockByNumber(middle));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 50);
    plain.setTextCursor(cursor);
    plain.ensureCursorVisible();
    QApplication::processEvents();

    // One key into each, timed with the view's update and a synchronous repaint; undone untimed.
    const auto run = [&](int key, const QString& text, std::vector<double>& ours, std::vector<double>& theirs,
                         int& blocksRebuilt) {
        for (int i = 0; i < rounds + 20; ++i) {
            const double a = timed([&] {
                sendKey(&view, key, text);
                view.viewport()->repaint();
            });
            blocksRebuilt = std::max(blocksRebuilt, renderedBlocks(view.viewDocument()));
            editor.undo();
            editor.setSelection(Selection::cursor(pos));
            QApplication::processEvents();
            const double b = timed([&] {
                sendKey(&plain, key, text);
                plain.viewport()->repaint();
            });
            plain.document()->undo();
            plain.setTextCursor(cursor);
            QApplication::processEvents();
            if (i >= 20) { // warm-up rounds are not counted
                ours.push_back(a);
                theirs.push_back(b);
            }
        }
    };
    std::vector<double> ours;
    std::vector<double> theirs;
    int typedBlocks = -1;
    run(Qt::Key_B, QStringLiteral("b"), ours, theirs, typedBlocks);
    std::vector<double> oursEnter;
    std::vector<double> theirsEnter;
    int enterBlocks = -1;
    run(Qt::Key_Return, QStringLiteral("\r"), oursEnter, theirsEnter, enterBlocks);
    // Beyond the view, every change makes the tree the CurrentNote's content and the autosave writes
    // it as JSON: that cost grows with the note.
    std::vector<double> encodes;
    for (int i = 0; i < std::min(rounds, 100); ++i) {
        encodes.push_back(timed([&] {
            const std::string text = dumpJson(encodeTree(editor.document()));
            if (text.empty()) {
                std::abort();
            }
        }));
    }
    const Figures e = figuresOf(ours);
    const Figures q = figuresOf(theirs);
    const Figures j = figuresOf(encodes);
    const int blocks = view.document()->blockCount();
    std::printf("%7d chars, %5d blocks: type  editor median %8.1f us p99 %8.1f us | QTextEdit median %8.1f us"
                " p99 %8.1f us | ratio (median) %.2f | QTextBlocks re-rendered %d of %d\n",
        characters, blocks, e.median, e.p99, q.median, q.p99, e.median / q.median, typedBlocks, blocks);
    const Figures en = figuresOf(oursEnter);
    const Figures qn = figuresOf(theirsEnter);
    std::printf("%7d chars, %5d blocks: Enter editor median %8.1f us p99 %8.1f us | QTextEdit median %8.1f us"
                " p99 %8.1f us | ratio (median) %.2f | QTextBlocks re-rendered %d of %d\n",
        characters, blocks, en.median, en.p99, qn.median, qn.p99, en.median / qn.median, enterBlocks, blocks);
    std::printf("%7d chars: tree to JSON text (every change, for the CurrentNote) median %8.1f us\n",
        characters, j.median);
    // The view's times in milliseconds, as the other figures of a keystroke.
    printFigure("editor_view_type_p50_" + size, e.median / 1000, "ms");
    printFigure("editor_view_type_vs_qtextedit_" + size, e.median / q.median, "ratio");
    if (typedBlocks >= 0) {
        printCount("editor_view_type_blocks_" + size, typedBlocks, "blocks");
    }
    printFigure("editor_view_enter_p50_" + size, en.median / 1000, "ms");
    printFigure("editor_view_enter_vs_qtextedit_" + size, en.median / qn.median, "ratio");
    if (enterBlocks >= 0) {
        printCount("editor_view_enter_blocks_" + size, enterBlocks, "blocks");
    }
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(50, atoi(argv[1])) : 500;
    measure(1'000, "1k", rounds);
    measure(10'000, "10k", rounds);
    measure(100'000, "100k", rounds);
    return 0;
}
