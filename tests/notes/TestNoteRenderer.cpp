/*
 * Renders JSON note trees through NoteRenderer into a QTextDocument and checks the result. It
 * covers character formats per mark, heading pixel sizes, list markers, block texts, indents and
 * quote bars, the block path map with single-block re-rendering, and the decorations painted
 * beside the text. Each test parses a JSON literal with parse and renders it with a renderer built
 * from kStyle or a copy of it. It then inspects the document through formatOf and blockTexts.
 * Data-driven tests pair a _data slot that fills columns and rows with a body that reads them
 * through QFETCH, so each row runs as its own case.
 */
#include "notes/NoteRenderer.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace kavro;

// QTest runs each private slot in declaration order. A slot ending in _data supplies the rows for
// the slot of the same name without the suffix.
class TestNoteRenderer : public QObject {
    Q_OBJECT
private slots:
    void markFormats_data();
    void markFormats();
    void headingSizes_data();
    void headingSizes();
    void listMarkers_data();
    void listMarkers();
    void blockText_data();
    void blockText();
    void sizeAndColourApplyEverywhere();
    void quotesAndListsIndent();
    void positionMapAndSingleBlockRerender();
    void decorationsArePainted();
};

namespace {

// Turns a JSON literal into a Node in two steps, parseJson then decodeTree. qFatal aborts the
// whole run on either failure, so a malformed fixture can never pass quietly as an empty tree.
Node parse(const char* json)
{
    auto value = parseJson(std::string(json));
    if (!value) {
        qFatal("test tree is not JSON: %s", json);
    }
    auto tree = decodeTree(*value);
    if (!tree) {
        qFatal("test tree is unreadable: %s", json);
    }
    return *tree;
}

// The character format of the fragment that holds `needle`.
std::optional<QTextCharFormat> formatOf(const QTextDocument& document, const QString& needle)
{
    // Walks every block and every fragment in document order and returns the format of the first
    // fragment whose text contains needle. Needles must therefore be unique within a test's
    // document, and the text a test searches for must not also appear earlier.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text().contains(needle)) {
                return it.fragment().charFormat();
            }
        }
    }
    // Empty when no fragment holds needle.
    return std::nullopt;
}

// Collects block.text() for each block in order. A hard break appears inside a text as U+2028, the
// separator QTextDocument uses for a line break within one block.
QStringList blockTexts(const QTextDocument& document)
{
    QStringList texts;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        texts << block.text();
    }
    return texts;
}

// The 20 is the body pixel size that the heading and body checks expect. The background colours
// are read back by field name (codeBackground, highlightBackground), so the expectations below do
// not depend on which position each colour takes.
const NoteRenderStyle kStyle { 20, QColor(10, 200, 30), QColor(1, 2, 3, 40), QColor(250, 240, 0, 160) };

} // namespace

// One row per mark type plus an unmarked row. background is an invalid QColor where no background
// brush is expected, and the code and highlight rows expect the style's own background colours.
void TestNoteRenderer::markFormats_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("strike");
    QTest::addColumn<bool>("monospace");
    QTest::addColumn<QColor>("background");
    QTest::newRow("none") << "" << false << false << false << false << QColor();
    QTest::newRow("bold") << "bold" << true << false << false << false << QColor();
    QTest::newRow("italic") << "italic" << false << true << false << false << QColor();
    QTest::newRow("strike") << "strike" << false << false << true << false << QColor();
    QTest::newRow("code") << "code" << false << false << false << true << kStyle.codeBackground;
    QTest::newRow("highlight") << "highlight" << false << false << false << false
                               << kStyle.highlightBackground;
}

void TestNoteRenderer::markFormats()
{
    QFETCH(QString, mark);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, strike);
    QFETCH(bool, monospace);
    QFETCH(QColor, background);
    // An empty mark means the text node gets no marks key at all, so the "none" row checks the
    // default format. Otherwise %1 becomes e.g. "marks":[{"type":"bold"}], with the trailing comma
    // so it sits before "text".
    const QString marks
        = mark.isEmpty() ? QString() : QStringLiteral(R"("marks":[{"type":"%1"}],)").arg(mark);
    const QString json
        = QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[)"
                         R"({"type":"text","text":"plain "},{"type":"text",%1"text":"MARKED"}]}]})")
              .arg(marks);
    NoteRenderer renderer(kStyle);
    QTextDocument document;
    renderer.render(parse(json.toUtf8().constData()), document);

    const auto format = formatOf(document, QStringLiteral("MARKED"));
    QVERIFY(format);
    // Bold is checked as a weight at or above QFont::Bold rather than equality, so a heavier
    // weight still passes.
    QCOMPARE(format->fontWeight() >= QFont::Bold, bold);
    QCOMPARE(format->fontItalic(), italic);
    QCOMPARE(format->fontStrikeOut(), strike);
    QCOMPARE(format->fontFixedPitch(), monospace);
    // Whether a background brush is present must match whether the row expects one; only then is
    // the colour itself compared.
    QCOMPARE(format->background().style() != Qt::NoBrush, background.isValid());
    if (background.isValid()) {
        QCOMPARE(format->background().color(), background);
    }
    // The unmarked run beside it stays plain.
    const auto plain = formatOf(document, QStringLiteral("plain"));
    QVERIFY(plain);
    QCOMPARE(plain->background().style(), Qt::NoBrush);
    QVERIFY(plain->fontWeight() < QFont::Bold);
}

