// Notes through Markdown and HTML files and back: a table of documents built around what used to be
// lost, seeded random documents from the whole node and mark set, and Markdown written elsewhere.
#include "TestNoteFileFormatTrees.h"
#include "notes/MarkdownReader.h"
#include "notes/NoteDocument.h"
#include "notes/NoteFileFormat.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace kavro;
using namespace kavro::filetest;

// Sends notes through the file format's writer and reader and checks that the tree read back
// equals the tree written, in both Markdown and HTML. A table of hand-built documents covers marks
// in headings, quotes and list items of several blocks, runs of blanks, text that looks like
// syntax, code fences and ordered list starts, and addBothKinds turns each into one row per kind.
// RandomTrees builds 300 seeded documents per kind in the editor's shape, and the seed goes into
// the failure message. Markdown from other writers goes through MarkdownReader alone, and HTML
// that is not in the format's own shape must come back through paste mapping. On a mismatch,
// failure logs the whole file while the message shows only the first subtree that differs.
Q_DECLARE_METATYPE(kavro::Node)
Q_DECLARE_METATYPE(kavro::NoteFileKind)

class TestNoteFileFormatRoundTrip : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs each *_data slot first and then runs the matching slot once for every row it
    // added.
    void roundTrip_data();
    void roundTrip();
    void randomDocuments_data();
    void randomDocuments();
    void markdownFromElsewhere_data();
    void markdownFromElsewhere();
    void htmlNotOursGoesThroughPaste_data();
    void htmlNotOursGoesThroughPaste();
};

namespace {

// A bit mask of every mark except MarkCode. The heading case sets all four marks at once, and
// RandomTrees ANDs random bits with it to get any mix of these four, so `code` is never combined
// with another mark.
const Marks kAllButCode = MarkBold | MarkItalic | MarkStrike | MarkHighlight;

// The first place where two trees differ, as a path of child indexes and the two subtrees there.
QString firstDifference(const Node& a, const Node& b, const QString& path = QStringLiteral("doc"))
{
    // Compares only this node's own fields and how many children it has. A different child count
    // stops the descent, so the report points at the parent whose children differ.
    const bool sameShell = a.type == b.type && a.level == b.level && a.start == b.start
        && a.language == b.language && a.marks == b.marks && a.text == b.text
        && a.content.size() == b.content.size();
    if (!sameShell) {
        // The first tree is labelled "read" and the second "wrote", because callers pass the tree
        // read back first and the expected tree second.
        return path + QStringLiteral("\n  read  ") + describe(a) + QStringLiteral("\n  wrote ") + describe(b);
    }
    // Descends into the first child that differs and adds its index to the path. For example,
    // "doc/2/0" means the first child of the third block.
    for (std::size_t i = 0; i < a.content.size(); ++i) {
        if (a.content[i] != b.content[i]) {
            return firstDifference(a.content[i], b.content[i], path + QStringLiteral("/%1").arg(i));
        }
    }
    // Empty when every listed field and every child match.
    return QString();
}

// The full file can be long, so it goes to the warning log. The returned text names only where the
// trees part, which keeps the test message short.
QString failure(const Node& back, const Node& expected, const QByteArray& file)
{
    // The whole file goes to the log; the message keeps to where the trees part.
    qWarning().noquote() << QStringLiteral("file:\n") + QString::fromUtf8(file);
    return firstDifference(back, expected);
}

// Appends ", Markdown" or ", HTML" to the row name. The values follow the document-then-kind
// column order set in roundTrip_data.
void addBothKinds(const char* name, const Node& document)
{
    QTest::addRow("%s, Markdown", name) << document << NoteFileKind::Markdown;
    QTest::addRow("%s, HTML", name) << document << NoteFileKind::Html;
}

} // namespace

