/*
 * Tests the note document codec: trees are written as JSON text byte for byte and read back to an
 * equal tree. Reading is lenient: missing attributes are defaulted and unknown ones dropped, while
 * unknown node types, unknown marks and ill-typed members make the decode fail and display fall
 * back to a given document. Storage text wraps a title and a JSON-encoded document, and any
 * unreadable part gives kUntitled and kEmptyDocumentText. Titles come from the first heading's
 * leading text node, and the character count counts text units and a few leaf nodes.
 */
#include "notes/NoteDocument.h"

#include <QTest>

using namespace kavro;

class TestNoteDocument : public QObject {
    Q_OBJECT
private slots:
    void defaultDocumentRoundTripsByteIdentically();
    void roundTripsExactly_data();
    void roundTripsExactly();
    void lenientReading_data();
    void lenientReading();
    void levelOutsideRangeShowsAsOne();
    void storageText_data();
    void storageText();
    void newNoteStorageText();
    void extraMembersKept();
    void title_data();
    void title();
    void characterCountRule();
};

namespace {
// Reads the raw literal explicitly as UTF-8, so the Chinese text and the emoji in the rows arrive
// intact.
QString tree(const char* json)
{
    return QString::fromUtf8(json);
}
} // namespace

// The encoded default document is pinned byte for byte. Decoding it gives back an equal tree, and
// encoding that tree gives the same bytes again.
void TestNoteDocument::defaultDocumentRoundTripsByteIdentically()
{
    const QString first = encodeDocumentText(defaultNoteDocument());
    QCOMPARE(first,
        tree(
            R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1},"content":[{"type":"text",)"
            R"("text":"Kavro提词器"}]},{"type":"paragraph","content":[{"type":"text","text":"Kavro提词器是一款)"
            R"(直播录课辅助提词工具，在录屏或直播时，提词器内容仅自己可以查看，录制的视频成片或直播画面中不会展示。"}]}]})"));
    auto decoded = decodeTree(decodeDocumentText(first));
    QVERIFY(decoded);
    QCOMPARE(*decoded, defaultNoteDocument());
    QCOMPARE(encodeDocumentText(*decoded), first);
}

void TestNoteDocument::roundTripsExactly_data()
{
    QTest::addColumn<QString>("text");
    // Level 9 is kept on the round trip even though it is shown as 1, as the level test below
    // checks.
    QTest::newRow("heading level 9 kept") << tree(
        R"({"type":"doc","content":[{"type":"heading","attrs":{"level":9},"content":[{"type":"text","text":"t"}]}]})");
    // Marks come out in the order bold, italic, strike, highlight, so a row in that order
    // round-trips unchanged.
    QTest::newRow("marks in fixed order") << tree(
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","marks":[{"type":"bold"},{"type":"italic"},{"type":"strike"},{"type":"highlight"}],"text":"x"},{"type":"text","marks":[{"type":"code"}],"text":"c"}]}]})");
    QTest::newRow("ordered list start and nesting") << tree(
        R"({"type":"doc","content":[{"type":"orderedList","attrs":{"start":7},"content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]},{"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph"},{"type":"blockquote","content":[{"type":"paragraph"}]}]}]}]}]}]})");
    // The newline, indentation, quote and backslash inside text must be escaped back exactly as
    // they came in.
    QTest::newRow("code block language, rule, hard break") << tree(
        R"({"type":"doc","content":[{"type":"codeBlock","attrs":{"language":"cpp"},"content":[{"type":"text","text":"int a;\n  b"}]},{"type":"horizontalRule"},{"type":"paragraph","content":[{"type":"text","text":"x"},{"type":"hardBreak"},{"type":"text","text":"\"q\\"}]}]})");
}
void TestNoteDocument::roundTripsExactly()
{
    QFETCH(QString, text);
    auto decoded = decodeTree(decodeDocumentText(text));
    QVERIFY(decoded);
    QCOMPARE(encodeDocumentText(*decoded), text);
}

void TestNoteDocument::lenientReading_data()
{
    QTest::addColumn<QString>("input");
    // An empty expected text marks input that decodeTree must reject.
    QTest::addColumn<QString>("written"); // empty: unreadable
    QTest::newRow("codeBlock without attrs gets language null")
        << tree(R"({"type":"codeBlock","content":[{"type":"text","text":"x"}]})")
        << tree(R"({"type":"codeBlock","attrs":{"language":null},"content":[{"type":"text","text":"x"}]})");
    // The orderedList's unknown attribute is dropped and start defaults to 1. The listItem has no
    // known attributes, so its attrs vanish entirely.
    QTest::newRow("unknown attribute dropped, missing defaulted")
        << tree(
               R"({"type":"orderedList","attrs":{"foo":1},"content":[{"type":"listItem","attrs":{"x":2},"content":[{"type":"paragraph"}]}]})")
        << tree(
               R"({"type":"orderedList","attrs":{"start":1},"content":[{"type":"listItem","content":[{"type":"paragraph"}]}]})");
    QTest::newRow("heading without attrs")
        << tree(R"({"type":"heading"})") << tree(R"({"type":"heading","attrs":{"level":1}})");
    QTest::newRow("unknown node type") << tree(R"({"type":"doc","content":[{"type":"table"}]})") << QString();
    QTest::newRow("unknown mark") << tree(R"({"type":"text","marks":[{"type":"underline"}],"text":"a"})")
                                  << QString();
    // A text node with an empty string is rejected, not kept.
    QTest::newRow("empty text node") << tree(
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":""}]}]})")
                                     << QString();
    QTest::newRow("text not a string") << tree(R"({"type":"text","text":3})") << QString();
    QTest::newRow("text missing") << tree(R"({"type":"text"})") << QString();
    QTest::newRow("content not an array") << tree(R"({"type":"doc","content":{}})") << QString();
    QTest::newRow("marks not an array") << tree(R"({"type":"text","marks":"bold","text":"a"})") << QString();
    QTest::newRow("not an object") << tree(R"([1,2])") << QString();
}
void TestNoteDocument::lenientReading()
{
    QFETCH(QString, input);
    QFETCH(QString, written);
    auto decoded = decodeTree(*parseJson(input));
    if (written.isEmpty()) {
        QVERIFY(!decoded);
        // For rejected input, the display reader returns the fallback document it was given.
        QCOMPARE(readTreeForDisplay(*parseJson(input), emptyDisplayDocument()), emptyDisplayDocument());
    } else {
        QVERIFY(decoded);
        QCOMPARE(encodeDocumentText(*decoded), written);
    }
}

