// One keystroke in a long script until the prompter shows it, as the program wires it: the main
// window's note list and editor share a CurrentNote whose every value the autosave writes to "note"
// through the main window's SettingsStore; the prompter view follows "note" through its own store on
// the same SettingsDatabase, in the same process. Both windows are shown (offscreen platform).
//
// Each sample is one key event sent to the editor's text area (alternately a typed "b" and a
// Backspace that removes it, in a paragraph in the middle of the note), timed
//   - until the key event returns: the writing window's share (model, editor view, CurrentNote,
//     autosave, settings write and notice), and
//   - until the prompter's document holds the changed text: the whole path, events included.
// The events left over (repaints) are handled between samples, outside the timings.
//
// Prints, for 1,000 / 10,000 / 100,000 characters (1k / 10k / 100k):
//   keystroke_to_prompter_p50_<size> ms, keystroke_to_prompter_p99_<size> ms,
//   keystroke_writer_p50_<size> ms
//
//   KeystrokeBench [rounds at 100k]   (default 200; the smaller notes get more rounds)
#include "BenchFigures.h"
#include "BenchNotes.h"
#include "host/Clock.h"
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/NotesCache.h"
#include "notes/NotesService.h"
#include "notes/editor/RichTextEditor.h"
#include "notes/widgets/EditorTextView.h"
#include "notes/widgets/NoteEditor.h"
#include "notes/widgets/NotesList.h"
#include "prompter/widgets/PrompterView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kavro;
using namespace kavro::bench;

namespace {

// The server is not part of this path: every request succeeds, answered from the event loop.
void answerEverything(const QString&, const Json&, Callback<Json, HttpError> done)
{
    QTimer::singleShot(0, [done = std::move(done)] {
        if (done) {
            done(Result<Json, HttpError>::success(Json { { "code", 0 }, { "items", Json::array() } }));
        }
    });
}

int prompterCharacters(const PrompterView& view)
{
    return view.document().characterCount();
}

// Handles events until the prompter's document holds `expected` characters; false after 10 s.
bool waitForPrompter(const PrompterView& view, int expected, SteadyClock::time_point& reached)
{
    const auto start = SteadyClock::now();
    for (;;) {
        QCoreApplication::processEvents();
        if (prompterCharacters(view) == expected) {
            reached = SteadyClock::now();
            return true;
        }
        if (msBetween(start, SteadyClock::now()) > 10'000) {
            return false;
        }
    }
}

void drainEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
}

bool measure(int characters, const char* label, int rounds)
{
    QTemporaryDir folder;
    SettingsDatabase database(folder.filePath(QStringLiteral("settings.sqlite3")));
    if (!database.isAvailable()) {
        std::fprintf(
            stderr, "KeystrokeBench: settings database unavailable: %s\n", qPrintable(database.lastError()));
        return false;
    }
    SettingsStore mainSettings(database);
    SettingsStore prompterSettings(database);

    const Node tree = scriptTree(characters);
    const QString title = titleOf(tree);
    const Json id = 1;
    NotesService service(answerEverything, Clock::system(), nullptr, nullptr, {});
    const Json entry { { "id", id },
        { "content", encodeStorageText(title, encodeDocumentText(tree)).toStdString() } };
    const auto page
        = NotesCache::decodePage(Json { { "code", 0 }, { "total_count", 1 }, { "items", { entry } } }, 0);
    if (!page) {
        std::fprintf(stderr, "KeystrokeBench: the list page did not decode\n");
        return false;
    }
    service.cache().replacePages({ *page });
    CurrentNote current;
    NoteAutosave autosave(current, mainSettings, service, Clock::system());

    QWidget mainWindow;
    auto* row = new QHBoxLayout(&mainWindow);
    auto* list = new NotesList(service, current, {}, &mainWindow);
    auto* editor = new NoteEditor(current, service, Clock::system(), {}, &mainWindow);
    list->setFixedWidth(260);
    row->addWidget(list);
    row->addWidget(editor, 1);
    mainWindow.resize(960, 640);
    mainWindow.show();

    QWidget prompterWindow(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    prompterWindow.setAttribute(Qt::WA_TranslucentBackground);
    auto* prompterLayout = new QHBoxLayout(&prompterWindow);
    prompterLayout->setContentsMargins(0, 0, 0, 0);
    auto* prompter = new PrompterView(prompterSettings, Clock::system(), &prompterWindow);
    prompterLayout->addWidget(prompter);
    prompterWindow.resize(800, 600);
    prompterWindow.show();

    current.select(id, title, encodeTree(tree));
    drainEvents();
    if (!editor->isReady() || prompterCharacters(*prompter) < characters) {
        std::fprintf(stderr,
            "KeystrokeBench: the note did not reach the editor and the prompter (%d characters)\n",
            prompterCharacters(*prompter));
        return false;
    }

    RichTextEditor& model = editor->editor();
    const int paragraph = middleParagraph(model.document());
    model.setSelection(Selection::cursor(model.model().contentStart({ paragraph }) + 20));
    EditorTextView* text = editor->textView();
    text->setFocus();
    drainEvents();

    std::vector<double> whole;
    std::vector<double> writer;
    int byEdit = 0; // prompter updates that read only the run the value named
    const int warmUp = 10;
    for (int i = 0; i < warmUp + rounds; ++i) {
        const bool typing = i % 2 == 0;
        const int expected = prompterCharacters(*prompter) + (typing ? 1 : -1);
        QKeyEvent press(QEvent::KeyPress, typing ? Qt::Key_B : Qt::Key_Backspace, Qt::NoModifier,
            typing ? QStringLiteral("b") : QString());
        const auto start = SteadyClock::now();
        QApplication::sendEvent(text, &press);
        const auto returned = SteadyClock::now();
        SteadyClock::time_point shown;
        if (!waitForPrompter(*prompter, expected, shown)) {
            std::fprintf(stderr, "KeystrokeBench: the prompter did not show keystroke %d within 10 s\n", i);
            return false;
        }
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, press.text());
        QApplication::sendEvent(text, &release);
        drainEvents();
        if (i >= warmUp) {
            writer.push_back(msBetween(start, returned));
            whole.push_back(msBetween(start, shown));
            byEdit += prompter->lastUpdate().byEdit ? 1 : 0;
        }
    }
    std::printf("%s: %lld characters, %zu top-level blocks, %d samples\n", label,
        static_cast<long long>(characterCount(model.document())), model.document().content.size(), rounds);
    std::printf(
        "%s: %d of %d prompter updates read only the blocks the value named\n", label, byEdit, rounds);
    printFigure(std::string("keystroke_to_prompter_p50_") + label, median(whole), "ms");
    printFigure(std::string("keystroke_to_prompter_p99_") + label, p99(whole), "ms");
    printFigure(std::string("keystroke_writer_p50_") + label, median(writer), "ms");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(20, std::atoi(argv[1])) : 200;
    bool ok = measure(1'000, "1k", rounds * 5 / 2);
    ok = measure(10'000, "10k", rounds * 3 / 2) && ok;
    ok = measure(100'000, "100k", rounds) && ok;
    return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
