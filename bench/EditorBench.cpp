// Cost of one keystroke on the editor model as the document grows: a typed character, an Enter and
// an undo in the middle of a document of many paragraphs. Prints medians in microseconds.
#include "EditorBenchSupport.h"
#include "notes/editor/RichTextEditor.h"

#include <QCoreApplication>
#include <cstdio>
#include <vector>

using namespace kavro;

namespace {

using bench::figuresOf;
using bench::timed;

void measure(int characters)
{
    bench::SteppingClock clock;
    RichTextEditor editor(clock);
    editor.loadDocument(bench::longNote(characters));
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
    const auto median = [](const std::vector<double>& v) { return figuresOf(v).median; };
    std::printf("%7d chars, %5zu blocks: type %.2f us, undo type %.2f us, Enter %.2f us, undo Enter %.2f us "
                "(count %lld)\n",
        characters, editor.document().content.size(), median(types), median(undoTypes), median(enters),
        median(undoEnters), static_cast<long long>(editor.characterCount()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    measure(10'000);
    measure(100'000);
    return 0;
}
