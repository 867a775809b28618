// The paste mapper on the copy writer's own markup and on the markup that used to lose marks or
// blocks: bold inside headings, code blocks in a row.
#include "TestNoteFileFormatTrees.h"
#include "notes/NoteDocument.h"
#include "notes/editor/EditorClipboard.h"
#include "notes/editor/PasteMapper.h"

#include <QElapsedTimer>
#include <QtTest>
#include <algorithm>

using namespace kavro;
using namespace kavro::filetest;

// Registering Node as a metatype lets it serve as a QTest column type and be read back with
// QFETCH.
Q_DECLARE_METATYPE(kavro::Node)

class TestPasteMapper : public QObject {
    Q_OBJECT
private slots:
    void fromHtml_data();
    void fromHtml();
    void copiedBlocksPasteBack_data();
    void copiedBlocksPasteBack();
    void hostileNestingIsBounded_data();
    void hostileNestingIsBounded();
};

namespace {

// Counts levels from this node down to its deepest leaf: a leaf is 1, so a doc holding a paragraph
// that holds a text node is 3. The test that bounds nesting relies on this count.
int depthOf(const Node& node)
{
    int deepest = 0;
    for (const Node& child : node.content) {
        deepest = std::max(deepest, depthOf(child));
    }
    return deepest + 1;
}

} // namespace

// Here the expected trees are built as Node values rather than notation, and they are compared
// with ==.
void TestPasteMapper::fromHtml_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<Node>("expected"); // a doc holding the mapped blocks
    QTest::newRow("bold tags inside a heading")
        << "<h2>a <strong>b</strong> <b>c</b></h2>"
        << doc({ heading(2, { text("a "), text("b", MarkBold), text(" "), text("c", MarkBold) }) });
    // Bold set by a style inside a heading is dropped, and the two plain runs merge into "xy".
    QTest::newRow("a heading's own weight, also set by style, is no mark")
        << "<h3><span style=\"font-weight:bold\">x</span>y</h3>" << doc({ heading(3, { text("xy") }) });
    // "font-weight:400" counts as normal weight in the same way as "normal", both in a heading and
    // in a paragraph.
    QTest::newRow("bold tags that say normal weight stay plain")
        << "<h1><b style=\"font-weight:normal\">n</b></h1><p><b style=\"font-weight:400\">m</b></p>"
        << doc({ heading(1, { text("n") }), para({ text("m") }) });
    // Adjacent pre blocks stay separate even when only a newline lies between them. class
    // "language-js" yields the language "js", and no class yields nullopt.
    QTest::newRow("two code blocks in a row stay two, each with its language")
        << "<pre><code>a\nb</code></pre>\n<pre><code class=\"language-js\">c</code></pre><pre>d</pre>"
        << doc({ code(std::nullopt, "a\nb"), code(QStringLiteral("js"), "c"), code(std::nullopt, "d") });
    // A blank line inside one pre does not split it into two blocks.
    QTest::newRow("one code block of several lines stays one")
        << "<pre><code class=\"language-py\">x\n\ny</code></pre>"
        << doc({ code(QStringLiteral("py"), "x\n\ny") });
}

void TestPasteMapper::fromHtml()
{
    QFETCH(QString, html);
    QFETCH(Node, expected);
    const Node mapped = doc(PasteMapper::fromHtml(html));
    QVERIFY2(mapped == expected, qPrintable(describe(mapped)));
}

// Each row is a tree that is written to HTML by the clipboard writer and mapped back, and the
// result must be equal to the original.
void TestPasteMapper::copiedBlocksPasteBack_data()
{
    QTest::addColumn<Node>("blocks"); // a doc holding the copied blocks
    QTest::newRow("marks inside headings") << doc({ heading(1, { text("粗", MarkBold), text("题") }),
        heading(4,
            { text("b", MarkBold | MarkItalic), text("s", MarkStrike), text("h", MarkHighlight),
                text("c", MarkCode) }) });
    QTest::newRow("code blocks in a row") << doc({ code(QStringLiteral("js"), "let a;"),
        code(std::nullopt, "b\nc"), code(QStringLiteral("sh"), "ls") });
    // Runs of spaces, blanks at the edges and a tab must survive the round trip, unlike the source
    // blanks dropped from other HTML.
    QTest::newRow("runs of blanks and blanks at the edges") << doc(
        { heading(2, { text("  题  目 ") }), para({ text("a    b"), text("  粗  ", MarkBold), text("\t") }),
            bullets({ item({ para({ text("  项  ") }) }) }) });
    QTest::newRow("a quote of several paragraphs")
        << doc({ quote({ para({ text("一") }), para({ text("二") }) }), para({ text("后") }) });
    QTest::newRow("a quote holding a code block, a list and a nested quote") << doc(
        { quote({ para({ text("a") }), code(std::nullopt, "x"), bullets({ item({ para({ text("l") }) }) }),
              quote({ para({ text("b") }), para({ text("b2") }) }), para({ text("c") }) }),
            para({ text("after") }) });
}

void TestPasteMapper::copiedBlocksPasteBack()
{
    QFETCH(Node, blocks);
    const QString html = clipboard::toHtml(blocks.content);
    const Node mapped = doc(PasteMapper::fromHtml(html));
    // On failure both the mapped tree and the HTML it came from are shown.
    QVERIFY2(mapped == blocks, qPrintable(describe(mapped) + QStringLiteral("\nfrom\n") + html));
}

// Four nesting shapes at three depths give twelve rows. 201 already exceeds the 120-level bound
// checked below.
void TestPasteMapper::hostileNestingIsBounded_data()
{
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("close");
    QTest::addColumn<int>("levels");
    for (const int levels : { 201, 10000, 100000 }) {
        QTest::addRow("div x %d", levels) << "<div>"
                                          << "</div>" << levels;
        QTest::addRow("blockquote x %d", levels) << "<blockquote>"
                                                 << "</blockquote>" << levels;
        QTest::addRow("list x %d", levels) << "<ul><li>"
                                           << "</li></ul>" << levels;
        // Nested bold spans test deep inline formatting rather than deep blocks.
        QTest::addRow("span x %d", levels) << "<span style=\"font-weight:bold\">"
                                           << "</span>" << levels;
    }
}

// Markup nested far deeper than any page (100,000 <div> froze the window for minutes) maps at once
// onto a shallow tree that keeps the text.
void TestPasteMapper::hostileNestingIsBounded()
{
    QFETCH(QString, open);
    QFETCH(QString, close);
    QFETCH(int, levels);
    // For three levels of div this builds "<div><div><div>deep</div></div></div><p>after</p>".
    // Text after the nesting must also survive.
    const QString html = open.repeated(levels) + QStringLiteral("deep") + close.repeated(levels)
        + QStringLiteral("<p>after</p>");
    QElapsedTimer timer;
    timer.start();
    const Node mapped = doc(PasteMapper::fromHtml(html));
    // Generous for a sanitised build on a busy machine; unbounded nesting took minutes.
    QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    // Whatever the input depth, the mapped tree may be at most 120 levels deep.
    QVERIFY2(depthOf(mapped) <= 120, qPrintable(QString::number(depthOf(mapped))));
    QVERIFY(plainText(mapped).contains(QStringLiteral("deep")));
    QVERIFY(plainText(mapped).contains(QStringLiteral("after")));
}

QTEST_MAIN(TestPasteMapper)
#include "TestPasteMapper.moc"
