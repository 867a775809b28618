// The editor's rendered document and what the view needs from the model: change descriptions,
// re-rendering only what changed (checked against a full rendering), position mapping both ways,
// several listeners, input-method replacement as typing, clipboard data that paste reads back, and
// moving dragged content.
#include "EditorNotation.h"
#include "RenderedSignature.h"
#include "notes/editor/EditorClipboard.h"
#include "notes/editor/EditorViewDocument.h"
#include "support/VirtualClock.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace kavro;
using namespace kavro::test;

// Tests that use Rig keep a QTextDocument in step with the editor through a change listener. The
// others watch the editor's changes, selection, clipboard data and drops directly.
class TestEditorViewDocument : public QObject {
    Q_OBJECT
private slots:
    void incrementalRenderingMatchesFullRendering_data();
    void incrementalRenderingMatchesFullRendering();
    void typingReRendersOneBlock();
    void changeDescription_data();
    void changeDescription();
    void positionsMapBothWays();
    void listenersAreIndependent();
    void listenersEndWithTheirContext_data();
    void listenersEndWithTheirContext();
    void inputMethodReplacementCountsAsTyping();
    void copyThenPasteKeepsStructure_data();
    void copyThenPasteKeepsStructure();
    void plainTextOfSelection();
    void dropMovesContentInOneUndoStep();
    void dropInsideTheMovedSelectionIsRefused();
};

namespace {

// kRich gathers marks, a hard break, an ordered list starting at 3 with a nested bullet list, a
// quote, a rule, a two-line code block and a final paragraph that holds the cursor.
const QString kRich = QStringLiteral("doc(h1(\"Title\"), p(\"a \", b(\"bold\"), br, i(\"x\")), ol(3, "
                                     "li(p(\"one\")), li(p(\"two\"), ul(li(p(\"deep\"))))), "
                                     "bq(p(\"quoted\"), p(\"more\")), hr, code(\"x\\ny\"), p(\"end|\"))");

// Members are built in declaration order: the clock before the editor, the editor and the
// QTextDocument before the view, and the view before the listener that feeds it. Destruction runs
// the other way, so the document, which is the listener's context, ends before the editor.
struct Rig {
    VirtualClock clock;
    RichTextEditor editor { clock };
    QTextDocument document;
    EditorViewDocument view { editor, document };
    // The lambda captures this and forwards each EditorChange to view.apply, which is how edits
    // reach rig.document.
    int listener
        = editor.addChangeListener(&document, [this](const EditorChange& change) { view.apply(change); });
};

} // namespace

void TestEditorViewDocument::incrementalRenderingMatchesFullRendering_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::newRow("typing in a nested item")
        << QStringLiteral("doc(h1(\"T\"), p(\"x\"), ul(li(p(\"a\"), ol(li(p(\"b|\"))))))")
        << QStringLiteral("\"cd\"");
    QTest::newRow("enter splits an ordered item")
        << QStringLiteral("doc(h1(\"T\"), p(\"x\"), ol(4, li(p(\"ab|cd\")), li(p(\"z\"))))")
        << QStringLiteral("Enter");
    QTest::newRow("enter in the title")
        << QStringLiteral("doc(h1(\"Ti|tle\"), p(\"x\"))") << QStringLiteral("Enter");
    QTest::newRow("heading level") << QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"y|\"))")
                                   << QStringLiteral("Ctrl+Alt+3");
    QTest::newRow("quote and unquote") << QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"y|\"), p(\"z\"))")
                                       << QStringLiteral("Ctrl+Shift+B \"q\" Ctrl+Shift+B");
    QTest::newRow("list typed by pattern")
        << QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"|\"))") << QStringLiteral("\"- a\" Enter \"b\" Tab");
    QTest::newRow("rule by pattern") << QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"y\"), p(\"|\"))")
                                     << QStringLiteral("\"---\"");
    QTest::newRow("backspace joins blocks") << QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"y\"), p(\"|z\"))")
                                            << QStringLiteral("Backspace Backspace");
    // Named for selecting everything, this row drops kRich's cursor mark and prefixes the notation
    // with "all:".
    QTest::newRow("select all and delete")
        << QStringLiteral("all:") + QString(kRich).remove(QLatin1Char('|')) << QStringLiteral("Backspace");
    QTest::newRow("undo and redo a list") << QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"y|\"))")
                                          << QStringLiteral("Ctrl+Shift+7 Ctrl+Z Ctrl+Y");
    QTest::newRow("code block and out") << QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"y|\"))")
                                        << QStringLiteral("Ctrl+Alt+C \"a\" Shift+Enter \"b\"");
    QTest::newRow("cross-block delete")
        << QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"a^b\"), bq(p(\"c\"), p(\"d|e\")))")
        << QStringLiteral("Delete");
    QTest::newRow("paragraphs, a heading, a list and a quote typed by pattern")
        << QStringLiteral("doc(h1(\"\"), p(\"|\"))")
        << QStringLiteral(
               "\"Lesson one\" Enter \"# Opening\" Enter \"- first point\" Enter \"second point\" Enter "
               "Enter \"> a quote here\"");
    // The next rows remove a horizontal rule with Backspace or Delete in several places: between
    // paragraphs, after a quoted rule, at the note's end and before a list.
    QTest::newRow("backspace removes a rule between paragraphs")
        << QStringLiteral("doc(h1(\"T\"), p(\"x\"), hr, p(\"|a\"))") << QStringLiteral("Backspace");
    QTest::newRow("backspace removes a rule after a quoted rule")
        << QStringLiteral("doc(h1(\"T\"), p(\"x\"), bq(hr), hr, h2(\"|\"))") << QStringLiteral("Backspace");
    QTest::newRow("backspace removes the rule that ends the note")
        << QStringLiteral("doc(h1(\"T\"), p(\"x\"), bq(p(\"q\")), hr, gap)") << QStringLiteral("Backspace");
    QTest::newRow("delete removes a rule before a list")
        << QStringLiteral("doc(h1(\"T\"), p(\"x|\"), hr, ul(li(p(\"a\"))))") << QStringLiteral("Delete");
    QTest::newRow("bold over blocks")
        << QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"a^b\"), p(\"cd|e\"))") << QStringLiteral("Ctrl+B");
}

