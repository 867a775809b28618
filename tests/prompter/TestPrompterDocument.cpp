// The prompter's per-block update: applying a new tree to the shown one must give exactly the document a
// full render gives (text, block formats, character formats, the renderer's block map), re-render only the
// changed run, and report where the line at the top of the view went.
#include "EditorNotation.h"
#include "notes/NoteRenderer.h"
#include "notes/editor/EditorJsonCache.h"
#include "prompter/PrompterDocument.h"
#include "support/VirtualClock.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace kavro;

namespace {

// Blocks around the one under test, so the edits happen in the middle of a note.
const QString kBefore
    = QStringLiteral("h1(\"Title\"), p(\"intro\"), ol(3, li(p(\"one\")), li(p(\"two\"))), ");
const QString kAfter
    = QStringLiteral(", bq(p(\"quoted\"), p(\"more\")), hr, codeLang(\"js\", \"x\\ny\"), p(\"end\")");

QString note(const QString& middle)
{
    return QStringLiteral("doc(") + kBefore + middle + kAfter + QLatin1Char(')');
}

// Everything the document holds, block by block: text, block format and every fragment's text and format.
struct Snapshot {
    QStringList texts;
    std::vector<QTextBlockFormat> blockFormats;
    std::vector<QTextCharFormat> blockCharFormats;
    // Flattened across all blocks in document order; block boundaries are checked through texts,
    // which holds one entry per block.
    std::vector<std::pair<QString, QTextCharFormat>> fragments;
};

Snapshot snapshot(const QTextDocument& document)
{
    Snapshot out;
    // Iterates every block of the document from begin() until the invalid block past the last one,
    // so blocks inside lists, quotes and other frames are included in one flat sequence.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out.texts << block.text();
        out.blockFormats.push_back(block.blockFormat());
        out.blockCharFormats.push_back(block.charFormat());
        // A block's iterator yields its fragments, the runs of equal character format; an empty
        // block yields none and is represented only by its text and its two formats.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            out.fragments.emplace_back(it.fragment().text(), it.fragment().charFormat());
        }
    }
    return out;
}

// Failures inside this helper only return from the helper. The calling test function keeps running
// and still records the failure. Texts are compared first, so a structural difference shows up as
// a readable list of block texts before any format index is reported.
void compareDocuments(const QTextDocument& actual, const QTextDocument& expected)
{
    const Snapshot a = snapshot(actual);
    const Snapshot e = snapshot(expected);
    QCOMPARE(a.texts, e.texts);
    // The sizes are compared before the loop so the indexing below stays in range.
    // blockCharFormats is filled alongside blockFormats, so it always has the same size.
    QCOMPARE(a.blockFormats.size(), e.blockFormats.size());
    for (std::size_t i = 0; i < e.blockFormats.size(); ++i) {
        QVERIFY2(
            a.blockFormats[i] == e.blockFormats[i], qPrintable(QStringLiteral("block format %1").arg(i)));
        QVERIFY2(a.blockCharFormats[i] == e.blockCharFormats[i],
            qPrintable(QStringLiteral("block char format %1").arg(i)));
    }
    // Same guard for the flattened fragments. Their texts are compared with QCOMPARE so a mismatch
    // prints both strings, while formats only name the fragment.
    QCOMPARE(a.fragments.size(), e.fragments.size());
    for (std::size_t i = 0; i < e.fragments.size(); ++i) {
        QCOMPARE(a.fragments[i].first, e.fragments[i].first);
        QVERIFY2(a.fragments[i].second == e.fragments[i].second,
            qPrintable(QStringLiteral("format of fragment \"%1\"").arg(e.fragments[i].first)));
    }
}

// Turns notation into a tree. A malformed notation aborts the whole run with qFatal instead of
// failing one row, so broken test data cannot pass as a rendering difference.
Node parsed(const QString& notation)
{
    const test::NotatedDoc parsed = test::parseNotation(notation);
    if (!parsed.error.isEmpty()) {
        qFatal("bad notation %s: %s", qPrintable(notation), qPrintable(parsed.error));
    }
    return parsed.doc;
}

// An editor that hands on a value per change as the note editor does: built block by block from the
// value before, naming the run it replaced. Each value is checked against a whole encode on the way.
struct EditingValues {
    explicit EditingValues(test::VirtualClock& clock)
        : editor(clock)
    {
    }

