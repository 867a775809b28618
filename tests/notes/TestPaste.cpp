// Paste: plain text, rich text through Qt's HTML reader, and an editor's code selection.
#include "EditorNotation.h"
#include "notes/editor/EditorSupport.h"
#include "notes/editor/PasteMapper.h"
#include "support/VirtualClock.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestPaste : public QObject {
    Q_OBJECT
private slots:
    void paste_data();
    void paste();
    void htmlMapping_data();
    void htmlMapping();
    void pasteIsOneUndoStep();
};

namespace {

using Clip = RichTextEditor::ClipboardData;
} // namespace

// Each row gives a document in notation with the caret written as "|", a clipboard of MIME type
// and payload pairs, and the document expected after pasting, with the caret where the pasted
// content ends.
void TestPaste::paste_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<Clip>("clip");
    QTest::addColumn<QString>("after");

    QTest::newRow("plain text inline")
        << d("p(\"a|b\")") << Clip { { "text/plain", "XY" } } << d("p(\"aXY|b\")");
    // Inline markers in plain text become marks, and each marked run loses its markers: five
    // marked words and the spaces between them come out as eleven runs, with the caret after "f".
    QTest::newRow("plain text mark rules")
        << d("p(\"|\")") << Clip { { "text/plain", "a **b** `c` ~~d~~ ==e== _f_" } }
        << d("p(\"a \", b(\"b\"), \" \", c(\"c\"), \" \", s(\"d\"), \" \", hl(\"e\"), \" \", i(\"f|\"))");
    // "one\r\ntwo\rthree" shows that both CRLF and a lone CR end a line, so three paragraphs
    // result. The first line joins the text before the caret ("aone") and the last joins the text
    // after it ("three|b").
    QTest::newRow("plain lines become paragraphs")
        << d("p(\"a|b\")") << Clip { { "text/plain", "one\r\ntwo\rthree" } }
        << d("p(\"aone\"), p(\"two\"), p(\"three|b\")");
    // Inside a code block the text stays literal: the "**" markers remain and CRLF becomes a
    // single "\n".
    QTest::newRow("plain text into code block")
        << d("code(\"a|\")") << Clip { { "text/plain", "**x**\r\ny" } } << d("code(\"a**x**\\ny|\")");
    // An editor-data entry whose JSON has a "mode" makes the plain text a code block of that
    // language, placed after the caret's paragraph rather than inline.
    QTest::newRow("editor code selection")
        << d("p(\"a|\")")
        << Clip { { "text/plain", "let a;\r\nlet b;" },
               { "vscode-editor-data", "{\"version\":1,\"mode\":\"javascript\"}" } }
        << d("p(\"a\"), codeLang(\"javascript\", \"let a;\\nlet b;|\")");
    // When the caret's paragraph is empty, the code block takes its place instead of following it.
    QTest::newRow("editor code selection replaces empty block")
        << d("p(\"|\")") << Clip { { "text/plain", "x" }, { "vscode-editor-data", "{\"mode\":\"python\"}" } }
        << d("codeLang(\"python\", \"x|\")");
    // Without "mode" the editor data is ignored and the plain text is pasted as usual.
    QTest::newRow("editor data without mode is text")
        << d("p(\"|\")") << Clip { { "text/plain", "x" }, { "vscode-editor-data", "{\"version\":1}" } }
        << d("p(\"x|\")");
    // Inside an existing code block the language is not applied and the text goes inline.
    QTest::newRow("editor code selection inside code block")
        << d("code(\"a|\")")
        << Clip { { "text/plain", "x" }, { "vscode-editor-data", "{\"mode\":\"python\"}" } }
        << d("code(\"ax|\")");
    // The HTML entry is used over the text/plain one: the plain "BI" alone would carry no marks.
    QTest::newRow("rich text inline")
        << d("p(\"a|b\")") << Clip { { "text/html", "<b>B</b><i>I</i>" }, { "text/plain", "BI" } }
        << d("p(\"a\", b(\"B\"), i(\"I|\"), \"b\")");
    // As with plain lines, the first pasted block merges with the text before the caret and the
    // last with the text after it. The heading in between stands alone.
    QTest::newRow("rich text blocks")
        << d("p(\"a|b\")") << Clip { { "text/html", "<p>one</p><h2>two</h2><p>three</p>" } }
        << d("p(\"aone\"), h2(\"two\"), p(\"three|b\")");
    // These rows spell out the whole doc because the title matters. Into a title that holds text,
    // a list is not merged: an empty paragraph is kept after the title, then the list follows
    // before the old paragraph.
    QTest::newRow("rich text in title keeps the shape")
        << "doc(h1(\"T|\"), p(\"x\"))" << Clip { { "text/html", "<ul><li>a</li></ul>" } }
        << "doc(h1(\"T\"), p(\"\"), ul(li(p(\"a|\"))), p(\"x\"))";
    // An empty title takes the text of the first pasted heading, and the rest replaces the note's
    // empty paragraph.
    QTest::newRow("a heading pasted into the empty title fills it")
        << "doc(h1(\"|\"), p(\"\"))" << Clip { { "text/html", "<h1>Head</h1><p>body</p>" } }
        << "doc(h1(\"Head\"), p(\"body|\"))";
    // The pasted heading's level does not matter: the h2 text fills the h1 title. Because the next
    // pasted block is a heading, the empty paragraph stays in front of it, as in the list row.
    QTest::newRow("a heading of another level pasted into the empty title fills it")
        << "doc(h1(\"|\"), p(\"\"))" << Clip { { "text/html", "<h2>Head</h2><h3>sub</h3><p>body</p>" } }
        << "doc(h1(\"Head\"), p(\"\"), h3(\"sub\"), p(\"body|\"))";
    // A leading paragraph also fills an empty title, and the list after it keeps the empty
    // paragraph in front of it.
    QTest::newRow("a paragraph pasted into the empty title fills it")
        << "doc(h1(\"|\"), p(\"x\"))" << Clip { { "text/html", "<p>one</p><ul><li>two</li></ul>" } }
        << "doc(h1(\"one\"), p(\"\"), ul(li(p(\"two|\"))), p(\"x\"))";
    // Rich text pasted into a code block keeps only its text, with one line per block and no
    // marks.
    QTest::newRow("rich text into code block is text")
        << d("code(\"|\")") << Clip { { "text/html", "<p><b>a</b></p><p>b</p>" } } << d("code(\"a\\nb|\")");
}

