// The note editor as a user meets it: showing a note, the title and header, the count, saving through
// the autosave, the floating toolbar in virtual time, read-only unreadable notes, the colour schemes.
#include "EditorNotation.h"
#include "EditorRig.h"
#include "EditorViewInStep.h"
#include "NotesTestSupport.h"
#include "WidgetKeyScript.h"
#include "account/widgets/BusyIndicator.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/NoteSettings.h"
#include "notes/widgets/EditorTextView.h"
#include "notes/widgets/FloatingToolbar.h"
#include "notes/widgets/NoteEditor.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

using namespace kavro;
using namespace kavro::test;

// Qt Test case class: each private slot runs as one test, and a slot ending in _data fills rows
// for the slot of the same name, which reads them with QFETCH. Every test builds its own Rig, so
// no editor, note or clock state carries from one test to the next.
class TestNoteEditor : public QObject {
    Q_OBJECT
private slots:
    void newNoteShowsPlaceholderHeaderAndCount();
    void typingUpdatesTitleAndSavesFirstKeystrokeAtOnce();
    void structuralTypingKeepsViewInStep();
    void everyValueHandedOnIsTheWholeTree();
    void emptiedTitleIsUntitled();
    void boldFirstPartShortensTitle();
    void focusOnlyForUntitledNotes_data();
    void focusOnlyForUntitledNotes();
    void toolbarFollowsSelectionAndToggles();
    void toolbarHidesAtOnce_data();
    void toolbarHidesAtOnce();
    void countsCharacters_data();
    void countsCharacters();
    void switchingNotesDiscardsHistory();
    void sameNoteAgainRebuildsNothing();
    void switchingBackRestoresPlace();
    void countBoxKeepsClearOfTheCaret();
    void unreadableNoteIsReadOnlyAndNeverSaved();
    void saveSpinnerWhileSaving();
    void openButtonOpensPrompter();
    void schemesColourTheArea_data();
    void schemesColourTheArea();
    void everyNodeAndMarkIsRendered();
};

namespace {

// Only the document part of the parse is encoded, so a caret mark written in the notation does not
// reach the content handed to CurrentNote::select.
Json treeOf(const QString& notation)
{
    const NotatedDoc parsed = parseNotation(notation);
    return encodeTree(parsed.doc);
}

// EditorRig plus an open() helper and short readers for the editor's widgets; opened counts calls
// of the callback given to the editor, which only the open button test reads.
struct Rig : EditorRig {
    int opened = 0;

    // Makes a note current, then creates the editor as the main layout does.
    void open(const Json& id, const QString& title, const Json& content)
    {
        // The note is made current before the editor is built, so a new editor starts from it;
        // later calls keep the same editor, and switching goes through CurrentNote alone.
        current.select(id, title, content);
        if (!editor) {
            editor = std::make_unique<NoteEditor>(current, *service, clock, [this] { ++opened; });
            // The fixed size matters: the caret, count box, toolbar clamp and pixel samples below
            // are all checked against these dimensions.
            editor->resize(720, 560);
            editor->show();
            editor->activateWindow();
            // Focus and hasFocus checks need an active window, so open waits for activation before
            // anything is typed.
            QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        }
        // Pending events are processed before isReady is checked, because the first document is
        // shown through queued work rather than inside the constructor.
        drainEvents();
        QVERIFY(editor->isReady());
    }
    EditorTextView* text() const { return editor->textView(); }
    QString header() const { return editor->titleLabel()->text(); }
    QString count() const { return editor->countLabel()->text(); }
    // The printed form marks the caret with | and the far end of a selection with ^, as the
    // expected strings in these tests show.
    QString print() const { return printEditor(editor->editor()); }
    // A point in the text view's viewport at a model position.
    QPoint pointAt(int modelPos) const
    {
        QTextCursor cursor(text()->document());
        // Model positions and QTextDocument positions differ, so the model position is mapped into
        // the view document before the cursor rectangle is taken.
        cursor.setPosition(text()->viewDocument().toView(modelPos));
        // The centre of the cursor rectangle lies inside the line, so a mouse event there lands on
        // that position.
        return text()->cursorRect(cursor).center();
    }
};

// Model positions in this note: the heading text runs from 1 to 12, the paragraph's content starts
// at 14, so 14..18 covers "some" and 12..14 spans the block boundary without any character.
const QString kTwoWords = QStringLiteral("doc(h1(\"Hello world\"), p(\"some text here\"))");

} // namespace

