// Word boundaries on real Chinese sentences mixed with English, digits and punctuation: the one model
// behind double-click, Ctrl+←/→, Ctrl+Shift+→ and Ctrl+Backspace / Ctrl+Delete. The rows hold the
// dictionary words of the ICU build; a build without a dictionary (the Windows build today) keeps a
// run of Han characters whole and skips the Chinese rows.
#include "EditorNotation.h"
#include "notes/editor/InlineContent.h"
#include "notes/editor/WordBreaks.h"
#include "support/VirtualClock.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestEditorWords : public QObject {
    Q_OBJECT
private slots:
    void words_data();
    void words();
    void segmentsCoverTheText();
};

namespace {

const QString kLaunch = QStringLiteral("我们今天发布新版本，欢迎大家试用 Kavro 3.0 的中文分词功能。");
const QString kQuote = QStringLiteral("他说：“这个 App 真好用！”然后关上了电脑。");
const QString kDate = QStringLiteral("发布会定于2027年3月15日在上海举行。");

// `text` with `^` inserted at `anchor` (when not -1) and `|` at `head`, as a paragraph in notation.
QString at(const QString& text, int head, int anchor = -1)
{
    QString marked = text;
    if (anchor >= 0 && anchor > head) {
        marked.insert(anchor, QLatin1Char('^'));
    }
    marked.insert(head, QLatin1Char('|'));
    if (anchor >= 0 && anchor < head) {
        marked.insert(anchor, QLatin1Char('^'));
    }
    return d(QStringLiteral("p(\"%1\")").arg(marked));
}

// The position of the first `part` in `text`, plus `plus`.
int pos(const QString& text, const QString& part, int plus = 0)
{
    return static_cast<int>(text.indexOf(part)) + plus;
}

} // namespace

