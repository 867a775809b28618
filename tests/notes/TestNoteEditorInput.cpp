// The editing view driven by real key, mouse, input-method, clipboard and drag events: caret moves
// and selections reach the model, an input method's commit fires typing rules, copy-then-paste keeps
// rich content, dragging a selection moves it.
#include "EditorNotation.h"
#include "EditorViewInStep.h"
#include "WidgetKeyScript.h"
#include "notes/editor/RichTextEditor.h"
#include "notes/widgets/EditorTextView.h"
#include "support/VirtualClock.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QRandomGenerator>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <map>

using namespace kavro;
using namespace kavro::test;

// Each slot is one QtTest test; a slot ending in _data fills the rows of the test with the same
// name, and that test reads them back with QFETCH.
class TestNoteEditorInput : public QObject {
    Q_OBJECT
private slots:
    void structuralTypingKeepsViewInStep_data();
    void structuralTypingKeepsViewInStep();
    void randomEditingKeepsViewInStep();
    void caretMoves_data();
    void caretMoves();
    void mouseSelects_data();
    void mouseSelects();
    void gapCursorBesideFinalRule();
    void wordKeysUseTheModelsWords();
    void inputMethodPreeditThenCommit();
    void inputMethodCommitFiresMarkRule();
    void copyThenPasteRoundTrip();
    void cutRemovesAndPasteRestores();
    void dragMovesSelection();
    void contextMenuActions();
};

namespace {

// Loads an editor model from notation and puts a shown, focused view over it; tests send events to
// the view, then read the model through print() or editor.selection().
struct ViewRig {
    // Declared before editor because editor's initializer takes the clock, and members are built
    // in declaration order.
    VirtualClock clock;
    RichTextEditor editor { clock };
    // Created only in the constructor, after the notation has loaded into the editor.
    std::unique_ptr<EditorTextView> view;

    explicit ViewRig(const QString& notation)
    {
        // loadNotation reports a problem as text; an empty string means the tree and its selection
        // loaded.
        const QString error = loadNotation(editor, notation);
        if (!error.isEmpty()) {
            // qFatal ends the whole test run, not only the current test, when a fixture string
            // cannot load.
            qFatal("%s", qPrintable(error));
        }
        view = std::make_unique<EditorTextView>(editor);
        view->resize(600, 400);
        view->show();
        view->activateWindow();
        // Key clicks reach the focused widget of the active window, so the rig waits for the
        // window to become active before any test sends input.
        if (!QTest::qWaitForWindowActive(view.get())) {
            qFatal("window not active");
        }
        view->setFocus();
    }
    QString print() const { return printEditor(editor); }
    // Maps a model position to the view document's position, puts a cursor there and returns the
    // centre of its caret rectangle. In kText, 14 lies between "tw" and "o": the title's text runs
    // 1 to 6, the paragraph's text starts at 8, and "one tw" is six characters.
    QPoint pointAt(int modelPos) const
    {
        QTextCursor cursor(view->document());
        cursor.setPosition(view->viewDocument().toView(modelPos));
        return view->cursorRect(cursor).center();
    }
};

// Parses and reprints the expected notation, so it is compared in the same printed form that
// print() produces rather than as typed.
QString expect(const QString& notation)
{
    const NotatedDoc parsed = parseNotation(notation);
    return printNotation(parsed.doc, parsed.selection);
}

// Shared fixture: a title and two paragraphs, short enough that one page-down reaches the last
// paragraph.
const QString kText = QStringLiteral("doc(h1(\"Title\"), p(\"one two three\"), p(\"four\"))");

} // namespace