// Levels 1 to 6 map to themselves. A level above 6, zero and negatives all expect the level-1
// size.
void TestNoteRenderer::headingSizes_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("shownAs");
    for (int level = 1; level <= 6; ++level) {
        QTest::addRow("level %d", level) << level << level;
    }
    QTest::newRow("level 9 shows as 1") << 9 << 1;
    QTest::newRow("level 0 shows as 1") << 0 << 1;
    QTest::newRow("level -2 shows as 1") << -2 << 1;
}

void TestNoteRenderer::headingSizes()
{
    QFETCH(int, level);
    QFETCH(int, shownAs);
    // Indexed by shownAs - 1. With kStyle's 20 px body, level 1 expects 40 px and level 3 expects
    // 23 px.
    static const int expectedPx[] = { 40, 30, 23, 20, 17, 13 }; // 20 px body, usual proportions
    const QByteArray json
        = QStringLiteral(R"({"type":"doc","content":[{"type":"heading","attrs":{"level":%1},)"
                         R"("content":[{"type":"text","text":"H"}]},{"type":"paragraph",)"
                         R"("content":[{"type":"text","text":"body"}]}]})")
              .arg(level)
              .toUtf8();
    NoteRenderer renderer(kStyle);
    QTextDocument document;
    renderer.render(parse(json.constData()), document);
    const auto heading = formatOf(document, QStringLiteral("H"));
    QVERIFY(heading);
    // The pixel size is read as the raw property, so the check sees exactly what the renderer set.
    // For the row "level 9 shows as 1", shownAs is 1 and the expected value is expectedPx[0], 40.
    QCOMPARE(heading->property(QTextFormat::FontPixelSize).toInt(), expectedPx[shownAs - 1]);
    QVERIFY(heading->fontWeight() >= QFont::Bold);
    // The paragraph after the heading keeps the body size, so the heading size must not carry over
    // into the next block.
    const auto body = formatOf(document, QStringLiteral("body"));
    QCOMPARE(body->property(QTextFormat::FontPixelSize).toInt(), 20);
}