void TestNoteEditor::newNoteShowsPlaceholderHeaderAndCount()
{
    Rig rig;
    rig.current.select(7, kUntitled, "");
    // The editor is built but never shown or drained here, so it cannot have become ready.
    rig.editor = std::make_unique<NoteEditor>(rig.current, *rig.service, rig.clock, [] {});
    // Until the first document is ready the 40 px spinner stands in the area.
    QVERIFY(!rig.editor->isReady());
    QVERIFY(rig.editor->loadSpinner()->isVisibleTo(rig.editor.get()));
    // The note is cleared and the editor dropped so that open() builds a fresh one through the
    // normal path.
    rig.current.clear();
    rig.editor.reset();
    rig.open(7, kUntitled, "");
    QVERIFY(!rig.editor->loadSpinner()->isVisibleTo(rig.editor.get()));
    QCOMPARE(rig.header(), kUntitled);
    QCOMPARE(rig.count(), QStringLiteral("0 字数"));
    QVERIFY(rig.text()->hasFocus());
    QVERIFY(rig.text()->placeholderShown());
    // A new note is an empty title heading holding the caret, followed by an empty paragraph.
    QCOMPARE(rig.print(), QStringLiteral("doc(h1(\"|\"), p(\"\"))"));
    // The placeholder is painted in the title line: some pixels there differ from the background.
    const QImage shot = rig.text()->viewport()->grab().toImage();
    const QRect title = rig.text()
                            ->document()
                            ->documentLayout()
                            ->blockBoundingRect(rig.text()->document()->firstBlock())
                            .toRect();
    // Pixels in the first 200 px of the title block are compared with one two pixels in from the
    // bottom-right corner, taken as background; more than 20 differing pixels means text was
    // drawn.
    int inked = 0;
    for (int x = title.left(); x < title.left() + 200 && x < shot.width(); ++x) {
        for (int y = title.top(); y < title.bottom() && y < shot.height(); ++y) {
            inked += shot.pixelColor(x, y) != shot.pixelColor(shot.width() - 2, shot.height() - 2) ? 1 : 0;
        }
    }
    QVERIFY(inked > 20);
    // Typing removes it; so does leaving the title line.
    QTest::keyClick(rig.text(), Qt::Key_A);
    QVERIFY(!rig.text()->placeholderShown());
    QTest::keyClick(rig.text(), Qt::Key_Backspace);
    QVERIFY(rig.text()->placeholderShown());
    QTest::keyClick(rig.text(), Qt::Key_Down);
    QVERIFY(!rig.text()->placeholderShown());
}

void TestNoteEditor::typingUpdatesTitleAndSavesFirstKeystrokeAtOnce()
{
    Rig rig;
    rig.open(7, kUntitled, "");
    const QStringList expected { QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("abc") };
    for (int i = 0; i < 3; ++i) {
        // Qt key codes for letters are consecutive, so Key_A + i types a, b, then c.
        QTest::keyClick(rig.text(), static_cast<Qt::Key>(Qt::Key_A + i));
        QCOMPARE(rig.header(), expected[i]);
        QCOMPARE(rig.current.value()->title, expected[i]);
        QCOMPARE(rig.current.value()->changed, std::optional<bool>(true));
        // The prompter's entry follows every keystroke.
        QCOMPARE(titleOf(*decodeTree(rig.store->get(settings::note))), expected[i]);
        QCOMPARE(rig.count(), QStringLiteral("%1 字数").arg(i + 1));
    }
    // The first keystroke went out at once; the other two wait for the interval.
    QCOMPARE(rig.requests.count(QStringLiteral("update_content")), 1);
    const NoteBody first = decodeStorageText(
        QString::fromStdString(rig.requests.calls.front().arguments.at("content").get<std::string>()));
    QCOMPARE(first.title, QStringLiteral("a"));
    // 5000 ms of virtual time lets the held save go out; it carries the latest title, so the
    // middle state "ab" is never sent on its own.
    rig.clock.advance(5000);
    drainEvents();
    QCOMPARE(rig.requests.count(QStringLiteral("update_content")), 2);
    const NoteBody last = decodeStorageText(
        QString::fromStdString(rig.requests.calls.back().arguments.at("content").get<std::string>()));
    QCOMPARE(last.title, QStringLiteral("abc"));
}