void TestNoteFileFormatRoundTrip::roundTrip_data()
{
    QTest::addColumn<Node>("document");
    QTest::addColumn<NoteFileKind>("kind");
    // A level-1 heading placed first in most documents; roundTrip also checks the title that is
    // read back against titleOf(document).
    const Node title = heading(1, { text("稿") });
    addBothKinds("every mark inside headings",
        doc({ heading(1, { text("粗", MarkBold), text("题") }), para({ text("x") }),
            heading(2,
                { text("a "), text("b", MarkBold), text(" "), text("i", MarkItalic), text(" "),
                    text("s", MarkStrike), text(" "), text("h", MarkHighlight), text(" "),
                    text("c()", MarkCode) }),
            heading(3, { text("全部", kAllButCode) }) }));
    addBothKinds("a quote of several blocks",
        doc({ title, para({ text("前") }),
            quote({ para({ text("第一段") }), para({ text("第二段") }), code(QStringLiteral("py"), "x = 1"),
                bullets({ item({ para({ text("引用里的项") }) }) }), rule(), para({ text("末段") }) }) }));
    // Items mix paragraphs with nested ordered lists, code, quotes and rules, and a paragraph
    // follows each nested block. Every block must land back in its own item and not escape into
    // the outer list.
    addBothKinds("list items of several blocks",
        doc({ title, para(),
            bullets({ item({ para({ text("一") }), ordered(1, { item({ para({ text("1") }) }) }),
                          para({ text("一之后") }) }),
                item({ para({ text("二") }), code(std::nullopt, "a\n\nb"), quote({ para({ text("q") }) }),
                    para({ text("二之后") }) }) }),
            ordered(5,
                { item({ para({ text("五") }), bullets({ item({ para({ text("深") }) }) }), rule() }) }) }));
    // Each item begins with an empty paragraph. The writer must still show that paragraph so that
    // whatever follows it stays inside the same item.
    addBothKinds("list items beginning with an empty paragraph",
        doc({ title, para(),
            bullets({ item({ para() }), item({ para(), bullets({ item({ para({ text("下") }) }) }) }),
                item({ para(), para({ text("后") }) }), item({ para(), code(QStringLiteral("c"), "x") }),
                item({ para(), para() }) }) }));
    // Code blocks sit back to back with nothing between them. The last two have empty bodies,
    // which code() builds as childless blocks.
    addBothKinds("adjacent code blocks stay apart",
        doc({ title, para(), code(std::nullopt, "a"), code(std::nullopt, "b"), code(QStringLiteral("js"), ""),
            code(std::nullopt, "") }));
    // Paragraphs that are empty or hold only hard breaks, including breaks at the start and end of
    // a paragraph.
    addBothKinds("empty paragraphs and paragraphs of hard breaks",
        doc({ title, para(), para(), para({ text("中") }), para(), para({ hardBreak() }),
            para({ hardBreak(), hardBreak() }), para({ text("尾"), hardBreak() }),
            para({ hardBreak(), text("首") }), quote({ para(), para({ text("q") }), para() }), para() }));
    // Leading, trailing and repeated blanks and tabs must survive. Four leading spaces are the
    // case to watch, because in Markdown that indent starts an indented code block.
    addBothKinds("runs of blanks, blanks at line ends, tabs",
        doc({ heading(1, { text("  题  目  ") }), para({ text("a    b") }),
            para({ text("    四个空格开头") }), para({ text("\t制表符\t") }),
            para({ text("行尾  "), hardBreak(), text("  行首"), hardBreak(), text("    ") }),
            para({ text(" "), text("  粗  ", MarkBold), text(" ") }),
            bullets({ item({ para({ text("  项  ") }) }) }) }));
    // Every paragraph here is plain text that Markdown or HTML would parse as markup. It must come
    // back as the same text with no marks and no structure.
    addBothKinds("text that reads as syntax",
        doc({ heading(1, { text("# 标题 ##") }),
            para({ text("**不是粗** __不是__ *斜* _斜_ ~~不删~~ ==不亮== `不是代码` ``双``") }),
            para({ text("> 不是引用") }), para({ text("1. 不是列表") }), para({ text("1) 也不是") }),
            para({ text("- 不是") }), para({ text("* 不是") }), para({ text("+ 不是") }),
            para({ text("---") }), para({ text("***") }), para({ text("___") }), para({ text("===") }),
            para({ text("```js") }), para({ text("~~~") }), para({ text("<p></p>") }), para({ text("<br>") }),
            para({ text("a"), hardBreak(), text("==="), hardBreak(), text("---"), hardBreak(), text("# h"),
                hardBreak(), text("> q"), hardBreak(), text("2. x") }),
            para({ text("[链接](http://x) ![图](y.png) <b>标签</b> &amp; &#32; \\ \\* a\\") }),
            para({ text("x=1, a==b, ~a~ ~~") }), heading(2, { text("a =="), hardBreak(), text("==") }) }));
    // Marked runs border on delimiter characters and CJK punctuation. The code spans hold
    // backticks or only spaces, and a code span of three blanks must keep all three.
    addBothKinds("marks beside syntax characters and Chinese punctuation",
        doc({ title, para({ text("“引号”", MarkBold), text("、"), text("(括号)", MarkItalic), text("。") }),
            para({ text("a*"), text("b", MarkBold), text("*c") }),
            para({ text("b", MarkBold), text("i", MarkItalic), text("bi", MarkBold | MarkItalic),
                text("b", MarkBold) }),
            para({ text("~~", MarkStrike), text("=="), text("==", MarkHighlight), text("~") }),
            para({ text("`", MarkCode), text("x"), text("``a`", MarkCode), text(" "), text("   ", MarkCode),
                text(" "), text(" c ", MarkCode) }),
            para({ text("中文", MarkStrike), text("加"), text("高亮", MarkHighlight | MarkBold) }) }));
    // Language strings contain blanks, backslashes, backticks and ampersands, and bodies contain
    // fence markers, indentation, tabs and leading or trailing blank lines.
    addBothKinds("code blocks: languages, blank lines, backticks and fences inside",
        doc({ title, para(), code(QStringLiteral("c++"), "int main() {}\n"),
            code(QStringLiteral("a b\\c&d"), "\n\nx\n\n"), code(QStringLiteral("we`ird"), "```\n~~~"),
            code(std::nullopt, "   ```\n````\n  indented\n\ttab"),
            code(QStringLiteral("md"), "# h\n> q\n- l\n"),
            bullets({ item({ para({ text("命令") }), code(QStringLiteral("sh"), "echo  1\n\n  echo 2") }) }),
            quote({ code(std::nullopt, "\n") }) }));
    // Starts of 0 and 999999998 are included. Numbered one per item, the third list reaches
    // 1000000000, which has ten digits, one more than CommonMark allows in a list marker. Lists of
    // the same kind directly after one another must stay separate lists.
    addBothKinds("ordered list starts",
        doc({ title, para(), ordered(0, { item({ para({ text("零") }) }) }),
            ordered(1, { item({ para({ text("一") }) }), item({ para({ text("二") }) }) }),
            ordered(999999998,
                { item({ para({ text("大") }) }), item({ para({ text("更大") }) }),
                    item({ para({ text("最大") }) }) }),
            bullets({ item({ para({ text("a") }), ordered(3, { item({ para({ text("三") }) }) }),
                ordered(1, { item({ para({ text("另一") }) }) }) }) }),
            bullets({ item({ para({ text("紧接的第二个列表") }) }) }),
            bullets({ item({ para({ text("第三个") }) }) }) }));
    // Hard breaks at the end of a heading, a quote paragraph and a list item, where a trailing
    // break is easy to drop.
    addBothKinds("hard breaks in headings, quotes and list items",
        doc({ heading(1, { text("一"), hardBreak(), text("二"), hardBreak() }), para(),
            quote({ para({ text("引"), hardBreak(), text("文"), hardBreak() }),
                quote({ para({ hardBreak(), text("深") }) }) }),
            ordered(2,
                { item({ para({ text("项"), hardBreak(), text("续") }),
                    bullets(
                        { item({ para({ text("子"), hardBreak(), hardBreak(), text("子续") }) }) }) }) }) }));
}