// Edits reach rig.document only through the listener, while fresh is rendered from the final tree
// in one pass. Equal signatures and equal block paths mean the incremental updates left the same
// text blocks as a full rendering.
void TestEditorViewDocument::incrementalRenderingMatchesFullRendering()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    Rig rig;
    QVERIFY(loadNotation(rig.editor, start).isEmpty());
    const QString before = printEditor(rig.editor);
    QVERIFY(playKeys(rig.editor, keys).isEmpty());
    // A script that left the document unchanged would compare equal without exercising incremental
    // rendering, so such a row fails here.
    QVERIFY2(printEditor(rig.editor) != before, "the script must change the document");
    QTextDocument fresh;
    NoteRenderer renderer;
    renderer.render(rig.editor.document(), fresh);
    QCOMPARE(renderedSignature(rig.document), renderedSignature(fresh));
    // The renderer's block list must match in length and in each block's path, not only in what
    // the QTextDocument shows.
    QCOMPARE(rig.view.renderer().blocks().size(), renderer.blocks().size());
    for (std::size_t i = 0; i < renderer.blocks().size(); ++i) {
        QCOMPARE(rig.view.renderer().blocks()[i].path, renderer.blocks()[i].path);
    }
}

void TestEditorViewDocument::typingReRendersOneBlock()
{
    Rig rig;
    // The title, "x" and 200 paragraphs make 202 blocks. Paragraph 100 holds the cursor between
    // "mid" and "dle", which puts it at block 2 + 100 = 102.
    QString blocks = QStringLiteral("doc(h1(\"T\"), p(\"x\")");
    for (int i = 0; i < 200; ++i) {
        blocks += i == 100 ? QStringLiteral(", p(\"mid|dle\")") : QStringLiteral(", p(\"line %1\")").arg(i);
    }
    QVERIFY(loadNotation(rig.editor, blocks + QLatin1Char(')')).isEmpty());
    QCOMPARE(rig.document.blockCount(), 202);
    rig.editor.insertText(QStringLiteral("z"));
    // Typing inside one paragraph re-renders that single block out of 202.
    QCOMPARE(rig.view.lastRenderedBlocks(), 1);
    QCOMPARE(rig.document.findBlockByNumber(102).text(), QStringLiteral("midzdle"));
    // Return splits the paragraph: two blocks are rendered, the count grows to 203, and "dle"
    // moves to the new block 103.
    QVERIFY(rig.editor.handleKey(Qt::Key_Return, Qt::NoModifier));
    QCOMPARE(rig.view.lastRenderedBlocks(), 2);
    QCOMPARE(rig.document.blockCount(), 203);
    QCOMPARE(rig.document.findBlockByNumber(103).text(), QStringLiteral("dle"));
}

