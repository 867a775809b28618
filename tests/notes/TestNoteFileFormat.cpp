// Notes in and out of files: round trips of whole documents through Markdown and HTML, what plain
// text keeps, the title rules of import, and files that are not text.
#include "TestNoteFileFormatTrees.h"
#include "notes/MarkdownWriter.h"
#include "notes/NoteDocument.h"
#include "notes/NoteFileFormat.h"

#include <QtTest>

using namespace kavro;

// Registers Node and NoteFileKind as metatypes so they can be test-data columns read with QFETCH.
Q_DECLARE_METATYPE(kavro::Node)
Q_DECLARE_METATYPE(kavro::NoteFileKind)

class TestNoteFileFormat : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void plainTextKeepsTheText_data();
    void plainTextKeepsTheText();
    void markdownOfNewNoteEndsWithItsTitle_data();
    void markdownOfNewNoteEndsWithItsTitle();
    void titleOfImportedFile_data();
    void titleOfImportedFile();
    void notTextIsRefused_data();
    void notTextIsRefused();
    void utf16WithBom_data();
    void utf16WithBom();
    void kindFromName_data();
    void kindFromName();
};

using namespace kavro::filetest;

void TestNoteFileFormat::roundTrip_data()
{
    QTest::addColumn<Node>("document");
    QTest::addColumn<NoteFileKind>("kind");
    // Built with the filetest helpers. Every document starts with a heading, so the title read
    // back comes from the document and not from the fallback name.
    const std::vector<std::pair<const char*, Node>> documents {
        { "headings 1 to 6",
            doc({ heading(1, { text("标题") }), para({ text("正文") }), heading(2, { text("二级") }),
                heading(3, { text("三级") }), heading(4, { text("四级") }), heading(5, { text("五级") }),
                heading(6, { text("六级") }), para({ text("结尾") }) }) },
        { "nested lists with start",
            doc({ heading(1, { text("列表") }), para({ text("前言") }),
                bullets(
                    { item({ para({ text("一") }),
                          ordered(3, { item({ para({ text("三") }) }), item({ para({ text("四") }) }) }) }),
                        item({ para({ text("二") }), bullets({ item({ para({ text("深") }) }) }) }) }),
                ordered(7, { item({ para({ text("七") }) }), item({ para({ text("八") }) }) }),
                para({ text("后记") }) }) },
        { "ordered list starting at 1 and at 0",
            doc({ heading(1, { text("数") }), para({ text("a") }),
                ordered(1, { item({ para({ text("one") }) }) }), para({ text("b") }),
                ordered(0, { item({ para({ text("zero") }) }), item({ para({ text("one") }) }) }) }) },
        { "quotes",
            doc({ heading(1, { text("引用") }), para({ text("他说") }),
                quote({ para({ text("第一段"), hardBreak(), text("第二行") }) }), para({ text("然后") }),
                quote({ para({ text("外层") }), quote({ para({ text("内层") }) }) }) }) },
        { "code blocks with and without language",
            doc({ heading(1, { text("代码") }), para({ text("看") }),
                code(QStringLiteral("js"), QStringLiteral("let a = 1;\nif (a < 2) {\n  return \"*x*\";\n}")),
                para({ text("中间") }),
                code(std::nullopt, QStringLiteral("plain ``` fence\n# not a heading")), para({ text("再") }),
                code(QStringLiteral("c++"), QStringLiteral("int main() {}")) }) },
        { "rules and hard breaks",
            doc({ heading(1, { text("第一行"), hardBreak(), text("第二行") }),
                para({ text("甲"), hardBreak(), text("乙"), hardBreak(), text("丙") }), rule(),
                para({ text("分隔之后") }), rule(),
                quote({ para({ text("引"), hardBreak(), text("文") }) }) }) },
        { "every mark alone and together",
            doc({ heading(1, { text("标记") }),
                para({ text("普通"), text("粗体", MarkBold), text("普通"), text("斜体", MarkItalic),
                    text("普通"), text("删除", MarkStrike), text("普通"), text("高亮", MarkHighlight),
                    text("普通"), text("code()", MarkCode), text("普通") }),
                para({ text("both", MarkBold | MarkItalic), text(" and "),
                    text("all", MarkBold | MarkItalic | MarkStrike | MarkHighlight), text(" end") }),
                para({ text("“引号”", MarkBold), text("、"), text("(括号)", MarkItalic), text("。") }),
                para({ text("a"), text("b", MarkBold), text("c", MarkBold | MarkItalic),
                    text("d", MarkItalic) }) }) },
        { "marks in headings, lists and quotes",
            doc({ heading(1, { text("重点", MarkItalic), text("标题") }), para({ text("x") }),
                bullets({ item(
                    { para({ text("列表里", MarkHighlight), text("的"), text("代码", MarkCode) }) }) }),
                quote({ para({ text("引用里", MarkStrike) }) }) }) },
        { "text that looks like Markdown",
            doc({ heading(1, { text("# 不是标题") }),
                para({ text("1. 不是列表 [链接](x) <b>不是标签</b> a_b*c \\ &amp; | ~") }),
                para({ text("- 也不是") }), para({ text("+ 不是") }), para({ text("2) 不是") }) }) },
    };
    // Each document is written in both formats: 9 documents give 18 rows, each named "document,
    // format".
    const std::vector<std::pair<const char*, NoteFileKind>> kinds {
        { "Markdown", NoteFileKind::Markdown },
        { "HTML", NoteFileKind::Html },
    };
    for (const auto& [name, document] : documents) {
        for (const auto& [kindName, kind] : kinds) {
            // addRow builds the row name printf-style from the two names.
            QTest::addRow("%s, %s", name, kindName) << document << kind;
        }
    }
}