// Each row gives a document, the expected text of each block, and the marker that markerText
// reports for that block, which is empty for a block without one.
void TestNoteRenderer::listMarkers_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("markers");
    // Builds a listItem holding one paragraph with the given text. QLatin1String suffices because
    // every text passed here is ASCII.
    const auto item = [](const char* text) {
        return QStringLiteral(
            R"({"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"%1"}]}]})")
            .arg(QLatin1String(text));
    };
    QTest::newRow("ordered from 1") << QStringLiteral(
        R"({"type":"doc","content":[{"type":"orderedList","attrs":{"start":1},"content":[%1,%2]}]})")
                                           .arg(item("a"), item("b"))
                                    << QStringList { "a", "b" } << QStringList { "1.", "2." };
    QTest::newRow("ordered from 7") << QStringLiteral(
        R"({"type":"doc","content":[{"type":"orderedList","attrs":{"start":7},"content":[%1,%2,%3]}]})")
                                           .arg(item("a"), item("b"), item("c"))
                                    << QStringList { "a", "b", "c" } << QStringList { "7.", "8.", "9." };
    // A start of -1 gives -1. then 0., so numbering adds one per item from the start attribute and
    // is not clamped to positive numbers.
    QTest::newRow("ordered from 0 and negative") << QStringLiteral(
        R"({"type":"doc","content":[{"type":"orderedList","attrs":{"start":-1},"content":[%1,%2]}]})")
                                                        .arg(item("a"), item("b"))
                                                 << QStringList { "a", "b" } << QStringList { "-1.", "0." };
    QTest::newRow("ordered without attrs starts at 1")
        << QStringLiteral(R"({"type":"doc","content":[{"type":"orderedList","content":[%1]}]})")
               .arg(item("a"))
        << QStringList { "a" } << QStringList { "1." };
    // Depth picks the bullet glyph: the outer list and the nested list show different bullets.
    QTest::newRow("bullets change with nesting")
        << QStringLiteral(
               R"({"type":"doc","content":[{"type":"bulletList","content":[{"type":"listItem","content":[)"
               R"({"type":"paragraph","content":[{"type":"text","text":"outer"}]},)"
               R"({"type":"bulletList","content":[%1]}]}]}]})")
               .arg(item("inner"))
        << QStringList { "outer", "inner" } << QStringList { "•", "◦" };
    // Only an item's first paragraph carries a marker. The next item still goes from 3 to 4, so
    // the extra paragraph does not advance the count.
    QTest::newRow("second paragraph of an item has no marker") << QStringLiteral(
        R"({"type":"doc","content":[{"type":"orderedList","attrs":{"start":3},"content":[{"type":"listItem","content":[)"
        R"({"type":"paragraph","content":[{"type":"text","text":"one"}]},)"
        R"({"type":"paragraph","content":[{"type":"text","text":"more"}]}]},%1]}]})")
                                                                      .arg(item("two"))
                                                               << QStringList { "one", "more", "two" }
                                                               << QStringList { "3.", "", "4." };
    // The inner numbered list counts from its own start of 5, whatever list encloses it.
    QTest::newRow("numbered list inside a bullet keeps its own count")
        << QStringLiteral(
               R"({"type":"doc","content":[{"type":"bulletList","content":[{"type":"listItem","content":[)"
               R"({"type":"paragraph","content":[{"type":"text","text":"x"}]},)"
               R"({"type":"orderedList","attrs":{"start":5},"content":[%1,%2]}]}]}]})")
               .arg(item("p"), item("q"))
        << QStringList { "x", "p", "q" } << QStringList { "•", "5.", "6." };
}

void TestNoteRenderer::listMarkers()
{
    QFETCH(QString, json);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, markers);
    NoteRenderer renderer(kStyle);
    QTextDocument document;
    renderer.render(parse(json.toUtf8().constData()), document);
    QCOMPARE(blockTexts(document), texts);
    QStringList shown;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // markerText is static and takes only the block, so each marker has to be recoverable from
        // the rendered block alone.
        shown << NoteRenderer::markerText(block);
    }
    QCOMPARE(shown, markers);
}

void TestNoteRenderer::blockText_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("texts");
    // U+2028, the in-block line separator. Both hard breaks and newlines inside a code block are
    // expected to become it.
    const QString sep(QChar(0x2028));
    QTest::newRow("hard break is a line separator inside the block")
        << R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"text","text":"b"}]}]})"
        << QStringList { "a" + sep + "b" };
    // Leading and trailing spaces survive, and the \n in the code text becomes sep, so a
    // multi-line code block stays a single block.
    QTest::newRow("code block keeps spaces, one block for all its lines")
        << R"({"type":"doc","content":[{"type":"codeBlock","attrs":{"language":null},"content":[{"type":"text","text":"if (x)\n    y;  "}]}]})"
        << QStringList { "if (x)" + sep + "    y;  " };
    QTest::newRow("rule is an empty block of its own")
        << R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"a"}]},{"type":"horizontalRule"},{"type":"paragraph","content":[{"type":"text","text":"b"}]}]})"
        << QStringList { "a", "", "b" };
    // A doc with no content key still yields the one empty block every QTextDocument holds.
    QTest::newRow("empty doc is one empty block") << R"({"type":"doc"})" << QStringList { "" };
    // A heading and a paragraph with no content each keep an empty block, giving two empty
    // strings.
    QTest::newRow("empty paragraph kept")
        << R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1}},{"type":"paragraph"}]})"
        << QStringList { "", "" };
    QTest::newRow("empty list item still shows a line")
        << R"({"type":"doc","content":[{"type":"bulletList","content":[{"type":"listItem"}]}]})"
        << QStringList { "" };
    // A bold run and a plain run merge into one block text: marks change formats, not text.
    QTest::newRow("Chinese text unchanged")
        << R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","marks":[{"type":"bold"}],"text":"提词"},{"type":"text","text":"器"}]}]})"
        << QStringList { "提词器" };
}

void TestNoteRenderer::blockText()
{
    QFETCH(QString, json);
    QFETCH(QStringList, texts);
    NoteRenderer renderer(kStyle);
    QTextDocument document;
    renderer.render(parse(json.toUtf8().constData()), document);
    QCOMPARE(blockTexts(document), texts);
    // renderer.blocks() must hold one entry per document block in every row, including the empty
    // ones, so the path map stays aligned with block numbers.
    QCOMPARE(static_cast<int>(renderer.blocks().size()), document.blockCount());
}

