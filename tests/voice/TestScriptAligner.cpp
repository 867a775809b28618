#include "voice/ScriptAligner.h"

#include <QTest>

using namespace kavro;

namespace {
const QString kEnglish
    = QStringLiteral("The quick brown fox jumps over the lazy dog. The dog sleeps all day in the warm sun, "
                     "and the fox runs away into the green forest where the trees are tall and old. "
                     "Every morning the farmer walks to the field and counts his sheep one by one.");
const QString kChinese
    = QStringLiteral("今天我们来讲一讲语音跟读的设计。提词器应该跟着说话的人走，停下来的时候它也停下来。"
                     "如果说错了一个字，也不要紧，后面的字还能对上。最后我们看一看测试的结果。");
const QString kMixed = QStringLiteral("首先打开 Settings 页面，然后选择 voice follow，最后点击 OK 按钮。");
} // namespace

class TestScriptAligner : public QObject {
    Q_OBJECT
private slots:
    void align_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("token"); // -1: no move

        // English: token 0 "the" … 8 "dog", 9 "the", 10 "dog", 11 "sleeps", …
        QTest::newRow("en: next words") << kEnglish << "the quick brown" << 0 << 2;
        QTest::newRow("en: one misheard word") << kEnglish << "quick brown box jumps" << 1 << 4;
        QTest::newRow("en: last word is noise") << kEnglish << "brown fox jumps uh" << 2 << 4;
        QTest::newRow("en: a skipped word") << kEnglish << "fox over the" << 3 << 6;
        QTest::newRow("en: repeated phrase picks the nearer") << kEnglish << "the dog" << 9 << 10;
        QTest::newRow("en: a single word right ahead") << kEnglish << "quick" << 1 << 1;
        QTest::newRow("en: a single word far ahead is not enough") << kEnglish << "farmer" << 1 << -1;
        QTest::newRow("en: two common words far ahead are not enough") << kEnglish << "the fox" << 0 << -1;
        QTest::newRow("en: a clear skip ahead") << kEnglish << "every morning the farmer walks" << 5 << 38;
        QTest::newRow("en: a vague move back is refused") << kEnglish << "the lazy" << 30 << -1;
        QTest::newRow("en: a clear move back") << kEnglish << "the quick brown fox jumps" << 30 << 4;
        QTest::newRow("en: nothing in common") << kEnglish << "completely different words here" << 5 << -1;
        QTest::newRow("en: at the end") << kEnglish << "sheep one by one" << 45 << 48;

        // Chinese: 今0 天1 我2 们3 来4 讲5 一6 讲7 语8 音9 跟10 读11 的12 设13 计14 提15 词16 器17 …
        QTest::newRow("zh: next characters") << kChinese << "jin tian wo men" << 0 << 3;
        QTest::newRow("zh: homophones match")
            << kChinese << "yu yin gen du" << 8 << 11; // 语音跟读 heard as 雨音根独
        QTest::newRow("zh: one wrong syllable") << kChinese << "she ji ti ci qi" << 13 << 17;
        QTest::newRow("zh: a single syllable far ahead") << kChinese << "guo" << 2 << -1;

        // Mixed: 首0 先1 打2 开3 settings4 页5 面6 然7 后8 选9 择10 voice11 follow12 最13 后14 点15 击16 ok17
        // 按18 钮19
        QTest::newRow("mixed: chinese into english") << kMixed << "da kai settings" << 2 << 4;
        QTest::newRow("mixed: english words") << kMixed << "xuan ze voice follow" << 9 << 12;
        QTest::newRow("mixed: ok button") << kMixed << "dian ji ok" << 14 << 17;

        // Cue brackets: the cue text is not in the script, so hearing the words around it is a plain run.
        QTest::newRow("cue: words around a cue") << "Hello [smile] everyone and welcome"
                                                 << "hello everyone and" << 0 << 2;
        QTest::newRow("cue: cue words do not match") << "Hello [smile] everyone"
                                                     << "smile" << 1 << -1;
        QTest::newRow("cue: 【】 around chinese") << "大家好【停顿】欢迎收看"
                                                  << "hao huan ying" << 2 << 4;

        QTest::newRow("empty script") << ""
                                      << "hello" << 0 << -1;
        QTest::newRow("script with no words") << "---\n```\n{}\n```"
                                              << "hello world" << 0 << -1;
    }
    void align()
    {
        QFETCH(QString, script);
        QFETCH(QString, heard);
        QFETCH(int, expected);
        QFETCH(int, token);
        const auto tokens = ScriptTokenizer::tokenize(script);
        const AlignResult result = ScriptAligner().align(tokens, ScriptTokenizer::keysOf(heard), expected);
        QCOMPARE(result.found ? result.token : -1, token);
    }

    // A long script is searched only around the expected place, so each alignment stays small.
    void longScriptStaysLocal()
    {
        auto name = [](int i) {
            QString word;
            for (int k = 0; k < 3; ++k, i /= 26)
                word += QChar(u'a' + i % 26);
            return word;
        };
        QString text;
        for (int i = 0; i < 5000; ++i)
            text += name(i) + QStringLiteral(" filler text ");
        const auto tokens = ScriptTokenizer::tokenize(text);
        QCOMPARE(tokens.size(), 15000);
        const QStringList nearWords { "filler", "text", name(2000) };
        const AlignResult near = ScriptAligner().align(tokens, nearWords, 3 * 1999 + 1);
        QVERIFY(near.found);
        QCOMPARE(near.token, 3 * 2000);
        // The same kind of words 12,000 tokens away are outside the window.
        const QStringList farWords { name(4000), "filler", "text", name(4001) };
        QVERIFY(!ScriptAligner().align(tokens, farWords, 10).found);
    }
};

QTEST_GUILESS_MAIN(TestScriptAligner)
#include "TestScriptAligner.moc"