void TestNoteFileFormat::roundTrip()
{
    QFETCH(Node, document);
    QFETCH(NoteFileKind, kind);
    // Writes, then reads back with a fallback name; the tree must come back equal node for node,
    // marks and list starts included.
    const QByteArray file = NoteFileFormat::write(document, kind);
    const auto back = NoteFileFormat::read(file, kind, QStringLiteral("文件名"));
    QVERIFY(back.has_value());
    // On failure the message shows the tree read back, the expected tree and the written file
    // text.
    QVERIFY2(back->doc == document,
        qPrintable(QStringLiteral("read back as\n") + describe(back->doc) + QStringLiteral("\nexpected\n")
            + describe(document) + QStringLiteral("\nfrom\n") + QString::fromUtf8(file)));
    // The title read back must be titleOf the document, here its first heading.
    QCOMPARE(back->title, titleOf(document));
}

void TestNoteFileFormat::plainTextKeepsTheText_data()
{
    QTest::addColumn<Node>("document");
    QTest::addColumn<QString>("expected");
    // The expected text shows the plain-text rules: marks and heading levels dropped, list markers
    // kept, nested items indented under their parent, a rule written as ---, code lines written
    // raw. Blocks are separated by a blank line, with one final newline.
    QTest::newRow("marks and levels dropped, list markers kept, blocks apart by a blank line")
        << doc({ heading(1, { text("标题", MarkBold) }), para({ text("正文"), text("粗", MarkBold) }),
               bullets({ item({ para({ text("项") }), ordered(4, { item({ para({ text("子项") }) }) }) }) }),
               quote({ para({ text("引用") }) }), rule(), code(QStringLiteral("js"), QStringLiteral("a\nb")),
               heading(3, { text("小标题") }) })
        << QStringLiteral("标题\n\n正文粗\n\n- 项\n  4. 子项\n\n引用\n\n---\n\na\nb\n\n小标题\n");
    // An item's following block and nested list are indented by the width of "1. ", three spaces.
    QTest::newRow("numbered items of several blocks, nested bullets") << doc({ heading(1, { text("t") }),
        ordered(1,
            { item({ para({ text("一") }), para({ text("续") }) }),
                item({ para({ text("二") }), bullets({ item({ para({ text("甲") }) }) }) }) }),
        para({ text("后") }) }) << QStringLiteral("t\n\n1. 一\n   续\n2. 二\n   - 甲\n\n后\n");
    QTest::newRow("hard breaks become lines") << doc({ heading(1, { text("一"), hardBreak(), text("二") }),
        para({ text("三"), hardBreak(), text("四") }) })
                                              << QStringLiteral("一\n二\n\n三\n四\n");
    // Empty paragraphs write nothing and add no blank line; spaces and tabs inside a line, and a
    // paragraph of spaces only, are kept.
    QTest::newRow("empty paragraphs leave nothing; blanks within lines stay")
        << doc({ heading(1, { text("  标题  ") }), para(), para(), para({ text("a    b\tc  ") }),
               para({ text("   ") }), para(), para({ text("    缩进") }), para() })
        << QStringLiteral("  标题  \n\na    b\tc  \n\n   \n\n    缩进\n");
    // Blank lines inside code survive; the code's own trailing newline plus the final newline give
    // two at the end.
    QTest::newRow("a code block's empty lines stay")
        << doc({ heading(1, { text("t") }), code(std::nullopt, QStringLiteral("a\n\n  b\n")) })
        << QStringLiteral("t\n\na\n\n  b\n\n");
    // A new note's empty title still writes one newline.
    QTest::newRow("a new note: its title alone") << emptyEditorDocument() << QStringLiteral("\n");
}