// A new note written top to bottom with block patterns: after every key the text area shows exactly
// the model's tree, and the tree ends up as typed.
void TestNoteEditor::structuralTypingKeepsViewInStep()
{
    Rig rig;
    rig.open(7, kUntitled, "");
    QString failure;
    // In the script, quoted text is typed and bare names are keys; the callback runs after each
    // one and returning false stops playback, with the reason kept in failure.
    const bool played = playWidgetKeys(rig.text(),
        QStringLiteral(
            "\"Lesson one\" Enter \"# Opening\" Enter \"- first point\" Enter \"second point\" Enter "
            "Enter \"> a quote here\""),
        [&](const QString& key) {
            const QString difference = viewOutOfStep(*rig.text(), rig.editor->editor());
            if (!difference.isEmpty()) {
                failure = QStringLiteral("after %1: %2").arg(key, difference);
            }
            return difference.isEmpty();
        });
    QVERIFY2(played, qPrintable(failure));
    // "# Opening" stays a plain paragraph while "- " and "> " turn into a list and a quote, and
    // the Enter on the empty second item leaves the list.
    QCOMPARE(rig.print(),
        canonical(QStringLiteral("doc(h1(\"Lesson one\"), p(\"# Opening\"), ul(li(p(\"first point\")), "
                                 "li(p(\"second point\"))), bq(p(\"a quote here|\")), p(\"\"))")));
}

// Every value the editor hands to the CurrentNote (built block by block from the one before) reads,
// dumps and compares as the whole encode of the tree at that moment, and each after the first names the
// value before it, so the prompter can re-read only the blocks that changed. Opening a note starts anew.
void TestNoteEditor::everyValueHandedOnIsTheWholeTree()
{
    Rig rig;
    rig.open(7, QStringLiteral("Hello world"), treeOf(kTwoWords));
    std::vector<SharedJson> values;
    QStringList failures;
    // The connection's receiver is a local object, so the lambda stops being called when the test
    // returns, before values and failures go away.
    QObject context;
    connect(&rig.current, &CurrentNote::valueChanged, &context, [&] {
        if (!rig.current.value() || !rig.current.value()->changed) {
            values.clear(); // another note: its first edit names nothing
            return;
        }
        const SharedJson value = rig.current.value()->content;
        const Json whole = encodeTree(rig.editor->editor().document());
        // Equality is checked three ways: SharedJson against the Json, its dump against dumpJson
        // of the Json, and the held Json itself.
        if (!(value == whole) || value.dump() != dumpJson(whole) || !(value.get() == whole)) {
            failures << QStringLiteral("value %1 differs from the tree").arg(values.size());
        }
        // Each value after the first must be built from the one collected just before it.
        if (!values.empty() && !value.editFrom(values.back())) {
            failures << QStringLiteral("value %1 names no base").arg(values.size());
        }
        values.push_back(value);
    });
    rig.text()->setFocus();
    const bool played = playWidgetKeys(rig.text(),
        QStringLiteral("\"ab\" Enter \"- item\" Enter \"two\" Enter Enter \"> q\" Backspace Backspace "
                       "Backspace Ctrl+Z Ctrl+A \"n\" Enter \"x\""),
        [](const QString&) { return true; });
    QVERIFY(played);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    // The script has more than ten edits, so a correct run always collects more than ten values.
    QVERIFY(values.size() > 10);
    // Another note, then edits again: its first value is whole, the next names it.
    rig.current.select(9, QStringLiteral("Other"), treeOf(QStringLiteral("doc(h1(\"Other\"), p(\"b|\"))")));
    drainEvents();
    rig.text()->setFocus();
    QTest::keyClicks(rig.text(), QStringLiteral("cd"));
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    QCOMPARE(values.size(), std::size_t(2));
}