void TestEditorWords::words_data()
{
    QTest::addColumn<bool>("chinese"); // the row needs the dictionary
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("action"); // "double-click" or a key script
    QTest::addColumn<QString>("after");

    const QString& a = kLaunch;
    // Double-click selects one dictionary word, not the run of Chinese up to the next blank.
    QTest::newRow("double-click inside 今天")
        << true << at(a, pos(a, "今天", 1)) << "double-click" << at(a, pos(a, "今天", 2), pos(a, "今天"));
    QTest::newRow("double-click on 版本")
        << true << at(a, pos(a, "版本")) << "double-click" << at(a, pos(a, "版本", 2), pos(a, "版本"));
    QTest::newRow("double-click inside Kavro")
        << false << at(a, pos(a, "Kavro", 2)) << "double-click" << at(a, pos(a, "Kavro", 5), pos(a, "Kavro"));
    QTest::newRow("double-click on a full-width comma")
        << false << at(a, pos(a, "，")) << "double-click" << at(a, pos(a, "，", 1), pos(a, "，"));
    // Ctrl+→ goes past the rest of the word and the blanks after it.
    QTest::newRow("Ctrl+Right from the start") << true << at(a, 0) << "Ctrl+Right" << at(a, pos(a, "今天"));
    QTest::newRow("Ctrl+Right twice") << true << at(a, 0) << "Ctrl+Right Ctrl+Right" << at(a, pos(a, "发布"));
    QTest::newRow("Ctrl+Right onto the comma")
        << true << at(a, pos(a, "版本")) << "Ctrl+Right" << at(a, pos(a, "，"));
    QTest::newRow("Ctrl+Right over a word and the blank after it")
        << true << at(a, pos(a, "试用", 1)) << "Ctrl+Right" << at(a, pos(a, "Kavro"));
    QTest::newRow("Ctrl+Right over an English word")
        << false << at(a, pos(a, "Kavro")) << "Ctrl+Right" << at(a, pos(a, "3.0"));
    QTest::newRow("Ctrl+Right over a version number")
        << false << at(a, pos(a, "3.0")) << "Ctrl+Right" << at(a, pos(a, "的"));
    // Ctrl+← goes back over blanks to the start of the word before.
    QTest::newRow("Ctrl+Left from the end of a word")
        << true << at(a, pos(a, "功能", 2)) << "Ctrl+Left" << at(a, pos(a, "功能"));
    QTest::newRow("Ctrl+Left inside a word")
        << true << at(a, pos(a, "分词", 1)) << "Ctrl+Left" << at(a, pos(a, "分词"));
    QTest::newRow("Ctrl+Left over a blank")
        << false << at(a, pos(a, "Kavro")) << "Ctrl+Left" << at(a, pos(a, "试用"));
    // Ctrl+Shift+→ selects word by word, not the paragraph.
    QTest::newRow("Ctrl+Shift+Right selects one word")
        << true << at(a, pos(a, "欢迎")) << "Ctrl+Shift+Right" << at(a, pos(a, "大家"), pos(a, "欢迎"));
    QTest::newRow("Ctrl+Shift+Right twice selects two words")
        << true << at(a, pos(a, "欢迎")) << "Ctrl+Shift+Right Ctrl+Shift+Right"
        << at(a, pos(a, "试用"), pos(a, "欢迎"));
    // Ctrl+Backspace / Ctrl+Delete delete one word.
    QTest::newRow("Ctrl+Backspace deletes one word")
        << true << at(a, pos(a, "版本", 2)) << "Ctrl+Backspace"
        << at(QString(a).remove(pos(a, "版本"), 2), pos(a, "版本"));
    QTest::newRow("Ctrl+Delete deletes one word") << true << at(a, pos(a, "中文")) << "Ctrl+Delete"
                                                  << at(QString(a).remove(pos(a, "中文"), 2), pos(a, "中文"));
    QTest::newRow("Ctrl+Backspace after a blank deletes the English word and the blank")
        << false << at(a, pos(a, "3.0")) << "Ctrl+Backspace"
        << at(QString(a).remove(pos(a, "Kavro"), 6), pos(a, "Kavro"));

    const QString& q = kQuote;
    QTest::newRow("Ctrl+Right onto the colon")
        << true << at(q, pos(q, "说")) << "Ctrl+Right" << at(q, pos(q, "："));
    QTest::newRow("Ctrl+Right past the colon")
        << false << at(q, pos(q, "：")) << "Ctrl+Right" << at(q, pos(q, "“"));
    QTest::newRow("double-click on 电脑")
        << true << at(q, pos(q, "电脑", 1)) << "double-click" << at(q, pos(q, "电脑", 2), pos(q, "电脑"));
    QTest::newRow("Ctrl+Backspace after a closing quote deletes the quote")
        << false << at(q, pos(q, "然后")) << "Ctrl+Backspace"
        << at(QString(q).remove(pos(q, "”"), 1), pos(q, "”"));
    QTest::newRow("Ctrl+Shift+Right over an English word in Chinese text")
        << false << at(q, pos(q, "App")) << "Ctrl+Shift+Right" << at(q, pos(q, "真"), pos(q, "App"));

    const QString& t = kDate;
    QTest::newRow("Ctrl+Backspace after a year deletes the digits")
        << false << at(t, pos(t, "年")) << "Ctrl+Backspace"
        << at(QString(t).remove(pos(t, "2027"), 4), pos(t, "2027"));
    QTest::newRow("double-click on 上海")
        << true << at(t, pos(t, "上海")) << "double-click" << at(t, pos(t, "上海", 2), pos(t, "上海"));
    QTest::newRow("Ctrl+Delete before 举行") << true << at(t, pos(t, "举行")) << "Ctrl+Delete"
                                             << at(QString(t).remove(pos(t, "举行"), 2), pos(t, "举行"));
}

void TestEditorWords::words()
{
    QFETCH(bool, chinese);
    QFETCH(QString, before);
    QFETCH(QString, action);
    QFETCH(QString, after);
    if (chinese && !words::segmentsChinese()) {
        QSKIP("this build has no dictionary for Chinese words");
    }
    VirtualClock clock;
    RichTextEditor editor(clock);
    QCOMPARE(loadNotation(editor, before), QString());
    if (action == QLatin1String("double-click")) {
        editor.selectWordAt(editor.selection().head);
    } else {
        QCOMPARE(playKeys(editor, action), QString());
    }
    QCOMPARE(printEditor(editor), canonical(after));
}

// Segments follow each other without gaps or overlaps over any text, a hard break standing alone.
void TestEditorWords::segmentsCoverTheText()
{
    const QString text = kLaunch + inl::kBreakChar + QStringLiteral("  ") + kQuote + QStringLiteral(" \t");
    const auto all = words::segments(text);
    QVERIFY(!all.empty());
    int next = 0;
    for (const auto& s : all) {
        QCOMPARE(s.from, next);
        QVERIFY(s.to > s.from);
        next = s.to;
    }
    QCOMPARE(next, static_cast<int>(text.size()));
    const int brk = static_cast<int>(kLaunch.size());
    QVERIFY(
        std::any_of(all.begin(), all.end(), [&](const auto& s) { return s.from == brk && s.to == brk + 1; }));
    QVERIFY(words::segments(QString()).empty());
}

QTEST_MAIN(TestEditorWords)
#include "TestEditorWords.moc"