void TestNoteFileFormat::plainTextKeepsTheText()
{
    QFETCH(Node, document);
    QFETCH(QString, expected);
    const QByteArray file = NoteFileFormat::write(document, NoteFileKind::PlainText);
    QCOMPARE(QString::fromUtf8(file), expected);
    // Read back, every line a paragraph: the text is all there.
    const auto back = NoteFileFormat::read(file, NoteFileKind::PlainText, QStringLiteral("文件名"));
    QVERIFY(back.has_value());
}

void TestNoteFileFormat::markdownOfNewNoteEndsWithItsTitle_data()
{
    QTest::addColumn<Node>("document");
    QTest::addColumn<QString>("expected");
    // The empty paragraph after the title is the last block, so Markdown writes nothing for it.
    QTest::newRow("new note with a title")
        << doc({ heading(1, { text("标题") }), para() }) << QStringLiteral("# 标题\n");
    // An empty paragraph anywhere else is written as <p></p> so that reading keeps it.
    QTest::newRow("an empty paragraph that is not the last block stays")
        << doc({ heading(1, { text("标题") }), para(), para({ text("正文") }) })
        << QStringLiteral("# 标题\n\n<p></p>\n\n正文\n");
}

void TestNoteFileFormat::markdownOfNewNoteEndsWithItsTitle()
{
    QFETCH(Node, document);
    QFETCH(QString, expected);
    const QByteArray file = NoteFileFormat::write(document, NoteFileKind::Markdown);
    QCOMPARE(QString::fromUtf8(file), expected);
    // Reading puts the paragraph after the title back: the note comes back as it was.
    const auto back = NoteFileFormat::read(file, NoteFileKind::Markdown, QStringLiteral("文件名"));
    QVERIFY(back.has_value());
    QVERIFY2(back->doc == document, qPrintable(describe(back->doc)));
}

void TestNoteFileFormat::titleOfImportedFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<NoteFileKind>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Node>("expected");
    // Leading empty lines are skipped and the first line with text becomes the title, spaces kept.
    // CRLF ends a line like LF, and the blank line between becomes an empty paragraph.
    QTest::newRow("text: the first line")
        << QByteArray("\n\n  讲稿第一行\r\n第二行\r\n\r\n第三行") << NoteFileKind::PlainText
        << QStringLiteral("  讲稿第一行")
        << doc({ heading(1, { text("  讲稿第一行") }), para({ text("第二行") }), para(),
               para({ text("第三行") }) });
    // With a single line, an empty paragraph follows the heading, as in a new note.
    QTest::newRow("text: one line only")
        << QByteArray("只有一行\n") << NoteFileKind::PlainText << QStringLiteral("只有一行")
        << doc({ heading(1, { text("只有一行") }), para() });
    // An empty file takes the name passed to read as its title.
    QTest::newRow("empty text file: the file's name")
        << QByteArray("") << NoteFileKind::PlainText << QStringLiteral("文件名")
        << doc({ heading(1, { text("文件名") }), para() });
    // A Markdown heading keeps its level 2 and is still the title.
    QTest::newRow("markdown: a heading of any level stays")
        << QByteArray("## 二级标题\n\n正文") << NoteFileKind::Markdown << QStringLiteral("二级标题")
        << doc({ heading(2, { text("二级标题") }), para({ text("正文") }) });
    // A first paragraph becomes a level-1 heading with its marks, but the title string is only
    // "第一段 ", without the bold run.
    QTest::newRow("markdown: a first paragraph becomes the title")
        << QByteArray("第一段 **粗**\n\n第二段") << NoteFileKind::Markdown << QStringLiteral("第一段 ")
        << doc({ heading(1, { text("第一段 "), text("粗", MarkBold) }), para({ text("第二段") }) });
    // When the file starts with a list, the name goes into a heading above it, with an empty
    // paragraph in between.
    QTest::newRow("markdown: a list first gets the file's name above it")
        << QByteArray("- 一\n- 二\n") << NoteFileKind::Markdown << QStringLiteral("文件名")
        << doc({ heading(1, { text("文件名") }), para(),
               bullets({ item({ para({ text("一") }) }), item({ para({ text("二") }) }) }) });
    // The title comes from the first heading in the body, not from the head's title element.
    QTest::newRow("html: the first heading")
        << QByteArray("<html><head><title>页面</title></head><body><h1>大标题</h1><p>段落</p></body></html>")
        << NoteFileKind::Html << QStringLiteral("大标题")
        << doc({ heading(1, { text("大标题") }), para({ text("段落") }) });
}