void TestEditorViewDocument::changeDescription_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<int>("topFrom");
    QTest::addColumn<int>("topOld");
    QTest::addColumn<int>("topNew");
    // Four top-level blocks, with the cursor at the end of index 2, so topFrom is 2 in every row
    // that uses this start.
    const QString three = QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"ab|\"), p(\"z\"))");
    // The last four columns give whether the change stays inside a textblock, the first top-level
    // index touched, the number of top-level blocks replaced, and the number that replace them.
    // Typing swaps 1 for 1, Enter 1 for 2, joining "a" with "z" 2 for 1, and wrapping in a quote 1
    // paragraph for 1 quote.
    QTest::newRow("typing") << three << QStringLiteral("\"c\"") << true << 2 << 1 << 1;
    QTest::newRow("enter") << three << QStringLiteral("Enter") << false << 2 << 1 << 2;
    QTest::newRow("join with previous") << QStringLiteral("doc(h1(\"T\"), p(\"x\"), p(\"a\"), p(\"|z\"))")
                                        << QStringLiteral("Backspace") << false << 2 << 2 << 1;
    QTest::newRow("wrap in a quote") << three << QStringLiteral("Ctrl+Shift+B") << false << 2 << 1 << 1;
    // Ctrl+B at a cursor only stores a mark, so the one change the listener sees comes from typing
    // "q".
    QTest::newRow("bold at a cursor changes nothing")
        << three << QStringLiteral("Ctrl+B \"q\"") << true << 2 << 1 << 1;
}

void TestEditorViewDocument::changeDescription()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(bool, inside);
    QFETCH(int, topFrom);
    QFETCH(int, topOld);
    QFETCH(int, topNew);
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, start).isEmpty());
    std::vector<EditorChange> changes;
    QObject context;
    editor.addChangeListener(&context, [&](const EditorChange& change) { changes.push_back(change); });
    // The size before the script checks the change's offsets. For example, typing "c" grows the
    // model by 1, so newTo lies one past oldTo.
    const int sizeBefore = editor.model().size();
    QVERIFY(playKeys(editor, keys).isEmpty());
    // Each script here must yield exactly one change notification, and that change must not be a
    // reload.
    QCOMPARE(changes.size(), std::size_t(1));
    const EditorChange& change = changes.front();
    QCOMPARE(change.reload, false);
    QCOMPARE(change.insideTextblock, inside);
    QCOMPARE(change.topFrom, topFrom);
    QCOMPARE(change.topOldCount, topOld);
    QCOMPARE(change.topNewCount, topNew);
    QCOMPARE(change.newTo - change.oldTo, editor.model().size() - sizeBefore);
    QVERIFY(change.newFrom <= change.newTo);
}

void TestEditorViewDocument::positionsMapBothWays()
{
    Rig rig;
    QVERIFY(loadNotation(rig.editor, kRich).isEmpty());
    const DocumentModel& model = rig.editor.model();
    int textPositions = 0;
    // Every model position from 0 to size is resolved. Those outside textblocks are skipped, and
    // each of the rest must map to the view and back unchanged.
    for (int pos = 0; pos <= model.size(); ++pos) {
        const ResolvedPos r = model.resolve(pos);
        if (!r.inTextblock()) {
            continue;
        }
        ++textPositions;
        const int viewPos = rig.view.toView(pos);
        const auto back = rig.view.toModel(viewPos);
        QVERIFY2(back.inText, qPrintable(QStringLiteral("position %1").arg(pos)));
        QCOMPARE(back.pos, pos);
        // Same character on both sides.
        const QTextBlock block = rig.document.findBlock(viewPos);
        // The view position's offset within its QTextBlock must equal the model's offset within
        // its parent textblock.
        QCOMPARE(viewPos - block.position(), r.parentOffset);
    }
    // Requiring more than 40 text positions keeps the loop from passing on a mostly empty mapping.
    QVERIFY(textPositions > 40);
    // The rule's QTextBlock maps to the positions around the rule.
    const int rulePos = model.childPos({}, 4);
    const auto onRule = rig.view.toModel(rig.view.toView(rulePos));
    QVERIFY(onRule.onRule);
    QCOMPARE(onRule.ruleBefore, rulePos);
    QCOMPARE(onRule.ruleAfter, rulePos + 1);
}