    QObject context; // what the change listener is bound to

    // Loads the notation and seeds values with a whole encode of the loaded document. Only then
    // does it register the listener, so the load itself adds no per-change value. Each call adds
    // another listener, so one EditingValues is loaded once. Returns the loader's error text,
    // which is empty on success.
    QString load(const QString& notation)
    {
        const QString error = test::loadNotation(editor, notation);
        values = { cache.encodeAll(editor.document()) };
        editor.addChangeListener(&context, [this](const EditorChange& change) {
            // Each change is encoded incrementally from the cache and the change. The result is
            // then compared with a full encodeTree both as a value and as dumped text, so
            // differences in serialisation are caught as well. mismatch is never reset once set.
            values.push_back(cache.encode(editor.document(), change));
            const Json whole = encodeTree(editor.document());
            if (!(values.back().get() == whole) || values.back().dump() != dumpJson(whole)) {
                mismatch = true;
            }
        });
        return error;
    }

    // values[0] is the whole encode taken at load, and values[i] is the value after the i-th
    // change.
    RichTextEditor editor;
    EditorJsonCache cache;
    std::vector<SharedJson> values;
    bool mismatch = false;
};

// One style shared by the prompter displays and the reference renderers that set it, so both sides
// render with identical colours and size. Tests that never call setStyle compare against a
// default-constructed NoteRenderer instead.
const NoteRenderStyle kStyle { 18, QColor(250, 250, 250), QColor(1, 2, 3, 40), QColor(250, 240, 0, 160),
    QColor() };

} // namespace

class TestPrompterDocument : public QObject {
    Q_OBJECT
private slots:
    void perBlockUpdateEqualsFullRender_data();
    void perBlockUpdateEqualsFullRender();
    void valuesReadAsAWholeReadWould_data();
    void valuesReadAsAWholeReadWould();
    void successiveUpdatesStayEqual();
    void editsWhoseBaseIsNotShown_data();
    void editsWhoseBaseIsNotShown();
    void topLineStaysInPlace_data();
    void topLineStaysInPlace();
};