void TestNoteEditorInput::structuralTypingKeepsViewInStep_data()
{
    // In each row, start is notation holding the caret and keys is a script for playWidgetKeys
    // (quoted text is typed, other words are key chords). Expected is the final tree, or empty to
    // skip that comparison.
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("expected");
    QTest::newRow("paragraph, heading, list and quote typed below an empty title")
        << QStringLiteral("doc(h1(\"\"), p(\"|\"))")
        << QStringLiteral("\"Lesson one\" Enter \"# Opening\" Enter \"- first point\" Enter \"second point\" "
                          "Enter Enter \"> a quote here\"")
        << QStringLiteral("doc(h1(\"\"), p(\"Lesson one\"), h1(\"Opening\"), ul(li(p(\"first point\")), "
                          "li(p(\"second point\"))), bq(p(\"a quote here|\")))");
    // This row has no expected tree, so it checks only that the view stays in step while blocks
    // are built, taken apart and undone.
    QTest::newRow("nested list, rule and code block, then taken apart")
        << QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"|\"))")
        << QStringLiteral(
               "\"1. one\" Enter \"two\" Tab Enter Enter Enter \"---\" \"```\" Enter \"code\" Enter Enter "
               "Enter \"> q\" Backspace Backspace Backspace Up Up Ctrl+Backspace Ctrl+Z Ctrl+Z Ctrl+Y")
        << QString();
    // These are the first row's keys, started in the title instead. The expected tree keeps "#
    // Opening" as a plain paragraph and leaves the original empty paragraph last.
    QTest::newRow("title, heading, list and quote typed at the end of a new note")
        << QStringLiteral("doc(h1(\"|\"), p(\"\"))")
        << QStringLiteral("\"Lesson one\" Enter \"# Opening\" Enter \"- first point\" Enter \"second point\" "
                          "Enter Enter \"> a quote here\"")
        << QStringLiteral("doc(h1(\"Lesson one\"), p(\"# Opening\"), ul(li(p(\"first point\")), "
                          "li(p(\"second point\"))), bq(p(\"a quote here|\")), p(\"\"))");
}

// After every key the widget's document looks exactly like a fresh rendering of the model's tree, so
// the caret mapped back from it lands where the model has it.
void TestNoteEditorInput::structuralTypingKeepsViewInStep()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, expected);
    ViewRig rig(start);
    // Side insets and a tail height change the view's layout, so the in-step check after every key
    // runs with both of them set.
    rig.view->setSideInsets(24);
    rig.view->setTailHeight(200);
    QString failure;
    // Runs after each key. It records the first difference together with the key that caused it
    // and returns false, and the run is then reported as not played.
    const bool played = playWidgetKeys(rig.view.get(), keys, [&](const QString& key) {
        const QString difference = viewOutOfStep(*rig.view, rig.editor);
        if (!difference.isEmpty()) {
            failure = QStringLiteral("after %1: %2").arg(key, difference);
        }
        return difference.isEmpty();
    });
    QVERIFY2(played, qPrintable(failure));
    // An empty expected tree, as in the second row, leaves only the in-step check.
    if (!expected.isEmpty()) {
        QCOMPARE(rig.print(), expect(expected));
    }
}