void TestNoteEditor::emptiedTitleIsUntitled()
{
    Rig rig;
    rig.open(3, QStringLiteral("ab"), treeOf(QStringLiteral("doc(h1(\"ab\"), p(\"x\"))")));
    rig.text()->setFocus();
    // Position 3 is just after "b" in the heading "ab", so two backspaces empty the title.
    rig.editor->editor().setSelection(Selection::cursor(3));
    QTest::keyClick(rig.text(), Qt::Key_Backspace);
    QCOMPARE(rig.header(), QStringLiteral("a"));
    QTest::keyClick(rig.text(), Qt::Key_Backspace);
    QCOMPARE(rig.header(), kUntitled);
    QCOMPARE(rig.current.value()->title, kUntitled);
}

void TestNoteEditor::boldFirstPartShortensTitle()
{
    Rig rig;
    rig.open(3, QStringLiteral("Hello world"), treeOf(kTwoWords));
    rig.text()->setFocus();
    // Positions 1..6 select "Hello"; making it bold splits the heading into a bold run and the
    // rest, and the title becomes only the bold run.
    rig.editor->editor().setSelection(Selection::text(1, 6));
    QTest::keyClick(rig.text(), Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(rig.header(), QStringLiteral("Hello"));
    QCOMPARE(rig.current.value()->title, QStringLiteral("Hello"));
    QCOMPARE(rig.print(), QStringLiteral("doc(h1(b(\"^Hello\"), \"| world\"), p(\"some text here\"))"));
}

void TestNoteEditor::focusOnlyForUntitledNotes_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("focused");
    QTest::newRow("untitled") << kUntitled << true;
    QTest::newRow("titled") << QStringLiteral("Hello world") << false;
}

void TestNoteEditor::focusOnlyForUntitledNotes()
{
    QFETCH(QString, title);
    QFETCH(bool, focused);
    Rig rig;
    rig.open(3, title, treeOf(kTwoWords));
    QCOMPARE(rig.text()->hasFocus(), focused);
    // In both rows the caret starts at position 1, the start of the title, whether or not the text
    // area took focus.
    QCOMPARE(rig.editor->editor().selection(), Selection::cursor(1));
}

void TestNoteEditor::toolbarFollowsSelectionAndToggles()
{
    Rig rig;
    rig.open(3, QStringLiteral("Hello world"), treeOf(kTwoWords));
    FloatingToolbar* toolbar = rig.editor->toolbar();
    // Select "some" with the mouse.
    const int from = 14;
    const int to = 18;
    // A real press, move and release in the viewport selects "some" (positions 14..18) the way a
    // user would.
    QTest::mousePress(rig.text()->viewport(), Qt::LeftButton, {}, rig.pointAt(from));
    QTest::mouseMove(rig.text()->viewport(), rig.pointAt(to));
    QTest::mouseRelease(rig.text()->viewport(), Qt::LeftButton, {}, rig.pointAt(to));
    QCOMPARE(rig.editor->editor().selection(), Selection::text(from, to));
    QVERIFY(rig.text()->hasFocus());
    QVERIFY(!toolbar->isShowing());
    // The toolbar waits 250 ms of virtual time after the selection: at 249 it is still hidden, at
    // 250 it appears.
    rig.clock.advance(249);
    QVERIFY(!toolbar->isShowing());
    rig.clock.advance(1);
    QVERIFY(toolbar->isShowing());
    QVERIFY(toolbar->isVisible());
    // It appears faded in; after another 100 ms its opacity has reached full.
    QVERIFY(toolbar->opacity() < 0.5);
    rig.clock.advance(100);
    QVERIFY(qFuzzyCompare(toolbar->opacity(), 1.0));
    // Above the selection, centred on it.
    const QRect selection = rig.text()->selectionRect().translated(rig.text()->pos());
    QVERIFY(toolbar->geometry().bottom() < selection.top());
    // Centred on the selection, unless that would push it out of the area.
    const int centred = selection.center().x() - toolbar->width() / 2;
    // Clamping to 0 and to the editor width minus the toolbar width keeps the toolbar inside the
    // editor when the selection sits near an edge.
    QCOMPARE(toolbar->x(), std::clamp(centred, 0, rig.editor->width() - toolbar->width()));

    QPushButton* bold = toolbar->button(MarkBold);
    QVERIFY(!bold->isChecked());
    // Clicking the button adds the bold mark, checks the button and leaves focus in the text; a
    // second click removes the mark and keeps the same selection and the toolbar.
    QTest::mouseClick(bold, Qt::LeftButton);
    QCOMPARE(rig.print(), QStringLiteral("doc(h1(\"Hello world\"), p(b(\"^some\"), \"| text here\"))"));
    QVERIFY(bold->isChecked());
    QVERIFY(rig.text()->hasFocus());
    QTest::mouseClick(bold, Qt::LeftButton);
    QCOMPARE(rig.print(), QStringLiteral("doc(h1(\"Hello world\"), p(\"^some| text here\"))"));
    QVERIFY(!bold->isChecked());
    QCOMPARE(rig.editor->editor().selection(), Selection::text(from, to));
    QVERIFY(toolbar->isShowing());
}