// Each row is either keys played on start or a replacement tree, which is used when replacement is
// non-empty and keys is then empty. oldCount and newCount are the top-level blocks the update
// replaced and inserted; they are checked only when full is false. For example, a Backspace
// joining two paragraphs replaces 2 old blocks with 1.
void TestPrompterDocument::perBlockUpdateEqualsFullRender_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys"); // played on an editor holding `start`
    QTest::addColumn<QString>("replacement"); // instead of keys: the whole new tree
    QTest::addColumn<bool>("full");
    QTest::addColumn<int>("oldCount");
    QTest::addColumn<int>("newCount");

    QTest::newRow("typing in a paragraph") << note("p(\"ab|c\")") << "\"xyz\""
                                           << "" << false << 1 << 1;
    QTest::newRow("typing bold") << note("p(\"ab|c\")") << "Ctrl+B \"B\""
                                 << "" << false << 1 << 1;
    QTest::newRow("enter splits a block") << note("p(\"ab|cd\")") << "Enter"
                                          << "" << false << 1 << 2;
    QTest::newRow("enter at the end of the note")
        << QStringLiteral("doc(h1(\"T\"), p(\"a\"), p(\"end|\"))") << "Enter \"new\""
        << "" << false << 0 << 1;
    QTest::newRow("backspace joins blocks") << note("p(\"a\"), p(\"|b\")") << "Backspace"
                                            << "" << false << 2 << 1;
    QTest::newRow("deleting across blocks") << note("p(\"a^b\"), p(\"c\"), p(\"d|e\")") << "Delete"
                                            << "" << false << 3 << 1;
    QTest::newRow("deleting across a list and a paragraph")
        << QStringLiteral("doc(h1(\"T\"), ul(li(p(\"on^e\")), li(p(\"two\"))), p(\"th|ree\"), p(\"end\"))")
        << "Delete"
        << "" << false << 2 << 1;
    QTest::newRow("typing in a nested list item") << note("ul(li(p(\"a\"), ol(li(p(\"b|\")))))") << "\"cd\""
                                                  << "" << false << 1 << 1;
    QTest::newRow("paragraph becomes a bullet list") << note("p(\"x\"), p(\"y|\")") << "Ctrl+Shift+8"
                                                     << "" << false << 1 << 1;
    QTest::newRow("list typed by pattern") << note("p(\"|\")") << "\"- a\" Enter \"b\" Tab"
                                           << "" << false << 1 << 1;
    QTest::newRow("item lifted out of a list") << note("ul(li(p(\"a\")), li(p(\"b|\")))") << "Shift+Tab"
                                               << "" << false << 1 << 2;
    QTest::newRow("quote and unquote") << note("p(\"y|\"), p(\"z\")") << "Ctrl+Shift+B \"q\""
                                       << "" << false << 1 << 1;
    QTest::newRow("leaving a quote") << note("bq(p(\"a\"), p(\"|\"))") << "Enter"
                                     << "" << false << 1 << 2;
    QTest::newRow("rule by pattern") << note("p(\"|\")") << "\"---\""
                                     << "" << false << 0 << 1;
    QTest::newRow("title change") << QStringLiteral("doc(h1(\"Ti|tle\"), p(\"a\"), p(\"b\"))") << "\"XX\""
                                  << "" << false << 1 << 1;
    QTest::newRow("title split by enter")
        << QStringLiteral("doc(h1(\"Ti|tle\"), p(\"a\"), p(\"b\"))") << "Enter"
        << "" << false << 1 << 2;
    QTest::newRow("heading level") << note("p(\"y|\")") << "Ctrl+Alt+3"
                                   << "" << false << 1 << 1;
    // A whole new tree shares nothing worth keeping, so the update is expected to be full and its
    // counts are not compared.
    QTest::newRow("replacing the whole note")
        << note("p(\"a|\")") << ""
        << QStringLiteral("doc(h2(\"Other\"), p(\"note\"), ul(li(p(\"entirely\"))))") << true << 0 << 3;
    QTest::newRow("select all and type") << QStringLiteral("all:") + note("p(\"a\")") << "\"n\""
                                         << "" << true << 0 << 1;
}

