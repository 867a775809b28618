// One typed character in the note editor's text area, including the view's update and a synchronous
// repaint (offscreen), in documents of 1,000, 10,000 and 100,000 characters; the same for a plain
// QTextEdit holding the same text. Prints medians and 99th percentiles in microseconds and the ratio.
#include "host/Clock.h"
#include "host/Json.h"
#include "notes/editor/RichTextEditor.h"
#include "notes/widgets/EditorTextView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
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
    std::unique_ptr<Timer> createTimer() override;

private:
    mutable qint64 m_now = 0;
};

class IdleTimer final : public Timer {
public:
    void start(qint64 ms) override { m_interval = ms; }
    void stop() override { }
    bool isActive() const override { return false; }
    qint64 interval() const override { return m_interval; }

private:
    qint64 m_interval = 0;
};

std::unique_ptr<Timer> SteppingClock::createTimer()
{
    return std::make_unique<IdleTimer>();
}

// A title and paragraphs of 100 characters (mixed Chinese and Latin, as scripts are).
Node documentOf(int characters, QStringList& lines)
{
    Node doc = emptyEditorDocument();
    doc.content[0].content.push_back(Node::makeText(QStringLiteral("Title")));
    lines << QStringLiteral("Title");
    const QString sentence
        = QStringLiteral("大家好，欢迎来到今天的直播。This line is part of a long script ");
    QString line;
    while (line.size() < 100) {
        line += sentence;
    }
    line.truncate(100);
    int total = 5;
    bool first = true;
    while (total < characters) {
        Node p = Node::make(NodeType::Paragraph, { Node::makeText(line) });
        if (first) {
            doc.content[1] = std::move(p);
            first = false;
        } else {
            doc.content.push_back(std::move(p));
        }
        lines << line;
        total += static_cast<int>(line.size());
    }
    return doc;
}

struct Figures {
    double median = 0;
    double p99 = 0;
};

Figures figuresOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, static_cast<std::size_t>(q * samples.size()))];
    };
    return { at(0.5), at(0.99) };
}

double timed(const std::function<void()>& body)
{
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void typeKey(QWidget* target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    QApplication::sendEvent(target, &release);
}

void measure(int characters, int rounds)
{
    QStringList lines;
    SteppingClock clock;
    RichTextEditor editor(clock);
    editor.loadDocument(documentOf(characters, lines));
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

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = 0; i < rounds + 20; ++i) {
        const double a = timed([&] {
            typeKey(&view);
            view.viewport()->repaint();
        });
        editor.undo();
        QApplication::processEvents();
        const double b = timed([&] {
            typeKey(&plain);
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
    std::printf(
        "%7d chars, %5zu blocks: editor median %8.1f us p99 %8.1f us | QTextEdit median %8.1f us p99 %8.1f us"
        " | ratio (median) %.2f | tree to JSON text median %8.1f us\n",
        characters, editor.document().content.size(), e.median, e.p99, q.median, q.p99, e.median / q.median,
        j.median);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(50, atoi(argv[1])) : 500;
    for (int size : { 1'000, 10'000, 100'000 }) {
        measure(size, rounds);
    }
    return 0;
}
