// Word files (.docx) as real producers write them (tests/notes/fixtures: pandoc, LibreOffice, and the
// parts Word writes for its own styles), each imported to its expected tree; and the import refuses
// what it cannot read with its reason.
#include "TestNoteFileFormatTrees.h"
#include "notes/DocxReader.h"
#include "notes/NoteDocument.h"
#include "notes/NoteFileFormat.h"

#include <QtTest>

using namespace kavro;
using namespace kavro::filetest;

// Registers Node with Qt's meta-type system so that producerFile_data can declare a Node column
// and producerFile can QFETCH it.
Q_DECLARE_METATYPE(kavro::Node)

class TestDocxImport : public QObject {
    Q_OBJECT
private slots:
    void producerFile_data();
    void producerFile();
    void readFileByName();
};

namespace {
// Fixtures are read from the source tree named by KAVRO_SOURCE_DIR, so the test runner has to set
// that variable.
QString fixture(const QString& name)
{
    return qEnvironmentVariable("KAVRO_SOURCE_DIR") + QStringLiteral("/tests/notes/fixtures/") + name;
}

// Returns an empty array when the file cannot be opened. producerFile treats an empty result as a
// missing fixture and reports the path it tried.
QByteArray readFixture(const QString& name)
{
    QFile file(fixture(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Passes std::nullopt as the first argument of filetest::code, so the rows below can write a code
// block with its body alone.
Node code(const QString& body)
{
    return filetest::code(std::nullopt, body);
}
} // namespace

// Each row names a fixture file and gives the full tree its import must produce. The expected text
// and marks show how each producer's formatting is mapped.
void TestDocxImport::producerFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Node>("expected");

    QTest::newRow("pandoc (from Markdown, with a picture)")
        << "pandoc-script.docx"
        << doc({ heading(1, { text("开场白") }),
               para({ text("大家好，今天讲 "), text("重点", MarkBold), text(" 和 "), text("语气", MarkItalic),
                   text("，"), text("删掉的话", MarkStrike), text("，还有 "), text("kavro --help", MarkCode),
                   text(" 命令。") }),
               heading(2, { text("第一部分") }),
               ordered(1,
                   { item({ para({ text("准备稿子") }) }),
                       item({ para({ text("调整语速") }),
                           bullets(
                               { item({ para({ text("慢一点") }) }), item({ para({ text("停顿") }) }) }) }),
                       item({ para({ text("开始录制") }) }) }),
               bullets({ item({ para({ text("要点甲") }) }), item({ para({ text("要点乙") }) }) }),
               quote({ para({ text("引用的一句话。") }), para({ text("第二段引用。") }) }),
               code(QStringLiteral("code line 1\n  indented line")),
               // The picture's paragraph leaves nothing; its caption is text.
               para({ text("图") }), para({ text("结束语。") }) });

    // The page break leaves no node of its own: the paragraph after it simply follows the code
    // block.
    QTest::newRow("LibreOffice (from HTML, with a page break)")
        << "libreoffice-html.docx"
        << doc({ heading(1, { text("直播讲稿") }),
               para({ text("第一段："), text("加粗", MarkBold), text("、"), text("倾斜", MarkItalic),
                   text("、"), text("删除线", MarkStrike), text("、"), text("monospace()", MarkCode),
                   text("。") }),
               heading(2, { text("小节") }),
               ordered(1,
                   { item({ para({ text("第一步 ") }) }),
                       item({ para({ text("第二步 ") }),
                           ordered(1, { item({ para({ text("子步骤") }) }) }) }) }),
               bullets({ item({ para({ text("圆点一") }) }), item({ para({ text("圆点二") }) }) }),
               quote({ para({ text("名人名言。") }) }), code(QStringLiteral("preformatted\nsecond line")),
               para({ text("分页后的段落。") }) });

    // Highlight and double strike map onto MarkHighlight and MarkStrike. Headings come both from a
    // style's outline level and from a direct one. A list may start at 3, and table text and link
    // text arrive as plain paragraphs.
    QTest::newRow("Word's own styles")
        << "word-styles.docx"
        << doc({ heading(1, { text("Word 讲稿") }),
               para({ text("普通段落，"), text("高亮", MarkHighlight), text("，"),
                   text("双删除线", MarkStrike), text("，"), text("代码", MarkCode), text("。") }),
               heading(2, { text("章节（样式的大纲级别 2）") }), heading(3, { text("直接大纲级别 3") }),
               para({ text("不再加粗"), text("仍加粗", MarkBold) }),
               quote({ para({ text("引用一") }), para({ text("明显引用") }) }),
               ordered(3, { item({ para({ text("第三项") }) }), item({ para({ text("第四项") }) }) }),
               para({ text("表格里的字") }), para({ text("链接文字结尾") }) });
}

// Imports the fixture and checks the result three ways: the tree, the title, and that the tree
// survives an encode and decode of the note text.
void TestDocxImport::producerFile()
{
    QFETCH(QString, file);
    QFETCH(Node, expected);
    const QByteArray bytes = readFixture(file);
    QVERIFY2(!bytes.isEmpty(), qPrintable(fixture(file)));
    NoteImportError error {};
    // The name passed here does not become the title for these rows; the title is compared with
    // titleOf(expected) below.
    const auto note = NoteFileFormat::read(bytes, NoteFileKind::Docx, QStringLiteral("文件名"), &error);
    // On failure, the reason code held in error is printed as a number.
    QVERIFY2(note, qPrintable(QString::number(int(error))));
    // A bare comparison would say only that the trees differ, so both trees are described in full.
    QVERIFY2(note->doc == expected,
        qPrintable(QStringLiteral("\nread:     ") + describe(note->doc) + QStringLiteral("\nexpected: ")
            + describe(expected)));
    QCOMPARE(note->title, titleOf(expected));
    // What was read is a note that reads back as itself.
    const auto reread = decodeTree(decodeDocumentText(encodeDocumentText(note->doc)));
    QVERIFY(reread && *reread == note->doc);
}

// kindOf matches the extension regardless of case, as "稿子.DOCX" shows. readFile picks the kind
// from the file name itself.
void TestDocxImport::readFileByName()
{
    QCOMPARE(NoteFileFormat::kindOf(QStringLiteral("稿子.DOCX")), std::optional(NoteFileKind::Docx));
    NoteImportError error {};
    const auto note = NoteFileFormat::readFile(fixture(QStringLiteral("word-styles.docx")), &error);
    QVERIFY(note);
    QCOMPARE(note->title, QStringLiteral("Word 讲稿"));
    // A text file named .docx is no Word file.
    QVERIFY(!NoteFileFormat::read(QByteArray("# 不是 Word"), NoteFileKind::Docx, QString(), &error));
    // Bytes that are not a Word package are refused with Damaged, even though the kind says Docx.
    QCOMPARE(error, NoteImportError::Damaged);
}

QTEST_MAIN(TestDocxImport)
#include "TestDocxImport.moc"