void TestPrompterDocument::perBlockUpdateEqualsFullRender()
{
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, replacement);
    QFETCH(bool, full);
    QFETCH(int, oldCount);
    QFETCH(int, newCount);

    test::VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(test::loadNotation(editor, start).isEmpty());
    const Node before = editor.document();
    Node after;
    // Edits come either from replaying keys on the editor or from parsing a replacement tree; both
    // paths end with after as the target.
    if (replacement.isEmpty()) {
        QVERIFY(test::playKeys(editor, keys).isEmpty());
        after = editor.document();
    } else {
        after = parsed(replacement);
    }
    // Guards against a row that leaves the tree unchanged, which would make every later comparison
    // pass trivially.
    QVERIFY2(!(after == before), "the edit must change the tree");

    QTextDocument shown;
    shown.setTextWidth(500);
    PrompterDocument display(shown);
    display.setStyle(kStyle);
    // The first show renders before in full; only the second call yields the per-block update
    // under test.
    display.show(before);
    const PrompterDocument::Update update = display.show(after);
    QCOMPARE(update.full, full);
    if (!full) {
        QCOMPARE(update.oldCount, oldCount);
        QCOMPARE(update.newCount, newCount);
    }
    QVERIFY(display.tree() == after);

    // The reference is a fresh document rendered in one go by a separate NoteRenderer with the
    // same style.
    QTextDocument fresh;
    NoteRenderer renderer(kStyle);
    renderer.render(after, fresh);
    compareDocuments(shown, fresh);
    // The block maps must match in length and in each entry's path.
    QCOMPARE(display.renderer().blocks().size(), renderer.blocks().size());
    for (std::size_t i = 0; i < renderer.blocks().size(); ++i) {
        QCOMPARE(display.renderer().blocks()[i].path, renderer.blocks()[i].path);
    }

    // The same edit arriving as a "note" value: only the changed blocks' JSON is read.
    QTextDocument fromValues;
    fromValues.setTextWidth(500);
    PrompterDocument valueDisplay(fromValues);
    valueDisplay.setStyle(kStyle);
    // Both values are whole encodes, so the prompter must find the changed run by comparing the
    // JSON blocks themselves.
    valueDisplay.showValue(encodeTree(before), emptyDisplayDocument());
    const PrompterDocument::Update valueUpdate
        = valueDisplay.showValue(encodeTree(after), emptyDisplayDocument());
    QCOMPARE(valueUpdate.full, full);
    if (!full) {
        QCOMPARE(valueUpdate.oldCount, oldCount);
        QCOMPARE(valueUpdate.newCount, newCount);
    }
    QVERIFY(valueDisplay.tree() == after);
    compareDocuments(fromValues, fresh);

    // The same edit as the note editor hands it on: one value per change, each naming the run of blocks
    // it replaced in the value before, which the prompter shows; only that run is read.
    if (!replacement.isEmpty()) {
        return;
    }
    EditingValues editing(clock);
    QVERIFY(editing.load(start).isEmpty());
    QVERIFY(test::playKeys(editing.editor, keys).isEmpty());
    QVERIFY2(!editing.mismatch, "a value built block by block differs from the whole encode");
    // At least the load-time value plus one value from a change.
    QVERIFY(editing.values.size() >= 2);
    QTextDocument fromEdits;
    fromEdits.setTextWidth(500);
    PrompterDocument editDisplay(fromEdits);
    editDisplay.setStyle(kStyle);
    // The display starts from the same value the editor's listener was seeded with, so each later
    // value's named base is exactly what is shown.
    editDisplay.showValue(editing.values.front(), emptyDisplayDocument());
    int byEdit = 0;
    for (std::size_t i = 1; i < editing.values.size(); ++i) {
        // Each value must name an edit against the one before it; otherwise the prompter would be
        // exercised only on whole reads.
        QVERIFY(editing.values[i].editFrom(editing.values[i - 1]).has_value());
        byEdit += editDisplay.showValue(editing.values[i], emptyDisplayDocument()).byEdit ? 1 : 0;
    }
    // Replacing every block (select all and type) is another note to the prompter: rendered in full.
    if (!full) {
        // For per-block rows, every value after the first must have been applied by edit. For
        // example, three changes give three values applied by edit.
        QCOMPARE(byEdit, static_cast<int>(editing.values.size()) - 1);
    }
    QVERIFY(editDisplay.tree() == after);
    compareDocuments(fromEdits, fresh);
}

// The prompter must end with what readTreeForDisplay gives for after on its own, whatever before
// was. This covers unreadable blocks, a root that is not a doc, bad marks and values that are not
// objects at all.
void TestPrompterDocument::valuesReadAsAWholeReadWould_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    const QString a = R"({"type":"paragraph","content":[{"type":"text","text":"a"}]})";
    const QString b = R"({"type":"paragraph","content":[{"type":"text","text":"b"}]})";
    const QString title = R"({"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"T"}]})";
    const auto doc = [](const QStringList& blocks) {
        return QStringLiteral(R"({"type":"doc","content":[%1]})").arg(blocks.join(QLatin1Char(',')));
    };
    QTest::newRow("a changed block") << doc({ title, a, a }) << doc({ title, b, a });
    QTest::newRow("an unreadable new block")
        << doc({ title, a, a }) << doc({ title, R"({"type":"video"})", a });
    QTest::newRow("an empty text node in the changed block")
        << doc({ title, a, a })
        << doc({ title, R"({"type":"paragraph","content":[{"type":"text","text":""}]})", a });
    QTest::newRow("readable again after an unreadable value")
        << doc({ title, R"({"type":"video"})", a }) << doc({ title, b, a });
    QTest::newRow("bad marks on the root") << doc(
        { title, a }) << QStringLiteral(R"({"type":"doc","marks":"x","content":[%1,%2]})").arg(title, b);
    QTest::newRow("root no longer a doc")
        << doc({ title, a })
        << QStringLiteral(R"({"type":"paragraph","content":[%1]})").arg(R"({"type":"text","text":"p"})");
    QTest::newRow("an attribute changes")
        << doc({ title, a })
        << doc({ R"({"type":"heading","attrs":{"level":3},"content":[{"type":"text","text":"T"}]})", a });
    QTest::newRow("blocks removed at the end") << doc({ title, a, b, a }) << doc({ title, a });
    QTest::newRow("to the empty string") << doc({ title, a }) << QStringLiteral(R"("")");
    QTest::newRow("from a number") << QStringLiteral("42") << doc({ title, a });
}

