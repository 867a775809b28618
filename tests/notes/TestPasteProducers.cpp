// Pages of real producers pasted as rich text (the pages in fixtures/paste, made by
// make-fixtures.sh): `pandoc -s` with its style sheet, and LibreOffice's HTML export of an .odt and
// of a .docx. Each lands with the caret in an empty title line, at the end of a title, and in the
// body, and gives the tree a writer expects: the structure and marks of the page, nothing from its
// indentation styles, source line ends, images or grey fields.
#include "EditorNotation.h"
#include "notes/editor/EditorSupport.h"
#include "support/VirtualClock.h"

#include <QFile>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestPasteProducers : public QObject {
    Q_OBJECT
private slots:
    void paste_data();
    void paste();
};

namespace {

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(KAVRO_PASTE_FIXTURES "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The blocks each page maps to, in notation, without the enclosing doc(…). `first` is the opening
// heading's text, `rest` everything after it; the last block is a paragraph where the caret ends.
struct Page {
    const char* file;
    QString first;
    QString rest;
    QString last;
};

const Page kPandoc { "pandoc-standalone.html", QStringLiteral("发布会开场稿"),
    QStringLiteral(
        R"(p("大家好，欢迎来到 ", b("Kavro 3.0"), " 发布会。今天我们要介绍 ", i("全新的提词体验"), )"
        R"("，以及 ", s("旧版"), " 的告别。"), h2("议程"), )"
        R"(ol(li(p("产品回顾")), li(p("新功能演示"), ul(li(p("中文分词")), li(p("粘贴保真")))), )"
        R"(li(p("问答"))), bq(p("好的工具让人忘记它的存在。"), bq(p("引用中的引用。"))), )"
        R"(p("请运行 ", c("kavro --version"), " 查看版本号。"), code("int main() {\n    return 0;\n}"), )"),
    QStringLiteral("结束语：谢谢大家！") };

const QString kLibreOfficeRest = QStringLiteral(
    R"(p("各位观众晚上好，我是主持人。今天的 ", b("重点"), " 是 ", i("新品"), " 和 ", )"
    R"(s("旧款清仓"), "。"), p("请记住关键词：", hl("限时优惠"), "，第 1 页。"), h2("流程"), )"
    R"(ol(li(p("开场介绍")), li(p("产品展示"), ul(li(p("外观")), li(p("性能")))), li(p("互动抽奖"))), )"
    R"(bq(p("我们相信，简单就是力量。")), p("命令 ", c("kavro --help"), " 可以查看帮助。"), )"
    R"x(code("print(\"hello\")"), )x");
const Page kLibreOfficeOdt { "libreoffice-odt.html", QStringLiteral("直播稿：春季新品"), kLibreOfficeRest,
    QStringLiteral("谢谢大家！") };
const Page kLibreOfficeDocx { "libreoffice-docx.html", QStringLiteral("直播稿：春季新品"), kLibreOfficeRest,
    QStringLiteral("谢谢大家！") };

} // namespace

void TestPasteProducers::paste_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    for (const Page& page : { kPandoc, kLibreOfficeOdt, kLibreOfficeDocx }) {
        const QString end = QStringLiteral("p(\"%1|\")").arg(page.last);
        // The empty title line takes the page's heading; the new note's empty paragraph makes way.
        QTest::addRow("%s, caret in an empty title", page.file)
            << page.file << "doc(h1(\"|\"), p(\"\"))"
            << QStringLiteral("doc(h1(\"%1\"), %2%3)").arg(page.first, page.rest, end);
        // A title with text stays; the page follows below the paragraph the title rule keeps there.
        QTest::addRow("%s, caret at the end of a title", page.file)
            << page.file << "doc(h1(\"稿|\"), p(\"\"))"
            << QStringLiteral("doc(h1(\"稿\"), p(\"\"), h1(\"%1\"), %2%3, p(\"\"))")
                   .arg(page.first, page.rest, end);
        QTest::addRow("%s, caret in the body", page.file)
            << page.file << "doc(h1(\"T\"), p(\"x|\"))"
            << QStringLiteral("doc(h1(\"T\"), p(\"x\"), h1(\"%1\"), %2%3)").arg(page.first, page.rest, end);
    }
}

void TestPasteProducers::paste()
{
    QFETCH(QString, file);
    QFETCH(QString, before);
    QFETCH(QString, after);
    const QByteArray html = fixture(file);
    QVERIFY2(!html.isEmpty(), qPrintable(file));
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, before).isEmpty());
    editor.paste({ { QStringLiteral("text/html"), html } });
    QCOMPARE(printEditor(editor), canonical(after));
    QVERIFY(support::followsContentRules(editor.document(), true));
}

QTEST_MAIN(TestPasteProducers)
#include "TestPasteProducers.moc"