// Writes the row's document in the chosen kind and reads the bytes back, passing a file name to
// read. The tree read back and the title must both match.
void TestNoteFileFormatRoundTrip::roundTrip()
{
    QFETCH(Node, document);
    QFETCH(NoteFileKind, kind);
    const QByteArray file = NoteFileFormat::write(document, kind);
    const auto back = NoteFileFormat::read(file, kind, QStringLiteral("文件名"));
    QVERIFY(back.has_value());
    // The ternary makes sure failure(), which logs the whole file, runs only when the trees
    // differ.
    QVERIFY2(back->doc == document,
        qPrintable(back->doc == document ? QString() : failure(back->doc, document, file)));
    QCOMPARE(back->title, titleOf(document));
}

namespace {

// Random trees from the whole node and mark set, in the shape the editor keeps them: adjacent text
// runs differ in marks, `code` stands alone, items begin with a paragraph, quotes are not empty.
class RandomTrees {
public:
    // The tree is determined by the seed, so a seed named in a failure message rebuilds the same
    // document.
    explicit RandomTrees(quint32 seed)
        : m_random(seed)
    {
    }

    // Always starts with a nonempty level-1 heading and a paragraph that may be empty, followed by
    // 0 to 5 random top-level blocks.
    Node document()
    {
        N blocks { heading(1, inlineContent(false)), para(inlineContent(true)) };
        const int count = bounded(6);
        for (int i = 0; i < count; ++i) {
            blocks.push_back(block(0));
        }
        return doc(std::move(blocks));
    }

private:
    // Returns a value in [0, n).
    int bounded(int n) { return static_cast<int>(m_random.bounded(n)); }