void TestNoteDocument::levelOutsideRangeShowsAsOne()
{
    // The level is stored as read, out of range or not; only displayLevel maps 9 to 1.
    auto node = decodeTree(*parseJson(tree(R"({"type":"heading","attrs":{"level":9}})")));
    QVERIFY(node);
    QCOMPARE(node->level, qint64(9));
    QCOMPARE(node->displayLevel(), 1);
}

void TestNoteDocument::storageText_data()
{
    QTest::addColumn<QString>("storage");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    // Every row that cannot be read gives kUntitled and this empty document text.
    const QString empty = kEmptyDocumentText;
    QTest::newRow("not JSON") << "{oops" << kUntitled << empty;
    QTest::newRow("null") << "null" << kUntitled << empty;
    QTest::newRow("number") << "12" << kUntitled << empty;
    QTest::newRow("array") << "[]" << kUntitled << empty;
    // An empty title counts as no title.
    QTest::newRow("empty title, no content") << tree(R"({"title":""})") << kUntitled << empty;
    QTest::newRow("null members") << tree(R"({"title":null,"content":null})") << kUntitled << empty;
    // content is itself a JSON string, and decoding unwraps one layer: the stored escaped text
    // becomes the document's JSON text.
    QTest::newRow("regular") << tree(R"({"title":"讲稿","content":"{\"type\":\"doc\"}"})") << tree("讲稿")
                             << tree(R"({"type":"doc"})");
}
void TestNoteDocument::storageText()
{
    QFETCH(QString, storage);
    QFETCH(QString, title);
    QFETCH(QString, content);
    NoteBody body = decodeStorageText(storage);
    QCOMPARE(body.title, title);
    QCOMPARE(body.content, content);
}

void TestNoteDocument::newNoteStorageText()
{
    // A new note's content is the JSON of an empty string, so the storage text holds an escaped
    // pair of quotes, and decoding the document text yields Json("").
    const QString storage = encodeStorageText(kUntitled, kEmptyDocumentText);
    QCOMPARE(storage, tree(R"({"title":"未命名","content":"\"\""})"));
    NoteBody body = decodeStorageText(storage);
    QCOMPARE(body.title, kUntitled);
    QCOMPARE(body.content, kEmptyDocumentText);
    QVERIFY(decodeDocumentText(body.content) == Json(""));
}

void TestNoteDocument::extraMembersKept()
{
    // Members other than title and content are kept in extra.
    NoteBody body = decodeStorageText(tree(R"({"title":"a","content":"\"\"","pinned":true})"));
    QCOMPARE(body.extra.dump(), std::string(R"({"pinned":true})"));
}

void TestNoteDocument::title_data()
{
    QTest::addColumn<QString>("doc");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain heading") << tree(
        R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"标题 一"}]}]})")
                                   << tree("标题 一");
    // The title is taken from the first text node only, so an unmarked continuation is left out:
    // "Hello", not "Hello world".
    QTest::newRow("first word bold") << tree(
        R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1},"content":[{"type":"text","marks":[{"type":"bold"}],"text":"Hello"},{"type":"text","text":" world"}]}]})")
                                     << "Hello";
    QTest::newRow("empty heading") << tree(
        R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1}},{"type":"paragraph"}]})")
                                   << kUntitled;
    // A heading whose first child is not text gives kUntitled even though text follows.
    QTest::newRow("begins with hard break") << tree(
        R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1},"content":[{"type":"hardBreak"},{"type":"text","text":"x"}]}]})")
                                            << kUntitled;
    // A first block that is not a heading gives kUntitled, even when it holds text deeper down.
    QTest::newRow("block of blocks") << tree(
        R"({"type":"doc","content":[{"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"q"}]}]}]})")
                                     << kUntitled;
    QTest::newRow("empty doc") << tree(R"({"type":"doc"})") << kUntitled;
}
void TestNoteDocument::title()
{
    QFETCH(QString, doc);
    QFETCH(QString, title);
    auto decoded = decodeTree(*parseJson(doc));
    QVERIFY(decoded);
    QCOMPARE(titleOf(*decoded), title);
}

void TestNoteDocument::characterCountRule()
{
    // "a😀" is 3 UTF-16 units; hard break and rule count 1 each; structure counts nothing.
    auto doc = decodeTree(*parseJson(tree(
        R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"a😀"}]},)"
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"b c"},{"type":"hardBreak"}]}]}]},)"
        R"({"type":"horizontalRule"}]})")));
    QVERIFY(doc);
    // "b c" counts its space, so the sum is 3 for "a😀", 3 for "b c", 1 for the hard break and 1
    // for the rule, 8 in all. The empty editor document counts 0.
    QCOMPARE(characterCount(*doc), qint64(3 + 3 + 1 + 1));
    QCOMPARE(characterCount(emptyEditorDocument()), qint64(0));
}

QTEST_GUILESS_MAIN(TestNoteDocument)
#include "TestNoteDocument.moc"