// The test is run with three text colours, one of them fully transparent black. Every fragment's
// foreground must equal textColor, and sizes follow fontPixelSize 31. The level-2 heading expects
// qRound(31 * 1.5) = 47, since 46.5 rounds away from zero; this matches the 30 px that level 2
// gets at a 20 px body.
void TestNoteRenderer::sizeAndColourApplyEverywhere()
{
    const Node doc = parse(
        R"({"type":"doc","content":[{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"T"}]},)"
        R"({"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","marks":[{"type":"code"}],"text":"c"},{"type":"hardBreak"},{"type":"text","marks":[{"type":"highlight"}],"text":"h"}]}]},)"
        R"({"type":"codeBlock","attrs":{"language":"js"},"content":[{"type":"text","text":"k"}]}]})");
    for (const QColor& colour : { QColor(255, 255, 255), QColor(0, 0, 0, 0), QColor(12, 34, 56) }) {
        NoteRenderStyle style = kStyle;
        style.textColor = colour;
        style.fontPixelSize = 31;
        NoteRenderer renderer(style);
        QTextDocument document;
        renderer.render(doc, document);
        int fragments = 0;
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it, ++fragments) {
                QCOMPARE(it.fragment().charFormat().foreground().color(), colour);
            }
        }
        // Five fragments for four text runs in three blocks, so the hard break forms a run of its
        // own, and the colour check above covered it too.
        QCOMPARE(fragments, 5);
        QCOMPARE(formatOf(document, "c")->property(QTextFormat::FontPixelSize).toInt(), 31);
        QCOMPARE(formatOf(document, "k")->property(QTextFormat::FontPixelSize).toInt(), 31);
        // The code block's text is fixed pitch yet keeps the body size set by fontPixelSize.
        QVERIFY(formatOf(document, "k")->fontFixedPitch());
        QCOMPARE(formatOf(document, "T")->property(QTextFormat::FontPixelSize).toInt(), qRound(31 * 1.5));
    }
}

// Nesting depth drives the indent: each quote or list level adds left margin. QuoteBarsProperty
// holds a list with one entry per enclosing blockquote.
void TestNoteRenderer::quotesAndListsIndent()
{
    const Node doc = parse(
        R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"top"}]},)"
        R"({"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"q1"}]},)"
        R"({"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"q2"}]}]}]},)"
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"l1"}]},)"
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"l2"}]}]}]}]}]}]})");
    NoteRenderer renderer(kStyle);
    QTextDocument document;
    renderer.render(doc, document);
    QCOMPARE(blockTexts(document), (QStringList { "top", "q1", "q2", "l1", "l2" }));
    const auto margin = [&](int n) { return document.findBlockByNumber(n).blockFormat().leftMargin(); };
    // QVariant::toList() on an unset property yields an empty list, so blocks outside any quote
    // count 0 bars.
    const auto bars = [&](int n) {
        return document.findBlockByNumber(n)
            .blockFormat()
            .property(NoteRenderer::QuoteBarsProperty)
            .toList()
            .size();
    };
    QCOMPARE(margin(0), 0.0);
    QVERIFY(margin(1) > 0);
    QVERIFY(margin(2) > margin(1));
    QCOMPARE(bars(0), 0);
    QCOMPARE(bars(1), 1);
    QCOMPARE(bars(2), 2);
    // Nested lists indent as quotes do, but they add no bars.
    QVERIFY(margin(3) > 0);
    QVERIFY(margin(4) > margin(3));
    QCOMPARE(bars(3), 0);
}