    // Joins 1 to 4 pieces, many of them Markdown or HTML syntax characters. For code bodies, a
    // newline follows each piece with a one-in-four chance. Inline text never gets newlines
    // because line breaks there are hardBreak nodes.
    QString word(bool code)
    {
        static const QStringList pieces { "a", "b", "中", "文", "。", "“", " ", "  ", "*", "_", "`", "~", "=",
            "#", ">", "-", "+", "1.", "2)", "\\", "&", "<", "[", "]", "!", "|", "\t", "é", "x y" };
        QString out;
        const int n = 1 + bounded(4);
        for (int i = 0; i < n; ++i) {
            out += pieces[bounded(static_cast<int>(pieces.size()))];
            if (code && bounded(4) == 0) {
                out += '\n';
            }
        }
        return out;
    }

    // Makes 0 to 4 inline nodes, or 1 to 5 when the content must not be empty.
    N inlineContent(bool mayBeEmpty)
    {
        N out;
        const int n = bounded(5) + (mayBeEmpty ? 0 : 1);
        Marks previous = 0xFF;
        for (int i = 0; i < n; ++i) {
            // One node in six is a hard break. It resets previous because the runs on either side
            // of a break are not adjacent text.
            if (bounded(6) == 0) {
                out.push_back(hardBreak());
                previous = 0xFF;
                continue;
            }
            // One run in five is code alone. Otherwise the marks are a random subset of the other
            // four, which can be none at all.
            Marks marks = bounded(5) == 0 ? Marks(MarkCode) : static_cast<Marks>(bounded(32) & kAllButCode);
            // Keeps neighbouring runs from sharing marks. If Bold|Italic repeats, the run becomes
            // plain; if plain repeats, it becomes Bold.
            if (marks == previous) {
                marks = previous == 0 ? Marks(MarkBold) : Marks(0);
            }
            out.push_back(text(word(false), marks));
            previous = marks;
        }
        return out;
    }