// Random structural editing through real key events, with fixed seeds: the widget's document never
// drifts from the model's tree, wherever in the note the keys land.
void TestNoteEditorInput::randomEditingKeepsViewInStep()
{
    // Pool for the random scripts. "Enter" is listed twice, so it is drawn about twice as often as
    // any other entry.
    const QStringList keys { QStringLiteral("\"- \""), QStringLiteral("\"> \""), QStringLiteral("\"1. \""),
        QStringLiteral("\"## \""), QStringLiteral("\"---\""), QStringLiteral("\"```\""),
        QStringLiteral("\"ab\""), QStringLiteral("\"word \""), QStringLiteral("Enter"),
        QStringLiteral("Enter"), QStringLiteral("Backspace"), QStringLiteral("Delete"), QStringLiteral("Tab"),
        QStringLiteral("Shift+Tab"), QStringLiteral("Up"), QStringLiteral("Down"), QStringLiteral("Left"),
        QStringLiteral("Right"), QStringLiteral("Ctrl+End"), QStringLiteral("Ctrl+Home"),
        QStringLiteral("Ctrl+Z"), QStringLiteral("Ctrl+Y"), QStringLiteral("Ctrl+Shift+B"),
        QStringLiteral("Ctrl+Shift+8"), QStringLiteral("Ctrl+Shift+7"), QStringLiteral("Ctrl+Alt+C"),
        QStringLiteral("Ctrl+Alt+2"), QStringLiteral("Shift+Enter"), QStringLiteral("Ctrl+Backspace"),
        QStringLiteral("Shift+Up"), QStringLiteral("Ctrl+A") };
    // 40 seeds with 30 keys each; a given seed always builds the same script, so the seed in a
    // failure message repeats the run.
    for (quint32 seed = 1; seed <= 40; ++seed) {
        // A fixed base plus the seed makes each script repeatable.
        QRandomGenerator random(0x5eed0000u + seed);
        ViewRig rig(QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"|\"))"));
        rig.view->setTailHeight(200);
        QString script;
        for (int i = 0; i < 30; ++i) {
            // bounded(n) returns 0 to n-1, which is always a valid index into keys.
            script += keys.at(random.bounded(static_cast<int>(keys.size()))) + QLatin1Char(' ');
        }
        QString failure;
        // Holds the printed model from before the current key, so a failure names the state the
        // failing key started from. It is updated only after the check.
        QString before = rig.print();
        const bool played = playWidgetKeys(rig.view.get(), script, [&](const QString& key) {
            const QString difference = viewOutOfStep(*rig.view, rig.editor);
            if (!difference.isEmpty()) {
                failure = QStringLiteral("seed %1, script %2, from %3 after %4: %5")
                              .arg(seed)
                              .arg(script, before, key, difference);
            }
            before = rig.print();
            return difference.isEmpty();
        });
        QVERIFY2(played, qPrintable(failure));
    }
}

void TestNoteEditorInput::caretMoves_data()
{
    QTest::addColumn<QString>("start");
    // A QKeyCombination column carries the key and its modifiers together; times is how many
    // clicks are sent.
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("expected");
    // Puts the marked text in place of kText's middle paragraph, so each row spells out only the
    // part that changes.
    const auto with = [](const QString& marked) {
        return QString(kText).replace(QStringLiteral("one two three"), marked);
    };
    QTest::newRow("right") << with("|one two three") << QKeyCombination(Qt::Key_Right) << 2
                           << with("on|e two three");
    // Left at the paragraph's start crosses into the previous block and stops at the end of the
    // title.
    QTest::newRow("left over block start")
        << with("|one two three") << QKeyCombination(Qt::Key_Left) << 1
        << QStringLiteral("doc(h1(\"Title|\"), p(\"one two three\"), p(\"four\"))");
    QTest::newRow("end") << with("one |two three") << QKeyCombination(Qt::Key_End) << 1
                         << with("one two three|");
    QTest::newRow("home") << with("one two| three") << QKeyCombination(Qt::Key_Home) << 1
                          << with("|one two three");
    QTest::newRow("word right") << with("|one two three")
                                << QKeyCombination(Qt::ControlModifier, Qt::Key_Right) << 2
                                << with("one two |three");
    QTest::newRow("word left") << with("one two three|") << QKeyCombination(Qt::ControlModifier, Qt::Key_Left)
                               << 1 << with("one two |three");
    QTest::newRow("down") << with("|one two three") << QKeyCombination(Qt::Key_Down) << 1
                          << QStringLiteral("doc(h1(\"Title\"), p(\"one two three\"), p(\"|four\"))");
    QTest::newRow("up") << with("|one two three") << QKeyCombination(Qt::Key_Up) << 1
                        << QStringLiteral("doc(h1(\"|Title\"), p(\"one two three\"), p(\"four\"))");
    QTest::newRow("document end") << with("|one two three")
                                  << QKeyCombination(Qt::ControlModifier, Qt::Key_End) << 1
                                  << QStringLiteral("doc(h1(\"Title\"), p(\"one two three\"), p(\"four|\"))");
    QTest::newRow("document start") << with("one| two three")
                                    << QKeyCombination(Qt::ControlModifier, Qt::Key_Home) << 1
                                    << QStringLiteral(
                                           "doc(h1(\"|Title\"), p(\"one two three\"), p(\"four\"))");
    // The note is short, so a single page-down reaches the start of the last paragraph.
    QTest::newRow("page down") << with("|one two three") << QKeyCombination(Qt::Key_PageDown) << 1
                               << QStringLiteral("doc(h1(\"Title\"), p(\"one two three\"), p(\"|four\"))");
    // In the Shift rows the anchor (^) stays where the caret started and the head (|) moves.
    QTest::newRow("shift end") << with("one |two three") << QKeyCombination(Qt::ShiftModifier, Qt::Key_End)
                               << 1 << with("one ^two three|");
    // Two Ctrl+Shift+Left from the end pass "three" and then "two", leaving the head before "two"
    // and the anchor at the end.
    QTest::newRow("shift word left") << with("one two three|")
                                     << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Left)
                                     << 2 << with("one |two three^");
    QTest::newRow("shift down") << with("|one two three") << QKeyCombination(Qt::ShiftModifier, Qt::Key_Down)
                                << 1
                                << QStringLiteral("doc(h1(\"Title\"), p(\"^one two three\"), p(\"|four\"))");
    QTest::newRow("shift document start")
        << with("one| two three") << QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Home)
        << 1 << QStringLiteral("doc(h1(\"|Title\"), p(\"one^ two three\"), p(\"four\"))");
}

