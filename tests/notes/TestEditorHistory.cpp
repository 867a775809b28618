// Undo history: grouping of quick changes in one place, the 100-step limit, discarding on load.
#include "EditorNotation.h"
#include "support/VirtualClock.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

// Each test builds its own VirtualClock and editor, so neither the clock's time nor the undo
// history carries over from one test to the next.
class TestEditorHistory : public QObject {
    Q_OBJECT
private slots:
    void quickChangesJoinOneStep_data();
    void quickChangesJoinOneStep();
    void changesElsewhereStartANewStep();
    void limitIsOneHundredSteps();
    void loadingAnotherNoteDiscardsHistory();
    void newChangeDropsRedo();
    void undoRestoresSelectionAndCount();
};

namespace {
// The cursor mark sits after "ab" in the third top-level block, content[2], which the tests type
// into and read back.
const QString kStart = QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"ab|\"))");

// The clock moves before each character, so even the first one comes gapMs after the load. Each
// character is its own insertText call, which the history may join with the others or keep apart.
void typeSlowly(RichTextEditor& editor, VirtualClock& clock, const QString& text, qint64 gapMs)
{
    for (QChar c : text) {
        clock.advance(gapMs);
        editor.insertText(QString(c));
    }
}
} // namespace

void TestEditorHistory::quickChangesJoinOneStep_data()
{
    QTest::addColumn<qint64>("gapMs");
    QTest::addColumn<int>("undosToStart");
    // These rows bound the joining pause. At 0 and 499 ms all twelve characters form one step,
    // while at 500 ms each character gets its own step, twelve in all.
    QTest::newRow("no pause") << qint64(0) << 1;
    QTest::newRow("499 ms apart") << qint64(499) << 1;
    QTest::newRow("500 ms apart") << qint64(500) << 12;
}

void TestEditorHistory::quickChangesJoinOneStep()
{
    QFETCH(qint64, gapMs);
    QFETCH(int, undosToStart);
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, kStart).isEmpty());
    const Node original = editor.document();
    typeSlowly(editor, clock, QStringLiteral("twelve chars"), gapMs);
    QCOMPARE(plainText(editor.document().content[2]), QStringLiteral("abtwelve chars"));
    QCOMPARE(editor.undoDepth(), undosToStart);
    QVERIFY(editor.handleKey(Qt::Key_Z, Qt::ControlModifier));
    // With one joined step, a single undo returns to the loaded tree; with twelve steps it takes
    // back only the last character.
    if (undosToStart == 1) {
        QCOMPARE(editor.document(), original);
    } else {
        QCOMPARE(plainText(editor.document().content[2]), QStringLiteral("abtwelve char"));
    }
}

void TestEditorHistory::changesElsewhereStartANewStep()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(
        loadNotation(editor, QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"ab|\"), p(\"cd\"))")).isEmpty());
    editor.insertText(QStringLiteral("1"));
    // A change in another block right away (a command, not a click) is another place.
    clock.advance(10);
    // Collapsing the selection onto its own head leaves the cursor where "1" was typed, so Return
    // splits that block.
    editor.setSelection(Selection::text(editor.selection().head, editor.selection().head));
    editor.handleKey(Qt::Key_Return, Qt::NoModifier);
    clock.advance(10);
    editor.insertText(QStringLiteral("2"));
    // Printing the expected tree with the editor's own selection makes this a check of the
    // document alone.
    QCOMPARE(printEditor(editor),
        printNotation(
            parseNotation(QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"ab1\"), p(\"2|\"), p(\"cd\"))")).doc,
            editor.selection()));
    // Typing, then a bold toggle over an earlier range far away: separate steps.
    editor.setSelection(Selection::text(1, 2));
    clock.advance(10);
    // The bold falls on positions 1 to 2, the title's "T" in the first block, far from where the
    // typing happened.
    editor.handleKey(Qt::Key_B, Qt::ControlModifier);
    QVERIFY(editor.undoDepth() >= 2);
    editor.handleKey(Qt::Key_Z, Qt::ControlModifier);
    // One undo clears the bold on the title yet keeps the typed "2", so the toggle was a step of
    // its own.
    QCOMPARE(editor.document().content[0].content.front().marks, Marks(0));
    QCOMPARE(plainText(editor.document().content[3]), QStringLiteral("2"));
}

void TestEditorHistory::limitIsOneHundredSteps()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, kStart).isEmpty());
    // At 600 ms apart, each of the 150 insertions is past the joining pause and becomes its own
    // step, so the depth stops at 100.
    for (int i = 0; i < 150; ++i) {
        clock.advance(600);
        editor.insertText(QStringLiteral("z"));
    }
    QCOMPARE(editor.undoDepth(), 100);
    int undone = 0;
    // The loop ends once a handled Ctrl+Z leaves nothing more to undo.
    while (editor.handleKey(Qt::Key_Z, Qt::ControlModifier) && editor.canUndo()) {
        ++undone;
    }
    QVERIFY(!editor.canUndo());
    // The oldest 50 changes fell out of the history.
    QCOMPARE(plainText(editor.document().content[2]), QStringLiteral("ab") + QString(50, QLatin1Char('z')));
}

void TestEditorHistory::loadingAnotherNoteDiscardsHistory()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, kStart).isEmpty());
    editor.insertText(QStringLiteral("q"));
    QVERIFY(editor.canUndo());
    editor.load(encodeTree(defaultNoteDocument()));
    QVERIFY(!editor.canUndo());
    // With an empty history, Ctrl+Z is still reported as handled and leaves the loaded document as
    // it was.
    QVERIFY(editor.handleKey(Qt::Key_Z, Qt::ControlModifier));
    QCOMPARE(editor.document(), defaultNoteDocument());
}

void TestEditorHistory::newChangeDropsRedo()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, kStart).isEmpty());
    editor.insertText(QStringLiteral("q"));
    editor.undo();
    QVERIFY(editor.canRedo());
    // The 1000 ms pause keeps "r" from joining anything, and its change alone empties the redo
    // list.
    clock.advance(1000);
    editor.insertText(QStringLiteral("r"));
    QVERIFY(!editor.canRedo());
    QCOMPARE(plainText(editor.document().content[2]), QStringLiteral("abr"));
}

void TestEditorHistory::undoRestoresSelectionAndCount()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    // The anchor mark after "a" and the head after "c" select "bc", so Backspace removes two
    // characters.
    QVERIFY(loadNotation(editor, QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"a^bc|d\"))")).isEmpty());
    const Selection before = editor.selection();
    const qint64 count = editor.characterCount();
    int changes = 0;
    // The callback is set after loading, so the load itself is not counted.
    editor.setChangeCallback([&] { ++changes; });
    editor.handleKey(Qt::Key_Backspace, Qt::NoModifier);
    QCOMPARE(editor.characterCount(), count - 2);
    editor.handleKey(Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(editor.selection(), before);
    QCOMPARE(editor.characterCount(), count);
    // The Backspace and the undo each call the callback once, and Ctrl+Y then brings the
    // two-character deletion back.
    QCOMPARE(changes, 2);
    editor.handleKey(Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(editor.characterCount(), count - 2);
}

QTEST_GUILESS_MAIN(TestEditorHistory)
#include "TestEditorHistory.moc"