void TestPrompterDocument::valuesReadAsAWholeReadWould()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    // Every row's strings must be valid JSON: the parsed results are dereferenced without a check.
    const Json first = *parseJson(before.toStdString());
    const Json second = *parseJson(after.toStdString());
    QTextDocument shown;
    PrompterDocument display(shown);
    // No style is set here, which matches the default-constructed renderer used for the reference
    // below.
    display.showValue(first, emptyDisplayDocument());
    display.showValue(second, emptyDisplayDocument());
    const Node expected = readTreeForDisplay(second, emptyDisplayDocument());
    QVERIFY(display.tree() == expected);
    QTextDocument fresh;
    NoteRenderer renderer;
    renderer.render(expected, fresh);
    compareDocuments(shown, fresh);
}

void TestPrompterDocument::successiveUpdatesStayEqual()
{
    // Many keystrokes one after the other, each applied as its own new tree, end where a full render is.
    test::VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(test::loadNotation(editor, note("p(\"|\")")).isEmpty());
    QTextDocument shown;
    PrompterDocument display(shown);
    // The first show is a full render of the starting note; every step after it must be per-block.
    display.show(editor.document());
    const QStringList script { "\"a\"", "\"b\"", "Enter", "\"- \"", "\"item\"", "Enter", "\"two\"", "Enter",
        "Enter", "\"> q\"", "Backspace", "Backspace", "Backspace", "Ctrl+Z", "\"1. n\"", "Enter" };
    int rendered = 0;
    for (const QString& keys : script) {
        QVERIFY(test::playKeys(editor, keys).isEmpty());
        const auto update = display.show(editor.document());
        QVERIFY2(!update.full, qPrintable(keys));
        rendered += update.newCount;
    }
    // The starting note has eight top-level blocks, so full renders would count at least 8 × 16 =
    // 128 blocks over the script. The bound allows under 48 in total.
    QVERIFY(rendered < 3 * script.size());
    QTextDocument fresh;
    NoteRenderer renderer;
    renderer.render(editor.document(), fresh);
    compareDocuments(shown, fresh);
}

void TestPrompterDocument::editsWhoseBaseIsNotShown_data()
{
    // What the prompter shows between the first value and the last edit's value, which was made from
    // the value just before it.
    QTest::addColumn<QString>("between");
    QTest::newRow("the value before was skipped") << "nothing";
    QTest::newRow("a tree shown directly") << "tree";
    QTest::newRow("an unreadable value") << "unreadable";
    QTest::newRow("an equal value held whole") << "whole";
    QTest::newRow("a value from another editor") << "other";
}

void TestPrompterDocument::editsWhoseBaseIsNotShown()
{
    QFETCH(QString, between);
    test::VirtualClock clock;
    EditingValues editing(clock);
    QVERIFY(editing.load(note("p(\"ab|c\")")).isEmpty());
    QVERIFY(test::playKeys(editing.editor, "\"x\" Enter \"y\"").isEmpty());
    QVERIFY(!editing.mismatch);
    // Index of the last change's value. With the load value and at least two changes before it,
    // values[last - 1] is itself a change's value.
    const std::size_t last = editing.values.size() - 1;
    QVERIFY(last >= 2);

    QTextDocument shown;
    shown.setTextWidth(500);
    PrompterDocument display(shown);
    display.setStyle(kStyle);
    display.showValue(editing.values.front(), emptyDisplayDocument());
    // Except for the skipped case, the display is moved to values[last - 1], the base the last
    // edit was made from. The branches below then replace it with something else, so the shown
    // value is never that base when the last value arrives.
    if (between != QLatin1String("nothing")) {
        display.showValue(editing.values[last - 1], emptyDisplayDocument());
    }
    if (between == QLatin1String("tree")) {
        display.show(parsed(note("p(\"other\")")));
    } else if (between == QLatin1String("unreadable")) {
        // Copies the base and puts an unknown block type in place of the second top-level block,
        // the intro paragraph.
        Json broken = editing.values[last - 1].get();
        broken["content"][1] = Json { { "type", "video" } };
        display.showValue(broken, emptyDisplayDocument());
    } else if (between == QLatin1String("whole")) {
        // The same JSON content, but wrapped as a new SharedJson from a copy rather than as the
        // editor's value.
        display.showValue(SharedJson(editing.values[last - 1].get()), emptyDisplayDocument());
    } else if (between == QLatin1String("other")) {
        // A second editor with the same note and the same first keystrokes: its value can match in
        // content while not being the base the last edit names.
        EditingValues other(clock);
        QVERIFY(other.load(note("p(\"ab|c\")")).isEmpty());
        QVERIFY(test::playKeys(other.editor, "\"x\" Enter").isEmpty());
        display.showValue(other.values.back(), emptyDisplayDocument());
    }
    const PrompterDocument::Update update = display.showValue(editing.values[last], emptyDisplayDocument());
    // In every case the last value must be read whole and still give exactly the editor's tree.
    QVERIFY(!update.byEdit);
    QVERIFY(display.tree() == editing.editor.document());
    QTextDocument fresh;
    NoteRenderer renderer(kStyle);
    renderer.render(editing.editor.document(), fresh);
    compareDocuments(shown, fresh);
}

