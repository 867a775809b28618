// Cost of one keystroke on the editor model as the document grows: a typed character, an Enter and
// the undo of each, in the middle of a note of 10,000 and of 100,000 characters (2,000 rounds each).
// Prints medians in microseconds:
//   editor_model_type_p50_<size> us, editor_model_undo_type_p50_<size> us,
//   editor_model_enter_p50_<size> us, editor_model_undo_enter_p50_<size> us   (size 10k, 100k)
// The 10k figures are there to show growth: a keystroke should cost about the same at 100k.
#include "EditorBenchSupport.h"
#include "notes/editor/RichTextEditor.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <vector>

using namespace kavro;
using namespace kavro::bench;

namespace {

void measure(int characters, const std::string& size)
{
    SteppingClock clock;
    RichTextEditor editor(clock);
    editor.loadDocument(longNote(characters));
    // Cursor in the middle of the middle paragraph.
    const Node& doc = editor.document();
    const int middle = static_cast<int>(doc.content.size()) / 2;
    const int pos = editor.model().contentStart({ middle }) + 50;
    const int rounds = 2000;

    std::vector<double> types;
    std::vector<double> undoTypes;
    std::vector<double> enters;
    std::vector<double> undoEnters;
    for (int i = 0; i < rounds; ++i) {
        editor.setSelection(Selection::cursor(pos));
        types.push_back(timed([&] { editor.insertText(QStringLiteral("b")); }));
        undoTypes.push_back(timed([&] { editor.handleKey(Qt::Key_Z, Qt::ControlModifier); }));
        editor.setSelection(Selection::cursor(pos));
        enters.push_back(timed([&] { editor.handleKey(Qt::Key_Return, Qt::NoModifier); }));
        undoEnters.push_back(timed([&] { editor.handleKey(Qt::Key_Z, Qt::ControlModifier); }));
    }
    std::printf("%d characters (count %lld), %zu blocks, %d rounds\n", characters,
        static_cast<long long>(editor.characterCount()), editor.document().content.size(), rounds);
    printFigure("editor_model_type_p50_" + size, median(types), "us");
    printFigure("editor_model_undo_type_p50_" + size, median(undoTypes), "us");
    printFigure("editor_model_enter_p50_" + size, median(enters), "us");
    printFigure("editor_model_undo_enter_p50_" + size, median(undoEnters), "us");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    measure(10'000, "10k");
    measure(100'000, "100k");
    return 0;
}