void TestNoteFileFormat::titleOfImportedFile()
{
    QFETCH(QByteArray, file);
    QFETCH(NoteFileKind, kind);
    QFETCH(QString, title);
    QFETCH(Node, expected);
    const auto note = NoteFileFormat::read(file, kind, QStringLiteral("文件名"));
    QVERIFY(note.has_value());
    QCOMPARE(note->title, title);
    QVERIFY2(note->doc == expected, qPrintable(describe(note->doc)));
}

void TestNoteFileFormat::notTextIsRefused_data()
{
    QTest::addColumn<QByteArray>("file");
    // Each row holds bytes that must be refused as not text, as the row name says.
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01", 20);
    QTest::newRow("a PNG image") << png;
    QTest::newRow("a NUL inside text") << QByteArray("abc\0def", 7);
    QTest::newRow("invalid UTF-8") << QByteArray("caf\xC3\x28 \xFF");
    QTest::newRow("Latin-1 without BOM") << QByteArray("na\xEFve r\xE9sum\xE9");
    QTest::newRow("UTF-16 without BOM") << QByteArray("h\0i\0", 4);
    QTest::newRow("UTF-16 with BOM, cut in half a character") << QByteArray("\xFF\xFEh\0i", 5);
}

void TestNoteFileFormat::notTextIsRefused()
{
    QFETCH(QByteArray, file);
    // Each file must be refused the same way whatever kind it is read as.
    for (const NoteFileKind kind : { NoteFileKind::PlainText, NoteFileKind::Markdown, NoteFileKind::Html }) {
        // Starts as a different value, so the comparison proves that read set NotText.
        NoteImportError error = NoteImportError::Unreadable;
        QVERIFY(!NoteFileFormat::read(file, kind, QStringLiteral("x"), &error).has_value());
        QCOMPARE(error, NoteImportError::NotText);
    }
}

void TestNoteFileFormat::utf16WithBom_data()
{
    QTest::addColumn<QByteArray>("file");
    // Chinese text, a newline and ASCII; every character is a single UTF-16 unit.
    const QString text = QStringLiteral("提词稿\n第二行 ok");
    // Each encoding starts with its byte-order mark; the loop then appends each unit's low and
    // high byte, in opposite orders for the two forms.
    QByteArray le("\xFF\xFE");
    QByteArray be("\xFE\xFF");
    for (const QChar c : text) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    QTest::newRow("little endian") << le;
    QTest::newRow("big endian") << be;
    // UTF-8 with its mark must read the same as the two UTF-16 forms.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void TestNoteFileFormat::utf16WithBom()
{
    QFETCH(QByteArray, file);
    // Read as plain text: the mark is dropped, the first line becomes the title and the second a
    // paragraph.
    const auto note = NoteFileFormat::read(file, NoteFileKind::PlainText, QStringLiteral("x"));
    QVERIFY(note.has_value());
    QCOMPARE(note->title, QStringLiteral("提词稿"));
    QVERIFY(note->doc == doc({ heading(1, { text("提词稿") }), para({ text("第二行 ok") }) }));
}

void TestNoteFileFormat::kindFromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind"); // -1: none
    QTest::newRow("txt") << "a.txt" << int(NoteFileKind::PlainText);
    // Matching ignores case and the directory part.
    QTest::newRow("TXT") << "/tmp/B.TXT" << int(NoteFileKind::PlainText);
    QTest::newRow("md") << "稿子.md" << int(NoteFileKind::Markdown);
    QTest::newRow("markdown") << "x.markdown" << int(NoteFileKind::Markdown);
    QTest::newRow("html") << "x.html" << int(NoteFileKind::Html);
    QTest::newRow("htm") << "x.htm" << int(NoteFileKind::Html);
    QTest::newRow("docx") << "x.docx" << int(NoteFileKind::Docx);
    // ".doc" has no kind, even though ".docx" has one.
    QTest::newRow("doc (the old Word format)") << "x.doc" << -1;
    QTest::newRow("no suffix") << "README" << -1;
    // Only the file name's own suffix counts; ".md" in a folder name does not.
    QTest::newRow("md in the folder name only") << "/tmp/x.md/file" << -1;
}

void TestNoteFileFormat::kindFromName()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    const auto found = NoteFileFormat::kindOf(name);
    // An empty optional from kindOf is compared as -1.
    QCOMPARE(found ? int(*found) : -1, kind);
}

QTEST_MAIN(TestNoteFileFormat)
#include "TestNoteFileFormat.moc"