void TestEditorViewDocument::listenersAreIndependent()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, QStringLiteral("doc(h1(\"T\"), p(\"ab|\"))")).isEmpty());
    int first = 0;
    int second = 0;
    int selections = 0;
    QObject context;
    // Only the first listener's id is kept, so it can be removed later while the second keeps
    // running.
    const int a = editor.addChangeListener(&context, [&](const EditorChange&) { ++first; });
    editor.addChangeListener(&context, [&](const EditorChange&) { ++second; });
    editor.addSelectionListener(&context, [&] { ++selections; });
    editor.insertText(QStringLiteral("c"));
    QCOMPARE(first, 1);
    QCOMPARE(second, 1);
    // The insertion also moves the cursor, so the selection listener fires once as well.
    QCOMPARE(selections, 1);
    editor.removeListener(a);
    editor.insertText(QStringLiteral("d"));
    QCOMPARE(first, 1);
    QCOMPARE(second, 2);
    // A stored mark at a cursor is a selection-side change, not a document change.
    QVERIFY(editor.handleKey(Qt::Key_B, Qt::ControlModifier));
    QCOMPARE(second, 2);
    // The selection count reaches 3: one for each insertion and one for the stored bold mark.
    QCOMPARE(selections, 3);
    QCOMPARE(editor.storedMarks().value_or(0), Marks(MarkBold));
    editor.setSelection(Selection::cursor(5));
    QCOMPARE(selections, 4);
    // Setting the same cursor again notifies no one, so the selection count stays at 4.
    editor.setSelection(Selection::cursor(5));
    QCOMPARE(selections, 4);
}

void TestEditorViewDocument::inputMethodReplacementCountsAsTyping()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    // "*ab" then an input method replaces "b" by "b*": the closing delimiter fires the italic rule.
    QVERIFY(loadNotation(editor, QStringLiteral("doc(h1(\"T\"), p(\"x *ab|\"))")).isEmpty());
    // Replacing the range [end - 1, end) swaps the "b" before the cursor for "b*".
    const int end = editor.selection().head;
    editor.replaceText(end - 1, end, QStringLiteral("b*"));
    QCOMPARE(printEditor(editor),
        printNotation(parseNotation(QStringLiteral("doc(h1(\"T\"), p(\"x \", i(\"ab\"), \"|\"))")).doc,
            editor.selection()));
    // The rule consumes both asterisks, leaving "x ab" with "ab" in italic.
    QCOMPARE(plainText(editor.document().content[1]), QStringLiteral("x ab"));
    // Backspace right after takes the rule back, keeping what was typed.
    QVERIFY(editor.handleKey(Qt::Key_Backspace, Qt::NoModifier));
    QCOMPARE(plainText(editor.document().content[1]), QStringLiteral("x *ab*"));
}

void TestEditorViewDocument::copyThenPasteKeepsStructure_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("expected");
    // The selection starts after "x" and ends after "y", so the pasted result drops only that "x"
    // and keeps every mark.
    QTest::newRow("marks inside one block")
        << QStringLiteral(
               "doc(h1(\"T\"), p(\"x^\", b(\"bo\"), i(\"it\"), s(\"st\"), c(\"co\"), hl(\"hi\"), \"y|\"))")
        << QStringLiteral(
               "doc(h1(\"T\"), p(b(\"bo\"), i(\"it\"), s(\"st\"), c(\"co\"), hl(\"hi\"), \"y|\"))");
    // Here the selection runs from the empty paragraph to the end, and every block kind survives
    // the round trip.
    QTest::newRow("blocks, lists and quote")
        << QStringLiteral("doc(h1(\"T\"), p(\"^\"), h2(\"Head\"), ol(3, li(p(\"one\")), li(p(\"two\"))), "
                          "bq(p(\"q\")), code(\"a\\nb\"), p(\"tail|\"))")
        << QStringLiteral("doc(h1(\"T\"), p(\"\"), h2(\"Head\"), ol(3, li(p(\"one\")), li(p(\"two\"))), "
                          "bq(p(\"q\")), code(\"a\\nb\"), p(\"tail|\"))");
}

void TestEditorViewDocument::copyThenPasteKeepsStructure()
{
    QFETCH(QString, source);
    QFETCH(QString, expected);
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, source).isEmpty());
    // copySelection returns data keyed by MIME type. Both HTML and plain text must be present, and
    // paste reads the data back into a second editor.
    const auto data = editor.copySelection();
    QVERIFY(data.count(QStringLiteral("text/html")));
    QVERIFY(data.count(QStringLiteral("text/plain")));
    RichTextEditor target(clock);
    QVERIFY(loadNotation(target, QStringLiteral("doc(h1(\"T\"), p(\"|\"))")).isEmpty());
    target.paste(data);
    const NotatedDoc want = parseNotation(expected);
    QVERIFY(want.error.isEmpty());
    // Printing both trees with cursor(0) leaves the selection out of the comparison, so only the
    // pasted structure is compared.
    QCOMPARE(printNotation(target.document(), Selection::cursor(0)),
        printNotation(want.doc, Selection::cursor(0)));
}

