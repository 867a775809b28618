/*
 * Data-driven Qt tests of ScriptTokenizer and HanReadings. Each _data slot lists input text with
 * the expected value for every token in order, and the matching slot tokenizes the text and
 * compares one field (key, clauseEnd or syllables) across all tokens. The remaining slots check
 * three things: that token offsets slice back into the source text, that HanReadings gives toned
 * pinyin, and that keysOf normalises case the same way as tokenize.
 */
#include "voice/HanReadings.h"
#include "voice/ScriptTokenizer.h"

#include <QTest>

using namespace kavro;

class TestScriptTokenizer : public QObject {
    Q_OBJECT
private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keys");
        // Punctuation is dropped and letters are lower-cased, but an apostrophe inside a word
        // stays part of it, and a run of digits is one token.
        QTest::newRow("english lower-cased")
            << "Hello, World! It's 2024." << QStringList { "hello", "world", "it's", "2024" };
        // The curly apostrophe U+2019 becomes an ASCII apostrophe in the key, so both spellings
        // compare equal.
        QTest::newRow("curly apostrophe") << "Don\u2019t stop" << QStringList { "don't", "stop" };
        QTest::newRow("leading quote is not part of the word")
            << "'quoted' words" << QStringList { "quoted", "words" };
        QTest::newRow("hyphen splits") << "well-known" << QStringList { "well", "known" };
        // Each Han character is its own token, keyed by toneless pinyin, and full-width
        // punctuation yields no token.
        QTest::newRow("chinese by pinyin") << "你好，世界。" << QStringList { "ni", "hao", "shi", "jie" };
        // Tones are dropped from keys, so the three characters read "ta" all share one key.
        QTest::newRow("homophones share a key") << "他她它" << QStringList { "ta", "ta", "ta" };
        QTest::newRow("mixed") << "今天讲 Qt 6 的新功能"
                               << QStringList { "jin", "tian", "jiang", "qt", "6", "de", "xin", "gong",
                                      "neng" };
        QTest::newRow("square cue skipped") << "Hello [pause here] world" << QStringList { "hello", "world" };
        QTest::newRow("lenticular cue skipped")
            << "大家好【停顿】欢迎" << QStringList { "da", "jia", "hao", "huan", "ying" };
        // An unclosed bracket skips only to the newline, so "three" on the next line is still a
        // token.
        QTest::newRow("unclosed cue runs to the line end")
            << "one [cue two\nthree" << QStringList { "one", "three" };
        QTest::newRow("cue only") << "[slide 3]【看镜头】" << QStringList {};
        QTest::newRow("rules and symbols only") << "---\n***\n```\n{}()\n" << QStringList {};
        QTest::newRow("empty") << "" << QStringList {};
        QTest::newRow("accented latin") << "Café ÉTÉ" << QStringList { "café", "été" };
    }
    void keys()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keys);
        QStringList got;
        for (const ScriptToken& token : ScriptTokenizer::tokenize(text))
            got.append(token.key);
        QCOMPARE(got, keys);
    }

    void offsetsPointBackIntoTheText()
    {
        // Expected tokens are Say, 你, 好, world and 𠀀, five in all, because the bracketed cue
        // yields none. Offsets are UTF-16 indexes, since QString::mid slices with them.
        const QString text = QStringLiteral("Say [cue] 你好, world 𠀀.");
        const auto tokens = ScriptTokenizer::tokenize(text);
        QCOMPARE(tokens.size(), 5);
        QCOMPARE(text.mid(tokens[0].start, tokens[0].end - tokens[0].start), QStringLiteral("Say"));
        QCOMPARE(text.mid(tokens[1].start, tokens[1].end - tokens[1].start), QStringLiteral("你"));
        QCOMPARE(text.mid(tokens[3].start, tokens[3].end - tokens[3].start), QStringLiteral("world"));
        // A character outside the reading table (an extension-B ideograph, two UTF-16 units) is its own key.
        QCOMPARE(tokens[4].kind, ScriptToken::Kind::Han);
        QCOMPARE(tokens[4].end - tokens[4].start, 2);
        QCOMPARE(tokens[4].key, QStringLiteral("𠀀"));
    }

    void clauseEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<bool>>("ends");
        // Each of the six marks sets clauseEnd on the token before it; the last character has no
        // mark after it, so its value is false.
        QTest::newRow("chinese marks") << "一，二。三！四？五；六：七" << QList<bool> { 1, 1, 1, 1, 1, 1, 0 };
        // A newline ends a clause just as a mark does.
        QTest::newRow("line break") << "甲乙\n丙" << QList<bool> { 0, 1, 0 };
        QTest::newRow("english") << "yes, no" << QList<bool> { 1, 0 };
        // A mark that follows a cue still ends the clause of the token before the cue.
        QTest::newRow("mark after a cue") << "好[笑]。" << QList<bool> { 1 };
    }
    void clauseEnds()
    {
        QFETCH(QString, text);
        QFETCH(QList<bool>, ends);
        QList<bool> got;
        for (const ScriptToken& token : ScriptTokenizer::tokenize(text))
            got.append(token.clauseEnd);
        QCOMPARE(got, ends);
    }

    void syllables_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("syllables");
        QTest::newRow("han one each") << "中文" << QList<int> { 1, 1 };
        // "teleprompter" has four vowel groups (e, e, o, e), "is" has one, and "great" has one
        // because "ea" is a single group.
        QTest::newRow("words by vowel groups") << "teleprompter is great" << QList<int> { 4, 1, 1 };
        QTest::newRow("digits") << "2024" << QList<int> { 4 };
        // A word with no vowel still counts one syllable.
        QTest::newRow("no vowel still one") << "Qt" << QList<int> { 1 };
    }
    void syllables()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, syllables);
        QList<int> got;
        for (const ScriptToken& token : ScriptTokenizer::tokenize(text))
            got.append(token.syllables);
        QCOMPARE(got, syllables);
    }

    void readings_data()
    {
        QTest::addColumn<QString>("ch");
        QTest::addColumn<QString>("toned");
        QTest::newRow("zhong") << "中"
                               << "zhong1";
        QTest::newRow("ü as v") << "女"
                                << "nv3";
        QTest::newRow("neutral tone") << "的"
                                      << "de5";
        QTest::newRow("not han") << "a"
                                 << "";
    }
    void readings()
    {
        QFETCH(QString, ch);
        QFETCH(QString, toned);
        // Only the first UTF-16 unit of the row is passed; a non-Han character yields an empty
        // string.
        QCOMPARE(HanReadings::toned(ch.at(0).unicode()), toned);
    }

    void heardKeysUseTheSameRules()
    {
        // The bracketed word here is kept as a key, unlike in tokenize, which skips cues; the case
        // is still folded.
        QCOMPARE(ScriptTokenizer::keysOf(QStringLiteral("HELLO [world]")), QStringList({ "hello", "world" }));
    }
};

QTEST_GUILESS_MAIN(TestScriptTokenizer)
#include "TestScriptTokenizer.moc"