void TestPaste::paste()
{
    QFETCH(QString, before);
    QFETCH(Clip, clip);
    QFETCH(QString, after);
    VirtualClock clock;
    RichTextEditor editor(clock);
    // The row fails here unless loading the starting notation reports nothing, so a bad "before"
    // string is never mistaken for a paste fault.
    QVERIFY(loadNotation(editor, before).isEmpty());
    editor.paste(clip);
    QCOMPARE(printEditor(editor), canonical(after));
    // Matching the expected tree is not enough; the result must also pass the editor's content
    // rules.
    QVERIFY(support::followsContentRules(editor.document(), true));
}

// These rows exercise PasteMapper alone: no editor, no caret and no document to merge into.
void TestPaste::htmlMapping_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("blocks"); // notation of a doc holding the mapped blocks

    // An explicit normal font weight cancels the b tag, while strong with no style stays bold.
    QTest::newRow("normal weight is not bold")
        << "<p><b style=\"font-weight:normal\">n</b> <strong>s</strong></p>"
        << "doc(p(\"n \", b(\"s\")))";
    QTest::newRow("normal style is not italic") << "<p><em style=\"font-style:normal\">n</em><em>e</em></p>"
                                                << "doc(p(\"n\", i(\"e\")))";
    // The mark tag and a yellow background give the same mark, and adjacent runs with the same
    // mark merge, so "m" and "y" print as one run "my".
    QTest::newRow("marks")
        << "<p><s>s</s><code>c</code><mark>m</mark><span style=\"background:yellow\">y</span></p>"
        << "doc(p(s(\"s\"), c(\"c\"), hl(\"my\")))";
    // Colour, font size and underline map to no mark, so only the text survives.
    QTest::newRow("other formatting dropped")
        << "<p><span style=\"color:red;font-size:30px\"><u>red</u></span></p>"
        << "doc(p(\"red\"))";
    QTest::newRow("headings") << "<h1>a</h1><h3>c</h3><h6>f</h6>"
                              << "doc(h1(\"a\"), h3(\"c\"), h6(\"f\"))";
    QTest::newRow("heading weight is no mark") << "<h2>t</h2>"
                                               << "doc(h2(\"t\"))";
    QTest::newRow("line break") << "<p>a<br>b</p>"
                                << "doc(p(\"a\", br, \"b\"))";
    QTest::newRow("rule") << "<p>a</p><hr><p>b</p>"
                          << "doc(p(\"a\"), hr, p(\"b\"))";
    QTest::newRow("preformatted") << "<pre>x = 1\n  y</pre>"
                                  << "doc(code(\"x = 1\\n  y\"))";
    QTest::newRow("quote") << "<blockquote><p>q</p></blockquote><p>after</p>"
                           << "doc(bq(p(\"q\")), p(\"after\"))";
    QTest::newRow("bullet list") << "<ul><li>a</li><li>b</li></ul>"
                                 << "doc(ul(li(p(\"a\")), li(p(\"b\"))))";
    // The ol start attribute is carried into the list, so numbering begins at 4.
    QTest::newRow("ordered list start") << "<ol start=\"4\"><li>a</li><li>b</li></ol>"
                                        << "doc(ol(4, li(p(\"a\")), li(p(\"b\"))))";
    QTest::newRow("nested list") << "<ul><li>a<ol><li>b</li></ol></li><li>c</li></ul>"
                                 << "doc(ul(li(p(\"a\"), ol(li(p(\"b\")))), li(p(\"c\"))))";
    // Markers typed in HTML text are applied as they are in plain text.
    QTest::newRow("mark rules in rich text") << "<p>a *b* c</p>"
                                             << "doc(p(\"a \", i(\"b\"), \" c\"))";
    // Tables are flattened, and each cell becomes its own paragraph.
    QTest::newRow("table cells become paragraphs") << "<table><tr><td>1</td><td>2</td></tr></table>"
                                                   << "doc(p(\"1\"), p(\"2\"))";
    // What other programs write.
    QTest::newRow("del and strike are strike-through") << "<p><del>d</del> <strike>k</strike></p>"
                                                       << "doc(p(s(\"d\"), \" \", s(\"k\")))";
    // Margins and padding from a style sheet must not add quote levels. Only the blockquote tags
    // set depth, and pre around code gives a single code block.
    QTest::newRow("quote margins from a style sheet do not nest quotes")
        << "<html><head><style>blockquote { margin: 1em 0 1em 1.7em; padding-left: 1em; }"
           " pre { margin: 1em 0; padding: 1em; } body { padding-left: 50px; }</style></head><body>"
           "<blockquote><p>q1</p><blockquote><p>q2</p></blockquote><p>q3</p></blockquote>"
           "<pre><code>x</code></pre><p>after</p></body></html>"
        << "doc(bq(p(\"q1\"), bq(p(\"q2\")), p(\"q3\")), code(\"x\"), p(\"after\"))";
    // A left margin on a paragraph does not pull it into the quote before it.
    QTest::newRow("indented paragraph after a quote stays outside it")
        << "<blockquote><p>q</p></blockquote><p style=\"margin-left:0.5in\">p</p>"
        << "doc(bq(p(\"q\")), p(\"p\"))";
    // Newlines and indentation from the HTML source are removed from the paragraph text.
    QTest::newRow("blanks from source line ends dropped")
        << "<html><body>\n<p>\n  start</p>\n<p>end\n</p>\n</body>\n</html>\n"
        << "doc(p(\"start\"), p(\"end\"))";
    // The image is dropped, and a paragraph left holding only a blank disappears entirely.
    QTest::newRow("a paragraph of an image and a blank leaves nothing")
        << "<p>a</p><p><img src=\"x.png\"> </p><p>b</p>"
        << "doc(p(\"a\"), p(\"b\"))";
    // Grey, green and transparent backgrounds stay plain. #ffff00 and #fff2cc both count as
    // highlight, so "y" and "p" merge into one run and "g" and "t" merge into plain text.
    QTest::newRow("only yellow-ish backgrounds are highlight")
        << "<p><span style=\"background:#c0c0c0\">1</span><span style=\"background:#ffff00\">y</span>"
           "<span style=\"background-color:#fff2cc\">p</span><span style=\"background:#00ff00\">g</span>"
           "<span style=\"background:transparent\">t</span></p>"
        << "doc(p(\"1\", hl(\"yp\"), \"gt\"))";
    // Monospace can be set by a named font in a style, a font face attribute, the generic family,
    // or tt; each gives inline code.
    QTest::newRow("monospace fonts are inline code")
        << "<p>a <span style=\"font-family:Consolas\">b</span> <font face=\"Courier New\">c</font> "
           "<span style=\"font-family:monospace\">d</span> <tt>e</tt></p>"
        << "doc(p(\"a \", c(\"b\"), \" \", c(\"c\"), \" \", c(\"d\"), \" \", c(\"e\")))";
    // Paragraphs in a row wholly in a monospace font are the lines of one code block (as a word
    // processor holds a snippet); a paragraph of nothing but code markup stays a paragraph.
    QTest::newRow("a paragraph wholly in a monospace font is a code block")
        << "<p><span style=\"font-family:Consolas\">int x;</span></p>"
           "<p style=\"font-family:'Liberation Mono', monospace\">y();</p><p><code>z</code></p>"
           "<p>t</p><p><font face=\"Courier New\">w</font></p>"
        << "doc(code(\"int x;\\ny();\"), p(c(\"z\")), p(\"t\"), code(\"w\"))";
    // With white-space:pre-wrap on the body, edge blanks and blank-only paragraphs are kept,
    // unlike the rows that drop source blanks and lone blanks.
    QTest::newRow("our own copy keeps its blanks")
        << "<html><body style=\"white-space:pre-wrap\"><p> a </p><p>  </p></body></html>"
        << "doc(p(\" a \"), p(\"  \"))";
}

// The mapped blocks are wrapped in a Doc and printed with a cursor at -1. Any "|" is stripped from
// the expected notation so the rows need not place a caret.
void TestPaste::htmlMapping()
{
    QFETCH(QString, html);
    QFETCH(QString, blocks);
    const Node mapped = Node::make(NodeType::Doc, PasteMapper::fromHtml(html));
    QCOMPARE(printNotation(mapped, Selection::cursor(-1)),
        canonical(blocks).replace(QStringLiteral("|"), QString()));
}

// Typing "b", pasting two paragraphs and typing "c" should leave three undo steps. Two undos then
// remove "c" and the whole paste at once, leaving "ab|".
void TestPaste::pasteIsOneUndoStep()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, d("p(\"a|\")")).isEmpty());
    editor.insertText(QStringLiteral("b"));
    editor.paste(Clip { { "text/html", "<p>one</p><p>two</p>" } });
    editor.insertText(QStringLiteral("c"));
    QCOMPARE(editor.undoDepth(), 3);
    editor.undo();
    editor.undo();
    QCOMPARE(printEditor(editor), canonical(d("p(\"ab|\")")));
}

// QTEST_MAIN supplies main() and runs every private slot. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestPaste)
#include "TestPaste.moc"