void TestEditorViewDocument::plainTextOfSelection()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(
        editor, QStringLiteral("doc(h1(\"T\"), p(\"a^b\", br, \"c\"), ul(li(p(\"d\"))), hr, p(\"e|f\"))"))
                .isEmpty());
    const auto data = editor.copySelection();
    // The hard break and each block boundary give one newline each. The rule, which has no text of
    // its own, leaves an empty line between "d" and "e".
    QCOMPARE(QString::fromUtf8(data.at(QStringLiteral("text/plain"))), QStringLiteral("b\nc\nd\n\ne"));
    editor.setSelection(Selection::cursor(editor.selection().head));
    // With a collapsed selection there is nothing to copy, and the data is empty.
    QVERIFY(editor.copySelection().empty());
}

void TestEditorViewDocument::dropMovesContentInOneUndoStep()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(
        loadNotation(editor, QStringLiteral("doc(h1(\"T\"), p(\"move ^me|\"), p(\"here: \"))")).isEmpty());
    const Node original = editor.document();
    const auto data = editor.copySelection();
    const int target = editor.model().size() - 1; // end of "here: "
    // With the flag set to true, the content is moved rather than copied: the selected "me" leaves
    // its paragraph, as the next checks show.
    QVERIFY(editor.dropContent(data, target, true));
    QCOMPARE(plainText(editor.document().content[1]), QStringLiteral("move "));
    QCOMPARE(plainText(editor.document().content[2]), QStringLiteral("here: me"));
    // A single undo restores both the source and the target.
    QVERIFY(editor.undo());
    QCOMPARE(editor.document(), original);
}

void TestEditorViewDocument::dropInsideTheMovedSelectionIsRefused()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, QStringLiteral("doc(h1(\"T\"), p(\"^abcd|\"))")).isEmpty());
    const Node original = editor.document();
    const auto data = editor.copySelection();
    // from() + 2 lies between "b" and "c", inside the dragged range, so dropContent returns false
    // and the document is left untouched.
    QVERIFY(!editor.dropContent(data, editor.selection().from() + 2, true));
    QCOMPARE(editor.document(), original);
}

void TestEditorViewDocument::listenersEndWithTheirContext_data()
{
    QTest::addColumn<bool>("destroyedBefore"); // the context is gone before the change
    QTest::newRow("context alive: the listeners run") << false;
    QTest::newRow("context destroyed: the listeners never run") << true;
}

// A listener bound to a context object runs while it lives and never after, with no removal by hand;
// a context destroyed by an earlier listener of the same change stops the later ones too.
void TestEditorViewDocument::listenersEndWithTheirContext()
{
    QFETCH(bool, destroyedBefore);
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, QStringLiteral("doc(h1(\"T\"), p(\"ab|\"))")).isEmpty());
    // Heap objects let the test destroy a context at any chosen moment.
    auto context = std::make_unique<QObject>();
    auto killer = std::make_unique<QObject>();
    int changes = 0;
    int selections = 0;
    int afterKill = 0;
    editor.addChangeListener(context.get(), [&](const EditorChange&) { ++changes; });
    editor.addSelectionListener(context.get(), [&] { ++selections; });
    if (destroyedBefore) {
        context.reset();
    }
    // The insertion gives one change notification and one selection notification, and setting the
    // cursor to 3 gives a second selection notification. So the row with a live context counts 1
    // and 2.
    editor.insertText(QStringLiteral("c"));
    editor.setSelection(Selection::cursor(3));
    QCOMPARE(changes, destroyedBefore ? 0 : 1);
    QCOMPARE(selections, destroyedBefore ? 0 : 2);
    // One listener destroys the context of the next.
    editor.addChangeListener(killer.get(), [&](const EditorChange&) { context.reset(); });
    // Listeners run in registration order. The listener that resets context does nothing further
    // once context is gone. The counting listener runs before the one that resets later, so on "d"
    // it counts, and on "e" its context is gone and it does not run.
    auto later = std::make_unique<QObject>();
    QObject* laterRaw = later.get();
    editor.addChangeListener(laterRaw, [&](const EditorChange&) { ++afterKill; });
    editor.addChangeListener(killer.get(), [&](const EditorChange&) { later.reset(); });
    editor.insertText(QStringLiteral("d"));
    editor.insertText(QStringLiteral("e"));
    QCOMPARE(afterKill, 1); // ran once, before its context went
}

QTEST_MAIN(TestEditorViewDocument)
#include "TestEditorViewDocument.moc"