void TestNoteEditor::toolbarHidesAtOnce_data()
{
    QTest::addColumn<QString>("cause");
    QTest::newRow("empty selection") << QStringLiteral("click");
    QTest::newRow("focus lost") << QStringLiteral("focus");
    QTest::newRow("drag starts") << QStringLiteral("drag");
    QTest::newRow("selection without characters") << QStringLiteral("boundary");
}

void TestNoteEditor::toolbarHidesAtOnce()
{
    QFETCH(QString, cause);
    Rig rig;
    rig.open(3, QStringLiteral("Hello world"), treeOf(kTwoWords));
    // A second focusable child of the editor gives the "focus" case somewhere to move focus to.
    auto* other = new QPushButton(QStringLiteral("elsewhere"), rig.editor.get());
    other->show();
    rig.text()->setFocus();
    rig.editor->editor().setSelection(Selection::text(14, 18));
    // 350 ms is past the 250 ms delay, so the toolbar is showing before each cause is applied.
    rig.clock.advance(350);
    QVERIFY(rig.editor->toolbar()->isShowing());
    if (cause == QLatin1String("click")) {
        QTest::mouseClick(rig.text()->viewport(), Qt::LeftButton, {}, rig.pointAt(20));
    } else if (cause == QLatin1String("focus")) {
        other->setFocus();
    } else if (cause == QLatin1String("drag")) {
        // The drag signal is emitted directly rather than produced by mouse movement.
        emit rig.text()->dragStarted();
    } else {
        // From the end of the title line to the start of the paragraph: no character selected.
        rig.editor->editor().setSelection(Selection::text(12, 14));
    }
    // Each cause hides the toolbar at once, with no virtual time passing; after another 100 ms it
    // is no longer visible at all.
    QVERIFY(!rig.editor->toolbar()->isShowing());
    rig.clock.advance(100);
    QVERIFY(!rig.editor->toolbar()->isVisible());
}

void TestNoteEditor::countsCharacters_data()
{
    QTest::addColumn<QString>("notation");
    QTest::addColumn<QString>("count");
    QTest::newRow("three paragraphs of ten")
        << QStringLiteral("doc(h1(\"\"), p(\"0123456789\"), p(\"abcdefghij\"), p(\"ABCDEFGHIJ\"))")
        << QStringLiteral("30 字数");
    // Title and body letters total 8 (2 + 2 + 3 + 1), so the line break and the rule make up the
    // rest of the expected 10.
    QTest::newRow("break and rule") << QStringLiteral(
        "doc(h1(\"ab\"), p(\"cd\", br, \"efg\"), hr, ul(li(p(\"x\"))))")
                                    << QStringLiteral("10 字数");
    QTest::newRow("beyond the basic plane")
        << QStringLiteral("doc(h1(\"\"), p(\"😀中\"))") << QStringLiteral("3 字数");
}

void TestNoteEditor::countsCharacters()
{
    QFETCH(QString, notation);
    QFETCH(QString, count);
    Rig rig;
    rig.open(3, QStringLiteral("x"), treeOf(notation));
    QCOMPARE(rig.count(), count);
}