    Node block(int depth)
    {
        // Below depth 3 the eight outcomes give 2/8 paragraph, 1/8 heading, 1/8 rule or code, 2/8
        // quote, 1/8 bullet list and 1/8 ordered list. Deeper down only the first four can be
        // drawn, so nesting stops there.
        const int kind = bounded(depth > 2 ? 4 : 8);
        switch (kind) {
        case 0:
        case 1:
            return para(inlineContent(true));
        case 2:
            return heading(1 + bounded(6), inlineContent(true));
        case 3: {
            if (bounded(2) == 0) {
                return rule();
            }
            const QStringList languages { "js", "c++", "a b", "x`y", "&\\" };
            // Draws 0 to 5, where 5 means no language. One body in three is empty.
            const int l = bounded(6);
            return code(l == 5 ? std::nullopt : std::optional<QString>(languages[l]),
                bounded(3) == 0 ? QString() : word(true));
        }
        case 4:
        case 5: {
            N content;
            // A quote gets 1 to 3 blocks, so it is never empty.
            const int n = 1 + bounded(3);
            for (int i = 0; i < n; ++i) {
                content.push_back(block(depth + 1));
            }
            return quote(std::move(content));
        }
        default: {
            N items;
            const int n = 1 + bounded(3);
            for (int i = 0; i < n; ++i) {
                // Every item opens with a paragraph, which may be empty, followed by 0 to 2 nested
                // blocks.
                N content { para(inlineContent(true)) };
                const int more = bounded(3);
                for (int k = 0; k < more; ++k) {
                    content.push_back(block(depth + 1));
                }
                items.push_back(item(std::move(content)));
            }
            if (kind == 6) {
                return bullets(std::move(items));
            }
            // Includes 999999999; a list of up to three items numbered on from that start reaches
            // 1000000001.
            const qint64 starts[] = { 0, 1, 2, 9, 10, 42, 999999999 };
            return ordered(starts[bounded(7)], std::move(items));
        }
        }
    }

    // All draws come from this one generator in a fixed call order, so changing the order of draws
    // changes every seed's tree.
    QRandomGenerator m_random;
};

} // namespace

void TestNoteFileFormatRoundTrip::randomDocuments_data()
{
    QTest::addColumn<NoteFileKind>("kind");
    QTest::newRow("Markdown") << NoteFileKind::Markdown;
    QTest::newRow("HTML") << NoteFileKind::Html;
}

// Runs seeds 1 through 300 in each kind and stops at the first seed whose tree does not survive.
// Unlike roundTrip, this test does not check the title.
void TestNoteFileFormatRoundTrip::randomDocuments()
{
    QFETCH(NoteFileKind, kind);
    for (quint32 seed = 1; seed <= 300; ++seed) {
        const Node document = RandomTrees(seed).document();
        const QByteArray file = NoteFileFormat::write(document, kind);
        const auto back = NoteFileFormat::read(file, kind, QStringLiteral("x"));
        QVERIFY(back.has_value());
        if (back->doc != document) {
            QFAIL(qPrintable(QStringLiteral("seed %1: ").arg(seed) + failure(back->doc, document, file)));
        }
    }
}