void TestNoteEditorInput::caretMoves()
{
    QFETCH(QString, start);
    QFETCH(QKeyCombination, key);
    QFETCH(int, times);
    QFETCH(QString, expected);
    ViewRig rig(start);
    // Each click goes to the view with the row's modifiers; the model changes only through the
    // view's key handling.
    for (int i = 0; i < times; ++i) {
        QTest::keyClick(rig.view.get(), key.key(), key.keyboardModifiers());
    }
    QCOMPARE(rig.print(), expect(expected));
    // The view shows what the model holds.
    const Selection sel = rig.editor.selection();
    // The view cursor's position and anchor must equal the model's head and anchor mapped to view
    // positions, so the view also shows the selection's direction.
    QCOMPARE(rig.view->textCursor().position(), rig.view->viewDocument().toView(sel.head));
    QCOMPARE(rig.view->textCursor().anchor(), rig.view->viewDocument().toView(sel.anchor));
}

void TestNoteEditorInput::mouseSelects_data()
{
    // gesture picks the mouse sequence; in the expected trees | is the head and ^ is the anchor.
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QString>("expected");
    QTest::newRow("click") << QStringLiteral("click")
                           << QStringLiteral("doc(h1(\"Title\"), p(\"one tw|o three\"), p(\"four\"))");
    QTest::newRow("drag over two blocks") << QStringLiteral(
        "drag") << QStringLiteral("doc(h1(\"Title\"), p(\"one ^two three\"), p(\"fo|ur\"))");
    QTest::newRow("double click word") << QStringLiteral(
        "double") << QStringLiteral("doc(h1(\"Title\"), p(\"one ^two| three\"), p(\"four\"))");
    QTest::newRow("triple click block") << QStringLiteral(
        "triple") << QStringLiteral("doc(h1(\"Title\"), p(\"^one two three|\"), p(\"four\"))");
}

void TestNoteEditorInput::mouseSelects()
{
    QFETCH(QString, gesture);
    QFETCH(QString, expected);
    ViewRig rig(kText);
    // Mouse events are sent to the viewport widget, not to the view itself.
    QWidget* viewport = rig.view->viewport();
    const QPoint inTwo = rig.pointAt(14); // between "tw" and "o"
    if (gesture == QLatin1String("click")) {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, inTwo);
    } else if (gesture == QLatin1String("drag")) {
        // Drags from 12 (before "two") to 25. The last paragraph's text starts at 23, so 25 lies
        // after "fo", and the selection crosses a block boundary.
        QTest::mousePress(viewport, Qt::LeftButton, {}, rig.pointAt(12));
        QTest::mouseMove(viewport, rig.pointAt(25));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, rig.pointAt(25));
    } else {
        // The double and triple rows send a click first, then the double click; the triple row
        // adds one more click. The expected trees show a word, then the whole paragraph, selected.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, inTwo);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, inTwo);
        if (gesture == QLatin1String("triple")) {
            QTest::mouseClick(viewport, Qt::LeftButton, {}, inTwo);
        }
    }
    QCOMPARE(rig.print(), expect(expected));
}