void TestPrompterDocument::topLineStaysInPlace_data()
{
    QTest::addColumn<int>("editAt"); // index of the paragraph that gets longer
    QTest::addColumn<int>("topAt"); // index of the paragraph at the top of the view
    QTest::addColumn<int>("intoBlock"); // pixels into that paragraph
    QTest::newRow("text above grows") << 3 << 40 << 5;
    QTest::newRow("text below grows") << 60 << 40 << 5;
    QTest::newRow("the top block itself grows at its end") << 40 << 40 << 2;
    QTest::newRow("the first block grows") << 0 << 40 << 0;
}

void TestPrompterDocument::topLineStaysInPlace()
{
    QFETCH(int, editAt);
    QFETCH(int, topAt);
    QFETCH(int, intoBlock);
    // Eighty one-line paragraphs at width 300 give a document tall enough for a top position far
    // from both ends. The lookups assume block number equals paragraph index.
    Node doc = Node::make(NodeType::Doc);
    for (int i = 0; i < 80; ++i) {
        doc.content.push_back(
            Node::make(NodeType::Paragraph, { Node::makeText(QStringLiteral("paragraph %1").arg(i)) }));
    }
    QTextDocument shown;
    shown.setTextWidth(300);
    PrompterDocument display(shown);
    display.show(doc);
    const auto topOf = [&](int index) {
        return shown.documentLayout()->blockBoundingRect(shown.findBlockByNumber(index)).top();
    };
    // The view's top line: intoBlock pixels below the top of paragraph topAt.
    const qreal topY = topOf(topAt) + intoBlock;
    QCOMPARE(display.topLevelAt(topY), topAt);
    const qreal heightBefore = shown.documentLayout()->documentSize().height();

    // The paragraph gets three more lines' worth of text (hard breaks) at its end.
    Node& edited = doc.content[static_cast<std::size_t>(editAt)];
    for (int i = 0; i < 3; ++i) {
        edited.content.push_back(Node::make(NodeType::HardBreak));
        edited.content.push_back(Node::makeText(QStringLiteral("more")));
    }
    // Passing the current top position asks the update to report where that spot is after the
    // change, in keptY.
    const PrompterDocument::Update update = display.show(doc, topY);
    QVERIFY(!update.full);
    // from is the index of the first top-level block the update re-rendered.
    QCOMPARE(update.from, editAt);
    const qreal grown = shown.documentLayout()->documentSize().height() - heightBefore;
    QVERIFY(grown > 20);
    // The same paragraph, the same distance into it, is at the kept height.
    QCOMPARE(display.topLevelAt(update.keptY), topAt);
    QCOMPARE(update.keptY - topOf(topAt), qreal(intoBlock));
    // Growth above the top paragraph pushes the kept spot down by exactly the growth. Growth at or
    // below it leaves the spot where it was. This includes the top paragraph growing only after
    // the intoBlock offset, as with row values of 40, 40 and 2.
    QCOMPARE(update.keptY - topY, editAt < topAt ? grown : 0.0);
}

QTEST_MAIN(TestPrompterDocument)
#include "TestPrompterDocument.moc"