// Markdown as other tools write it, read by MarkdownReader alone. It shows what the reader accepts
// beyond what the writer produces.
void TestNoteFileFormatRoundTrip::markdownFromElsewhere_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<Node>("expected");
    QTest::newRow("strike and highlight delimiters")
        << "a ~~删~~ b ==亮== ~~**粗删**~~"
        << doc({ para({ text("a "), text("删", MarkStrike), text(" b "), text("亮", MarkHighlight), text(" "),
               text("粗删", MarkStrike | MarkBold) }) });
    // Backslash-escaped tildes and equals signs stay literal. "~\~z~~" also stays text because its
    // opening pair is broken. Delimiters inside a code span stay inside the code text.
    QTest::newRow("escaped delimiters stay text")
        << "\\~\\~x\\~\\~ \\=\\=y\\=\\= ~\\~z~~ `~~c~~`"
        << doc({ para({ text("~~x~~ ==y== ~~z~~ "), text("~~c~~", MarkCode) }) });
    // Delimiters glued to a preceding letter open nothing, so the whole line stays one plain run.
    QTest::newRow("delimiters need a blank or the block's start before them")
        << "a~~b~~ x==y==" << doc({ para({ text("a~~b~~ x==y==") }) });
    // Each inline tag becomes its mark and <br> becomes a hard break. <del> and <strike> both give
    // strike, so their texts join into one run "ds".
    QTest::newRow("inline tags")
        << "<b>b</b><i>i</i><del>d</del><strike>s</strike><mark>m</mark><code>c</code>x<br>y"
        << doc({ para({ text("b", MarkBold), text("i", MarkItalic), text("ds", MarkStrike),
               text("m", MarkHighlight), text("c", MarkCode), text("x"), hardBreak(), text("y") }) });
    // Setext underlines give levels 1 and 2. The soft line break inside the paragraph becomes a
    // single space.
    QTest::newRow("setext headings, soft breaks, underscores")
        << "Title\n=====\n\nline one\nline two __bold__ _it_\n\nSub\n---"
        << doc({ heading(1, { text("Title") }),
               para(
                   { text("line one line two "), text("bold", MarkBold), text(" "), text("it", MarkItalic) }),
               heading(2, { text("Sub") }) });
    // The indented code loses its four-space indent but keeps the two extra spaces. A link keeps
    // its text and marks, and an image is dropped while the text after it stays.
    QTest::newRow("indented code, loose list, links and images")
        << "    code\n      more\n\n- [link *text*](http://x)\n\n- ![alt](i.png)after\n"
        << doc({ code(std::nullopt, "code\n  more"),
               bullets({ item({ para({ text("link "), text("text", MarkItalic) }) }),
                   item({ para({ text("after") }) }) }) });
    QTest::newRow("a fence's whole info string is the language")
        << "```js title=\"x\"\nlet a;\n```" << doc({ code(QStringLiteral("js title=\"x\""), "let a;") });
    // HTML blocks other than the ones the reader knows go through paste mapping: the div is
    // unwrapped, and its heading and list become blocks next to the following paragraph.
    QTest::newRow("other HTML blocks as pasted rich text")
        << "<div><h2>块</h2><ul><li>项</li></ul></div>\n\n段"
        << doc({ heading(2, { text("块") }), bullets({ item({ para({ text("项") }) }) }),
               para({ text("段") }) });
    // CR LF endings are read as LF everywhere, including inside the fenced code body.
    QTest::newRow("CR LF line ends") << "# T\r\n\r\n```sh\r\na\r\n\r\nb\r\n```\r\n> q\r\n"
                                     << doc({ heading(1, { text("T") }), code(QStringLiteral("sh"), "a\n\nb"),
                                            quote({ para({ text("q") }) }) });
    // An empty quote and an empty item each come back holding one empty paragraph, the shape
    // RandomTrees also keeps.
    QTest::newRow("an empty quote and an empty item")
        << ">\n\n-\n"
        << doc({ quote({ para() }), bullets({ item({ para() }) }) });
}

// MarkdownReader::read returns the blocks, and doc() wraps them so they can be compared with the
// expected tree.
void TestNoteFileFormatRoundTrip::markdownFromElsewhere()
{
    QFETCH(QString, markdown);
    QFETCH(Node, expected);
    const Node back = doc(MarkdownReader::read(markdown));
    QVERIFY2(
        back == expected, qPrintable(describe(back) + QStringLiteral("\nexpected\n") + describe(expected)));
}

void TestNoteFileFormatRoundTrip::htmlNotOursGoesThroughPaste_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Node>("expected");
    // Browsers collapse blanks in a page of their own; so does the paste mapper.
    QTest::newRow("a page without our mark")
        << QByteArray("<html><body><h1>题</h1><p>a   b  <b>粗</b></p></body></html>")
        << doc({ heading(1, { text("题") }), para({ text("a b "), text("粗", MarkBold) }) });
    // Even with the generator mark, markup the writer never produces, here a div around the
    // paragraph, still goes through paste mapping.
    QTest::newRow("our mark, but markup we never write")
        << QByteArray("<html><head><meta name=\"generator\" content=\"Kavro\"></head><body><h1>题</h1>"
                      "<div><p>a   b</p></div></body></html>")
        << doc({ heading(1, { text("题") }), para({ text("a b") }) });
}

void TestNoteFileFormatRoundTrip::htmlNotOursGoesThroughPaste()
{
    QFETCH(QByteArray, file);
    QFETCH(Node, expected);
    // HTML that is not in the writer's shape must still read successfully and not fail.
    const auto back = NoteFileFormat::read(file, NoteFileKind::Html, QStringLiteral("x"));
    QVERIFY(back.has_value());
    QVERIFY2(back->doc == expected, qPrintable(describe(back->doc)));
}

// Creates the application object that QtTest needs and runs every private slot as a test.
QTEST_MAIN(TestNoteFileFormatRoundTrip)
#include "TestNoteFileFormatRoundTrip.moc"
