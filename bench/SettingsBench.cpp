// What one keystroke costs on the path from the editor model to the settings entry "note", at 1,000,
// 10,000 and 100,000 characters of Chinese text, with a second store attached as the prompter window's
// would be. Prints `NAME value unit` lines (medians and p99 over the rounds).
//
// The writing window (one GUI-thread pass): the editor's change handler builds the value (only the
// changed blocks encoded, EditorJsonCache), replaces the CurrentNote, and the NoteAutosave writes
// "note" (SettingsStore::set), lays the edit over the notes cache and submits it to the save throttle. The
// receiving window: the queued notice applied by the prompter's store. The parts are timed on their own too:
// the tree → JSON encode, the compact text, and the durable write of that text (flush: the commit on the
// store's writer thread).
#include "host/Clock.h"
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/NoteDocument.h"
#include "notes/NoteSettings.h"
#include "notes/NotesService.h"
#include "notes/editor/EditorJsonCache.h"
#include "notes/editor/RichTextEditor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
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

// A title line and paragraphs of 100 characters (every fifth bold) totalling `characters`.
Node documentOf(int characters)
{
    const QString pool = QStringLiteral(
        "提词器让讲者看着镜头说话，文字在屏幕上平稳地滚动，录制课程和直播时不再需要低头看稿。");
    Node doc = emptyEditorDocument();
    doc.content[0].content.push_back(Node::makeText(QStringLiteral("讲稿")));
    int total = 2;
    int paragraph = 0;
    while (total < characters) {
        QString line;
        for (int i = 0; i < 100; ++i) {
            line += pool[(total + i) % pool.size()];
        }
        Node p = Node::make(NodeType::Paragraph, { Node::makeText(line, paragraph % 5 == 0 ? MarkBold : 0) });
        if (paragraph == 0) {
            doc.content[1] = std::move(p);
        } else {
            doc.content.push_back(std::move(p));
        }
        total += static_cast<int>(line.size());
        ++paragraph;
    }
    return doc;
}

// CPU time of this thread: on a shared machine wall time mostly measures the wait for a core.
qint64 threadCpuNs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

struct Figures {
    std::vector<double> samples;
    void add(qint64 nanoseconds) { samples.push_back(nanoseconds / 1e6); }
    double at(double quantile)
    {
        std::sort(samples.begin(), samples.end());
        const auto index = static_cast<std::size_t>(quantile * static_cast<double>(samples.size() - 1) + 0.5);
        return samples[std::min(index, samples.size() - 1)];
    }
};

void print(const char* name, const char* size, Figures& figures)
{
    std::printf("%s_p50_%s %.3f ms\n", name, size, figures.at(0.5));
    std::printf("%s_p99_%s %.3f ms\n", name, size, figures.at(0.99));
}

void measure(int characters, const char* size, int rounds)
{
    QTemporaryDir dir;
    SettingsDatabase database(dir.filePath(QStringLiteral("settings.sqlite3")));
    if (!database.isAvailable()) {
        std::fprintf(stderr, "database unavailable: %s\n", qPrintable(database.lastError()));
        std::exit(1);
    }
    SettingsStore mainStore(database);
    SettingsStore prompterStore(database);
    int received = 0;
    QObject context;
    prompterStore.watchShared(settings::note, &context, [&received](const SharedJson&) { ++received; });

    NotesService service(
        [](const QString&, const Json&, Callback<Json, HttpError>) {}, Clock::system(), nullptr, nullptr, {});
    CurrentNote current;
    NoteAutosave autosave(current, mainStore, service, Clock::system());
    SteppingClock editorClock;
    RichTextEditor editor(editorClock);
    editor.loadDocument(documentOf(characters));
    current.select(Json(1), editor.title(), encodeTree(editor.document()));
    EditorJsonCache values; // the editor's change handler builds the value block by block
    QObject listenerContext;
    editor.addChangeListener(&listenerContext, [&](const EditorChange& change) {
        if (change.reload) {
            values.reset();
        } else {
            current.edit(editor.title(), values.encode(editor.document(), change));
        }
    });
    QCoreApplication::processEvents();
    const int end = editor.model().size() - 1;

    Figures writer, writerCpu, receiver, encode, text, durable, cacheOverlay, compare;
    for (int i = 0; i < rounds; ++i) {
        // Typing at the end of the last paragraph, and deleting again (both are changes).
        editor.setSelection(Selection::cursor(end - 1 + (i % 2)));
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuStart = threadCpuNs();
        if (i % 2 == 0) {
            editor.insertText(QStringLiteral("字"));
        } else {
            editor.handleKey(Qt::Key_Backspace, Qt::NoModifier);
        }
        writerCpu.add(threadCpuNs() - cpuStart);
        writer.add(timer.nsecsElapsed());
        const int before = received;
        timer.restart();
        QCoreApplication::processEvents(); // the prompter's store applies the notice
        receiver.add(timer.nsecsElapsed());
        if (received != before + 1) {
            std::fprintf(stderr, "the prompter's store missed a change\n");
            std::exit(1);
        }

        timer.restart();
        const Json tree = encodeTree(editor.document());
        encode.add(timer.nsecsElapsed());
        timer.restart();
        const std::string compact = dumpJson(tree);
        text.add(timer.nsecsElapsed());
        timer.restart();
        database.flush();
        durable.add(timer.nsecsElapsed());
        // Parts of the writer's share, on their own: laying the edit over the notes cache, and
        // comparing the new tree with the stored one.
        const Json& shown = current.value()->content;
        timer.restart();
        service.noteEdited(Json(1), editor.title(), shown);
        cacheOverlay.add(timer.nsecsElapsed());
        const Json other = encodeTree(editor.document());
        timer.restart();
        const bool equal = other == shown;
        compare.add(timer.nsecsElapsed());
        if (!equal) {
            std::exit(1);
        }
    }
    std::printf("note_json_bytes_%s %zu bytes\n", size, dumpJson(encodeTree(editor.document())).size());
    print("store_writer", size, writer);
    print("store_writer_cpu", size, writerCpu);
    print("store_receiver", size, receiver);
    print("note_encode_tree", size, encode);
    print("note_compact_text", size, text);
    print("note_durable_write", size, durable);
    print("note_cache_overlay", size, cacheOverlay);
    print("note_tree_compare", size, compare);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 300;
    measure(1'000, "1k", rounds);
    measure(10'000, "10k", rounds);
    measure(100'000, "100k", rounds);
    return 0;
}