// blocks() maps each document block to the child-index path of its text node in the tree. The list
// paragraph is doc child 1, item 0, paragraph 0. blockNumberForPath gives -1 for {1, 0}, the list
// item itself, which has no block of its own.
void TestNoteRenderer::positionMapAndSingleBlockRerender()
{
    const Node doc = parse(
        R"({"type":"doc","content":[{"type":"heading","attrs":{"level":1},"content":[{"type":"text","text":"Title"}]},)"
        R"({"type":"orderedList","attrs":{"start":4},"content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"item"}]}]}]},)"
        R"({"type":"paragraph","content":[{"type":"text","text":"last"}]}]})");
    NoteRenderer renderer(kStyle);
    QTextDocument document;
    renderer.render(doc, document);
    QCOMPARE(renderer.blocks().size(), std::size_t(3));
    QCOMPARE(renderer.blocks()[0].path, (std::vector<int> { 0 }));
    QCOMPARE(renderer.blocks()[1].path, (std::vector<int> { 1, 0, 0 }));
    QCOMPARE(renderer.blocks()[2].path, (std::vector<int> { 2 }));
    QCOMPARE(renderer.blockNumberForPath({ 1, 0, 0 }), 1);
    QCOMPARE(renderer.blockNumberForPath({ 1, 0 }), -1);

    // The list paragraph becomes a bold heading: only that block changes, and it keeps its marker/indent.
    const qreal indent = document.findBlockByNumber(1).blockFormat().leftMargin();
    // The replacement is a level-3 heading whose content includes a hard break. Its expected size
    // is 23 px, expectedPx[2] at a 20 px body.
    Node changed = Node::heading(
        3, { Node::makeText("new", MarkBold), Node::make(NodeType::HardBreak), Node::makeText("text") });
    // Replaces block 1 in place. The block count and the other blocks stay as they were, which is
    // why "last" keeps 20 px.
    QVERIFY(renderer.rerenderBlock(document, 1, changed));
    QCOMPARE(
        blockTexts(document), (QStringList { "Title", "new" + QString(QChar(0x2028)) + "text", "last" }));
    QCOMPARE(NoteRenderer::markerText(document.findBlockByNumber(1)), QStringLiteral("4."));
    QCOMPARE(document.findBlockByNumber(1).blockFormat().leftMargin(), indent);
    QCOMPARE(formatOf(document, "new")->property(QTextFormat::FontPixelSize).toInt(), 23);
    QVERIFY(formatOf(document, "new")->fontWeight() >= QFont::Bold);
    QCOMPARE(formatOf(document, "last")->property(QTextFormat::FontPixelSize).toInt(), 20);
    // Block number 3 is out of range (only 0 to 2 exist), and a Blockquote node is refused as a
    // single-block replacement; both calls return false.
    QVERIFY(!renderer.rerenderBlock(document, 3, changed));
    QVERIFY(!renderer.rerenderBlock(document, 0, Node::make(NodeType::Blockquote)));
}

// Paints only the decorations into a transparent 400x300 image, then counts pixels with nonzero
// alpha in chosen areas. These are a 3 px strip at x = 8 beside the quote, the band left of the
// list text, and everything right of the list text, which must stay empty.
void TestNoteRenderer::decorationsArePainted()
{
    // A quote bar left of the quoted text, and a marker left of the list item's text.
    const Node doc = parse(
        R"({"type":"doc","content":[{"type":"blockquote","content":[{"type":"paragraph","content":[{"type":"text","text":"quoted"}]}]},)"
        R"({"type":"orderedList","attrs":{"start":8},"content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"x"}]}]}]}]})");
    NoteRenderStyle style = kStyle;
    style.textColor = QColor(255, 0, 0);
    NoteRenderer renderer(style);
    QTextDocument document;
    // The margin of 8 is the x at which the text area begins, and the areas checked below start
    // from it.
    document.setDocumentMargin(8);
    renderer.render(doc, document);
    // Setting a text width lays the document out, so blockBoundingRect below returns real
    // positions.
    document.setTextWidth(400);
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    NoteRenderer::paintDecorations(painter, document, QRectF(0, 0, 400, 300));
    painter.end();

    const auto inkIn = [&](const QRectF& area) {
        int ink = 0;
        for (int y = qMax(0, int(area.top())); y < qMin(image.height(), int(area.bottom())); ++y) {
            for (int x = qMax(0, int(area.left())); x < qMin(image.width(), int(area.right())); ++x) {
                ink += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        return ink;
    };
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const QRectF quote = layout->blockBoundingRect(document.findBlockByNumber(0));
    const QRectF item = layout->blockBoundingRect(document.findBlockByNumber(1));
    // Where the list item's text starts: the margin of 8 plus the block's left indent. The marker
    // must be painted entirely left of it.
    const qreal itemText = 8 + document.findBlockByNumber(1).blockFormat().leftMargin();
    QVERIFY(inkIn(QRectF(8, quote.top(), 3, quote.height())) > 0);
    QVERIFY(inkIn(QRectF(0, item.top(), itemText, item.height())) > 0); // the "8." marker
    // paintDecorations draws no text, so any ink at or right of itemText, over the whole height,
    // would be a decoration lying over text.
    QCOMPARE(inkIn(QRectF(itemText, 0, 400 - itemText, 300)), 0); // nothing over the text itself
}

// QTEST_MAIN supplies main, and the moc include provides the meta-object code for the Q_OBJECT
// class declared in this file.
QTEST_MAIN(TestNoteRenderer)
#include "TestNoteRenderer.moc"
