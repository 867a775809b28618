// Cost of one keystroke on the editor model as the document grows: a typed character, an Enter and
// an undo in the middle of a document of many paragraphs. Prints medians in microseconds.
#include "notes/editor/RichTextEditor.h"

#include "host/Clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace kavro;

namespace {

// Time moves one second per call, so that every change is its own undo step.
class SteppingClock final : public Clock {
public:
    qint64 epochMs() const override { return m_now; }
    qint64 monotonicMs() const override { return m_now += 1000; }
    std::unique_ptr<Timer> createTimer() override { return nullptr; }

private:
    mutable qint64 m_now = 0;
};

Node documentOf(int characters)
{
    Node doc = emptyEditorDocument();
    doc.content[0].content.push_back(Node::makeText(QStringLiteral("Title")));
    const QString line = QString(99, QLatin1Char('a')) + QLatin1Char(' ');
    int total = 5;
    bool first = true;
    while (total < characters) {
        Node p = Node::make(NodeType::Paragraph, {Node::makeText(line)});
        if (first) {
            doc.content[1] = std::move(p);
            first = false;
        } else {
            doc.content.push_back(std::move(p));
        }
        total += static_cast<int>(line.size());
    }
    return doc;
}

template <class F>
double medianMicros(int rounds, F&& body)
{
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        const auto end = std::chrono::steady_clock::now();
        samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::nth_element(samples.begin(), samples.begin() + rounds / 2, samples.end());
    return samples[static_cast<std::size_t>(rounds / 2)];
}

void measure(int characters)
{
    SteppingClock clock;
    RichTextEditor editor(clock);
    editor.loadDocument(documentOf(characters));
    // Cursor in the middle of the middle paragraph.
    const Node& doc = editor.document();
    const int middle = static_cast<int>(doc.content.size()) / 2;
    const int pos = editor.model().contentStart({middle}) + 50;
    const int rounds = 2000;

    std::vector<double> types;
    std::vector<double> undoTypes;
    std::vector<double> enters;
    std::vector<double> undoEnters;
    for (int i = 0; i < rounds; ++i) {
        editor.setSelection(Selection::cursor(pos));
        types.push_back(medianMicros(1, [&] { editor.insertText(QStringLiteral("b")); }));
        undoTypes.push_back(medianMicros(1, [&] { editor.handleKey(Qt::Key_Z, Qt::ControlModifier); }));
        editor.setSelection(Selection::cursor(pos));
        enters.push_back(medianMicros(1, [&] { editor.handleKey(Qt::Key_Return, Qt::NoModifier); }));
        undoEnters.push_back(medianMicros(1, [&] { editor.handleKey(Qt::Key_Z, Qt::ControlModifier); }));
    }
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    std::printf("%7d chars, %5zu blocks: type %.2f us, undo type %.2f us, Enter %.2f us, undo Enter %.2f us "
                "(count %lld)\n",
                characters, editor.document().content.size(), median(types), median(undoTypes), median(enters), median(undoEnters),
                static_cast<long long>(editor.characterCount()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    measure(10'000);
    measure(100'000);
    return 0;
}