void TestNoteEditor::switchingNotesDiscardsHistory()
{
    Rig rig;
    rig.open(1, QStringLiteral("Hello world"), treeOf(kTwoWords));
    rig.text()->setFocus();
    // With focus the caret is at the start of the title, so the typed letters come first; that is
    // why note 1 is selected again below with the title "xyzHello world".
    QTest::keyClicks(rig.text(), QStringLiteral("xyz"));
    const Json edited = rig.current.value()->content;
    rig.current.select(2, QStringLiteral("Other"), treeOf(QStringLiteral("doc(h1(\"Other\"), p(\"b\"))")));
    QCOMPARE(rig.header(), QStringLiteral("Other"));
    rig.current.select(1, QStringLiteral("xyzHello world"), edited);
    const QString before = rig.print();
    rig.text()->setFocus();
    QTest::keyClick(rig.text(), Qt::Key_Z, Qt::ControlModifier);
    // After switching away and back, Ctrl+Z changes nothing and undo is unavailable: the history
    // of the earlier visit is gone.
    QCOMPARE(rig.print(), before);
    QVERIFY(!rig.editor->editor().canUndo());
}

void TestNoteEditor::sameNoteAgainRebuildsNothing()
{
    Rig rig;
    rig.open(1, QStringLiteral("Hello world"), treeOf(kTwoWords));
    rig.text()->setFocus();
    QTest::keyClicks(rig.text(), QStringLiteral("ab"));
    const QString before = rig.print();
    // A second click on the entry selects it again with the content the cache holds.
    rig.current.select(1, QStringLiteral("Hello world"), treeOf(kTwoWords));
    QCOMPARE(rig.print(), before);
    QVERIFY(rig.editor->editor().canUndo());
}

namespace {

QString longNote(int paragraphs)
{
    QString blocks = QStringLiteral("doc(h1(\"Long\")");
    for (int i = 0; i < paragraphs; ++i) {
        blocks += QStringLiteral(", p(\"line %1\")").arg(i);
    }
    return blocks + QStringLiteral(")");
}

} // namespace

// Each note's scroll position and caret are kept for the session: switching away and back shows the
// place left, not the top.
void TestNoteEditor::switchingBackRestoresPlace()
{
    Rig rig;
    rig.open(1, QStringLiteral("Long"), treeOf(longNote(80)));
    QScrollBar* bar = rig.text()->verticalScrollBar();
    const int inside = rig.editor->editor().model().contentStart({ 60 }) + 3;
    rig.editor->editor().setSelection(Selection::cursor(inside));
    drainEvents();
    // Scrolling to two thirds of the range gives a non-zero place that differs from the top the
    // other note opens at.
    bar->setValue(bar->maximum() * 2 / 3);
    const int scrolled = bar->value();
    QVERIFY(scrolled > 0);
    rig.current.select(2, QStringLiteral("Other"), treeOf(longNote(90)));
    drainEvents();
    QCOMPARE(bar->value(), 0); // another note opens at its top
    rig.current.select(1, QStringLiteral("Long"), treeOf(longNote(80)));
    drainEvents();
    QCOMPARE(rig.editor->editor().selection(), Selection::cursor(inside));
    QCOMPARE(bar->value(), scrolled);
    // The second note kept its own place too.
    rig.current.select(2, QStringLiteral("Other"), treeOf(longNote(90)));
    drainEvents();
    QCOMPARE(bar->value(), 0);
}