void TestNoteEditorInput::gapCursorBesideFinalRule()
{
    // The caret sits at the end of the paragraph just before a final rule, so Down has no text
    // below it to reach.
    ViewRig rig(QStringLiteral("doc(h1(\"T\"), p(\"x|\"), hr)"));
    QTest::keyClick(rig.view.get(), Qt::Key_Down);
    // Instead, Down gives a gap selection after the rule, at the model's end position.
    QCOMPARE(rig.editor.selection().kind, Selection::Kind::Gap);
    QCOMPARE(rig.editor.selection().head, rig.editor.model().size());
    // Typing at the gap makes a new paragraph after the rule, holding the typed text.
    QTest::keyClicks(rig.view.get(), QStringLiteral("a"));
    QCOMPARE(rig.print(), expect(QStringLiteral("doc(h1(\"T\"), p(\"x\"), hr, p(\"a|\"))")));
}

// Ctrl+arrows and double-click in the view go by the model's words (dictionary words in Chinese).
void TestNoteEditorInput::wordKeysUseTheModelsWords()
{
    // The expected trees show word moves stopping after two characters, not per character,
    // although the text has no spaces.
    ViewRig rig(QStringLiteral("doc(h1(\"T\"), p(\"|我们今天发布新版本\"))"));
    QTest::keyClick(rig.view.get(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(rig.print(), expect(QStringLiteral("doc(h1(\"T\"), p(\"我们|今天发布新版本\"))")));
    QTest::keyClick(rig.view.get(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(rig.print(), expect(QStringLiteral("doc(h1(\"T\"), p(\"我们^今天|发布新版本\"))")));
    QCOMPARE(rig.view->textCursor().selectedText(), QStringLiteral("今天"));
    // Right with a selection collapses it at its end, after 今天; Ctrl+Backspace then removes that
    // word.
    QTest::keyClick(rig.view.get(), Qt::Key_Right);
    QTest::keyClick(rig.view.get(), Qt::Key_Backspace, Qt::ControlModifier);
    QCOMPARE(rig.print(), expect(QStringLiteral("doc(h1(\"T\"), p(\"我们|发布新版本\"))")));
    // Model position where block 1's text starts. Adding 5 lands before the sixth character, 版,
    // and the double click there selects the word 版本.
    const int start = rig.editor.model().contentStart({ 1 });
    QTest::mouseDClick(rig.view->viewport(), Qt::LeftButton, {}, rig.pointAt(start + 5));
    QCOMPARE(rig.print(), expect(QStringLiteral("doc(h1(\"T\"), p(\"我们发布新^版本|\"))")));
}

void TestNoteEditorInput::inputMethodPreeditThenCommit()
{
    ViewRig rig(QStringLiteral("doc(h1(\"T\"), p(\"wait..|\"))"));
    // A pre-edit of "ni" with no attributes; it is expected in the block layout's pre-edit area
    // only.
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QApplication::sendEvent(rig.view.get(), &preedit);
    // Shown in place, not in the document.
    QCOMPARE(rig.print(), expect(QStringLiteral("doc(h1(\"T\"), p(\"wait..|\"))")));
    QCOMPARE(rig.view->textCursor().block().layout()->preeditAreaText(), QStringLiteral("ni"));
    QCOMPARE(rig.view->textCursor().block().text(), QStringLiteral("wait.."));
    // An empty event with a commit string replaces the pre-edit. The "." after ".." fires the
    // typing rule that makes "…", and the pre-edit area is emptied.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("."));
    QApplication::sendEvent(rig.view.get(), &commit);
    QCOMPARE(rig.print(), expect(QStringLiteral("doc(h1(\"T\"), p(\"wait…|\"))")));
    QCOMPARE(rig.view->textCursor().block().layout()->preeditAreaText(), QString());
    QCOMPARE(rig.view->textCursor().block().text(), QStringLiteral("wait…"));
}

void TestNoteEditorInput::inputMethodCommitFiresMarkRule()
{
    ViewRig rig(QStringLiteral("doc(h1(\"T\"), p(\"see **bol|\"))"));
    // The input method replaces the "l" before the cursor by "ld**".
    QInputMethodEvent commit;
    // Replacement start -1 and length 1 remove the one character before the caret before
    // inserting, so "bol" becomes "bold**". The closing ** then applies the bold rule, which drops
    // the asterisks and marks "bold".
    commit.setCommitString(QStringLiteral("ld**"), -1, 1);
    QApplication::sendEvent(rig.view.get(), &commit);
    QCOMPARE(rig.print(), expect(QStringLiteral("doc(h1(\"T\"), p(\"see \", b(\"bold\"), \"|\"))")));
}

void TestNoteEditorInput::copyThenPasteRoundTrip()
{
    // The selection runs from the empty paragraph after the title to the empty last paragraph,
    // covering a heading, a list with bold text, an italic quote and a code block.
    ViewRig rig(QStringLiteral("doc(h1(\"T\"), p(\"^\"), h2(\"Head\"), ul(li(p(\"a \", b(\"bold\"))), "
                               "li(p(\"b\"))), bq(p(i(\"q\"))), code(\"x\"), p(\"|\"))"));
    QTest::keyClick(rig.view.get(), Qt::Key_C, Qt::ControlModifier);
    // The copy must offer HTML; the paste below must also keep block types and marks.
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasHtml());
    // Ctrl+End puts the caret in the empty last paragraph, where the paste lands.
    QTest::keyClick(rig.view.get(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(rig.view.get(), Qt::Key_V, Qt::ControlModifier);
    const Node& doc = rig.editor.document();
    // The pasted copy repeats the copied blocks after them.
    // (The empty paragraphs at the two ends carry nothing: the copy lands in place of the empty last one.)
    QVERIFY2(doc.content.size() == 10, qPrintable(rig.print()));
    // Prints four top-level blocks starting at index from as a standalone doc with a cursor at 0,
    // so two ranges compare by content alone. After the paste, blocks 2 to 5 are the originals and
    // 6 to 9 the copy.
    const auto blocks = [&](int from) {
        return printNotation(
            Node::make(NodeType::Doc, { doc.content.begin() + from, doc.content.begin() + from + 4 }),
            Selection::cursor(0));
    };
    QCOMPARE(blocks(6), blocks(2));
}

void TestNoteEditorInput::cutRemovesAndPasteRestores()
{
    // The selection covers exactly the bold "this" between plain text.
    ViewRig rig(QStringLiteral("doc(h1(\"T\"), p(\"keep ^\", b(\"this\"), \"|!\"))"));
    QTest::keyClick(rig.view.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(rig.print(), expect(QStringLiteral("doc(h1(\"T\"), p(\"keep |!\"))")));
    // The plain-text clipboard flavour holds the text without its mark; the paste that follows
    // shows the bold mark comes back.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("this"));
    QTest::keyClick(rig.view.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(rig.print(), expect(QStringLiteral("doc(h1(\"T\"), p(\"keep \", b(\"this\"), \"|!\"))")));
}

void TestNoteEditorInput::dragMovesSelection()
{
    ViewRig rig(QStringLiteral("doc(h1(\"T\"), p(\"move ^me|\"), p(\"to: \"))"));
    // The view builds the mime data for a drag of its selection. The test owns it and sends the
    // drag events itself instead of running a real drag.
    std::unique_ptr<QMimeData> mime(rig.view->dragMimeData());
    // size() - 1 is the end of the last paragraph's text, after "to: ", just inside its closing.
    const QPoint target = rig.pointAt(rig.editor.model().size() - 1);
    QDragEnterEvent enter(target, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(rig.view->viewport(), &enter);
    // A drag move over text must be accepted and must show a drop line, a caret one pixel wide at
    // the target.
    QDragMoveEvent move(target, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(rig.view->viewport(), &move);
    QVERIFY(move.isAccepted());
    const QRect line = rig.view->dropLineRect();
    QCOMPARE(line.width(), 1);
    // The line either contains the target point or lies within one pixel of its x.
    QVERIFY(line.contains(QPoint(target.x(), target.y())) || qAbs(line.left() - target.x()) <= 1);
    QDropEvent drop(target, Qt::MoveAction | Qt::CopyAction, mime.get(), Qt::LeftButton, {});
    QApplication::sendEvent(rig.view->viewport(), &drop);
    // Dropping removes the drop line.
    QVERIFY(rig.view->dropLineRect().isNull());
    QCOMPARE(plainText(rig.editor.document().content[1]), QStringLiteral("move "));
    QCOMPARE(plainText(rig.editor.document().content[2]), QStringLiteral("to: me"));
    // The drag source must not delete anything on its own.
    QCOMPARE(drop.dropAction(), Qt::CopyAction);
    // One undo restores both paragraphs, so the move is a single undo step.
    QTest::keyClick(rig.view.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(plainText(rig.editor.document().content[1]), QStringLiteral("move me"));
    QCOMPARE(plainText(rig.editor.document().content[2]), QStringLiteral("to: "));
}

void TestNoteEditorInput::contextMenuActions()
{
    ViewRig rig(QStringLiteral("doc(h1(\"T\"), p(\"a^bc|\"))"));
    // The menu reflects the state at creation. The test owns it and rebuilds it after each action
    // to read the new enabled states.
    std::unique_ptr<QMenu> menu(rig.view->createContextMenu());
    QStringList texts;
    std::map<QString, QAction*> byText;
    // Collects the action texts, skipping separators, and indexes the actions by text so they can
    // be triggered.
    const auto read = [&] {
        texts.clear();
        byText.clear();
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                texts << action->text();
                byText[action->text()] = action;
            }
        }
    };
    read();
    // Labels are compared exactly as the menu shows them, in order.
    QCOMPARE(texts,
        (QStringList { QStringLiteral("撤销"), QStringLiteral("重做"), QStringLiteral("剪切"),
            QStringLiteral("复制"), QStringLiteral("粘贴"), QStringLiteral("全选") }));
    // A fresh editor has no history, so both history entries start disabled.
    QVERIFY(!byText[QStringLiteral("撤销")]->isEnabled());
    QVERIFY(!byText[QStringLiteral("重做")]->isEnabled());
    // Triggering this entry removes the selected "bc", as a cut does.
    byText[QStringLiteral("剪切")]->trigger();
    QCOMPARE(rig.print(), expect(QStringLiteral("doc(h1(\"T\"), p(\"a|\"))")));
    menu.reset(rig.view->createContextMenu());
    read();
    // After the cut the selection is empty, so cut is disabled, and the history now has an entry
    // to undo.
    QVERIFY(!byText[QStringLiteral("剪切")]->isEnabled());
    QVERIFY(byText[QStringLiteral("撤销")]->isEnabled());
    byText[QStringLiteral("撤销")]->trigger();
    // Only the tree is compared here; the selection the undo restores is not part of this check.
    QVERIFY(rig.editor.document() == parseNotation(QStringLiteral("doc(h1(\"T\"), p(\"abc\"))")).doc);
    menu.reset(rig.view->createContextMenu());
    read();
    QVERIFY(byText[QStringLiteral("重做")]->isEnabled());
    // Redo replays the cut, caret included.
    byText[QStringLiteral("重做")]->trigger();
    QCOMPARE(rig.print(), expect(QStringLiteral("doc(h1(\"T\"), p(\"a|\"))")));
    menu.reset(rig.view->createContextMenu());
    read();
    // Select-all gives the model's All selection kind, not a text range.
    byText[QStringLiteral("全选")]->trigger();
    QCOMPARE(rig.editor.selection().kind, Selection::Kind::All);
}

QTEST_MAIN(TestNoteEditorInput)
#include "TestNoteEditorInput.moc"