// Typing at the end of a long note keeps the caret's line above the count box.
void TestNoteEditor::countBoxKeepsClearOfTheCaret()
{
    Rig rig;
    rig.open(1, QStringLiteral("Long"), treeOf(longNote(60)));
    rig.text()->setFocus();
    // Ctrl+End moves the caret to the end of the last paragraph before typing.
    QTest::keyClick(rig.text(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(rig.text(), QStringLiteral("abc"));
    drainEvents();
    const QRect caret
        = rig.text()->cursorRect().translated(rig.text()->viewport()->mapTo(rig.editor.get(), QPoint()));
    QVERIFY(caret.isValid());
    QVERIFY2(caret.bottom() < rig.editor->countLabel()->geometry().top(),
        qPrintable(QStringLiteral("caret bottom %1, count box top %2")
                       .arg(caret.bottom())
                       .arg(rig.editor->countLabel()->geometry().top())));
}

void TestNoteEditor::unreadableNoteIsReadOnlyAndNeverSaved()
{
    Rig rig;
    // A note containing a node type that the editor shows as a read-only note with a notice, as
    // the checks below expect.
    const Json strange = Json::parse(R"({"type":"doc","content":[{"type":"table"}]})");
    rig.open(5, QStringLiteral("Strange"), strange);
    QVERIFY(!rig.text()->isEditable());
    QVERIFY(rig.editor->noticeLabel()->isVisibleTo(rig.editor.get()));
    rig.text()->setFocus();
    QTest::keyClicks(rig.text(), QStringLiteral("abc"));
    QTest::keyClick(rig.text(), Qt::Key_Return);
    QTest::keyClick(rig.text(), Qt::Key_V, Qt::ControlModifier);
    drainEvents();
    // Typing, Enter and paste leave the content as it was, the changed flag unset, and no save
    // requested.
    QVERIFY(rig.current.value()->content == strange);
    QVERIFY(!rig.current.value()->changed.has_value());
    QCOMPARE(rig.requests.count(QStringLiteral("update_content")), 0);
    // The next readable note is editable again, without the notice.
    rig.current.select(6, QStringLiteral("Fine"), treeOf(QStringLiteral("doc(h1(\"Fine\"), p(\"x\"))")));
    QVERIFY(rig.text()->isEditable());
    QVERIFY(!rig.editor->noticeLabel()->isVisibleTo(rig.editor.get()));
}

void TestNoteEditor::saveSpinnerWhileSaving()
{
    Rig rig;
    rig.open(7, kUntitled, "");
    QVERIFY(!rig.editor->saveSpinner()->isVisibleTo(rig.editor.get()));
    QTest::keyClick(rig.text(), Qt::Key_A);
    // The first key saves at once, so one save is under way as soon as the key returns and the
    // spinner is visible.
    QCOMPARE(rig.service->savesUnderWay(), 1);
    QVERIFY(rig.editor->saveSpinner()->isVisibleTo(rig.editor.get()));
    const QRect title = rig.editor->titleLabel()->geometry();
    const QRect spinner = rig.editor->saveSpinner()->geometry();
    QCOMPARE(spinner.size(), QSize(14, 14));
    // The 14 px spinner sits 8 px to the right of the title label's right edge.
    QCOMPARE(spinner.left() - (title.left() + title.width()), 8);
    // Draining events lets the save finish, after which the count drops to 0 and the spinner
    // hides.
    drainEvents();
    QCOMPARE(rig.service->savesUnderWay(), 0);
    QVERIFY(!rig.editor->saveSpinner()->isVisibleTo(rig.editor.get()));
}

void TestNoteEditor::openButtonOpensPrompter()
{
    Rig rig;
    rig.open(7, kUntitled, "");
    QCOMPARE(rig.editor->openButton()->toolTip(), QStringLiteral("打开"));
    const QRect button = rig.editor->openButton()->geometry();
    // The button keeps an 8 px margin from the editor's right edge; a click calls the open
    // callback once.
    QCOMPARE(rig.editor->width() - (button.left() + button.width()), 8);
    QTest::mouseClick(rig.editor->openButton(), Qt::LeftButton);
    QCOMPARE(rig.opened, 1);
}

void TestNoteEditor::schemesColourTheArea_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("countBackground");
    QTest::newRow("light") << false << QColor(0xff, 0xff, 0xff) << QColor(0xf5, 0xf5, 0xf5);
    QTest::newRow("dark") << true << QColor(0x21, 0x21, 0x21) << QColor(0x42, 0x42, 0x42);
}

void TestNoteEditor::schemesColourTheArea()
{
    QFETCH(bool, dark);
    QFETCH(QColor, background);
    QFETCH(QColor, countBackground);
    Rig rig;
    rig.open(3, QStringLiteral("Hello world"), treeOf(kTwoWords));
    rig.editor->setColorScheme(dark ? ColorScheme::Dark : ColorScheme::Light);
    const QImage shot = rig.editor->grab().toImage();
    // The background is sampled in two places: near the bottom middle of the text area and near
    // the top-left corner.
    QCOMPARE(shot.pixelColor(rig.editor->width() / 2, rig.editor->height() - 60), background);
    QCOMPARE(shot.pixelColor(4, 10), background);
    const QRect count = rig.editor->countLabel()->geometry();
    QCOMPARE(count.height(), 24);
    // The count box is 24 px high and sits in the editor's bottom-right corner.
    QCOMPARE(count.bottomRight(), rig.editor->rect().bottomRight());
    QCOMPARE(shot.pixelColor(count.right() - 2, count.center().y()), countBackground);
    // One pixel in from the box's top-left corner shows the area background, because that corner
    // is rounded.
    QCOMPARE(shot.pixelColor(count.left() + 1, count.top() + 1), background); // rounded corner
}

void TestNoteEditor::everyNodeAndMarkIsRendered()
{
    Rig rig;
    rig.open(3, QStringLiteral("T"),
        treeOf(QStringLiteral(
            "doc(h1(\"T\"), p(b(\"b\"), i(\"i\"), s(\"s\"), c(\"c\"), hl(\"h\"), br, \"n\"), h(3, "
            "\"three\"), "
            "ol(3, li(p(\"x\")), li(p(\"y\"), ul(li(p(\"z\"))))), bq(p(\"q\")), hr, code(\"k\"))")));
    QTextDocument* document = rig.text()->document();
    // Returns the fragment at the given index within a block by stepping a block iterator that
    // many times.
    const auto fragment = [&](int block, int index) {
        auto it = document->findBlockByNumber(block).begin();
        for (int i = 0; i < index; ++i) {
            ++it;
        }
        return it.fragment();
    };
    const int body = fragment(1, 0).charFormat().property(QTextFormat::FontPixelSize).toInt();
    // The title is twice the body's pixel size and the level-3 heading 1.17 times it, rounded.
    QCOMPARE(document->firstBlock().charFormat().property(QTextFormat::FontPixelSize).toInt(), 2 * body);
    QCOMPARE(fragment(2, 0).charFormat().property(QTextFormat::FontPixelSize).toInt(), qRound(1.17 * body));
    QCOMPARE(fragment(1, 0).charFormat().fontWeight(), int(QFont::Bold));
    QVERIFY(fragment(1, 1).charFormat().fontItalic());
    QVERIFY(fragment(1, 2).charFormat().fontStrikeOut());
    // The c mark is drawn in the same grey as its background, which uses that grey at alpha 26.
    QCOMPARE(fragment(1, 3).charFormat().foreground().color(), QColor(0x61, 0x61, 0x61));
    QCOMPARE(fragment(1, 3).charFormat().background().color(), QColor(0x61, 0x61, 0x61, 26));
    QVERIFY(fragment(1, 4).charFormat().background().style() != Qt::NoBrush);
    QCOMPARE(
        document->findBlockByNumber(1).text(), QStringLiteral("bisch") + QChar(0x2028) + QStringLiteral("n"));
    // Blocks 3 and 4 are the ordered list items, numbered from the list's start of 3; block 5 is
    // the nested bullet item.
    QCOMPARE(NoteRenderer::markerText(document->findBlockByNumber(3)), QStringLiteral("3."));
    QCOMPARE(NoteRenderer::markerText(document->findBlockByNumber(4)), QStringLiteral("4."));
    QCOMPARE(NoteRenderer::markerText(document->findBlockByNumber(5)), QStringLiteral("•"));
    // Block 6 is the quoted paragraph, block 7 the rule and block 8 the code block, each checked
    // through its own format property.
    QVERIFY(!document->findBlockByNumber(6)
                 .blockFormat()
                 .property(NoteRenderer::QuoteBarsProperty)
                 .toList()
                 .isEmpty());
    QVERIFY(document->findBlockByNumber(7).blockFormat().property(NoteRenderer::RuleProperty).toBool());
    QVERIFY(fragment(8, 0).charFormat().fontFixedPitch());
}

// QTEST_MAIN supplies main with the application object the widgets need; the .moc include is
// required because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestNoteEditor)
#include "TestNoteEditor.moc"
