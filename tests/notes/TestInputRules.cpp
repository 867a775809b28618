// Typing rules, mark rules and typographic replacements, typed one character at a time.
#include "EditorNotation.h"
#include "notes/editor/EditorSupport.h"
#include "support/VirtualClock.h"

#include <QTest>

using namespace kavro;
using namespace kavro::test;

class TestInputRules : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the starting notation, the keys to play and the notation expected afterwards.
    // In both notations "|" marks the text cursor. In the keys, quoted groups are typed one
    // character at a time, and bare words name keys such as Enter, Backspace and Ctrl+Z.
    void rules_data();
    void rules();
    // Checks that a mark rule finds its opening delimiter only within a 500-character look-back
    // window.
    void lookBackIsFiveHundredCharacters();
    // Checks that rules also fire when a whole string arrives in one insertText call, as an input
    // method commit delivers it.
    void inputMethodCommitFiresRules();
};

// Rows that need a title heading are written as full doc(...) strings. The other rows pass their
// notation through d.
void TestInputRules::rules_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");

    // Block rules at the start of a block
    QTest::newRow("two number signs") << d("p(\"|\")") << "\"## \"" << d("h2(\"|\")");
    QTest::newRow("one number sign") << d("p(\"|abc\")") << "\"# \"" << d("h1(\"|abc\")");
    QTest::newRow("six number signs") << d("p(\"|\")") << "\"###### \"" << d("h6(\"|\")");
    // Only levels one to six exist, so a seventh sign leaves the paragraph and its typed text
    // unchanged.
    QTest::newRow("seven number signs stay") << d("p(\"|\")") << "\"####### \"" << d("p(\"####### |\")");
    // A title cannot turn into a quote (see "title quote stays"), but "## " is accepted and
    // changes its level from h1 to h2.
    QTest::newRow("title takes level two") << "doc(h1(\"|\"), p(\"\"))"
                                           << "\"## \""
                                           << "doc(h2(\"|\"), p(\"\"))";
    QTest::newRow("quote") << d("p(\"|\")") << "\"> \"" << d("bq(p(\"|\"))");
    // Leading spaces before the marker do not stop the block rule.
    QTest::newRow("quote after spaces") << d("p(\"|\")") << "\"  > \"" << d("bq(p(\"|\"))");
    QTest::newRow("bullet minus") << d("p(\"|\")") << "\"- \"" << d("ul(li(p(\"|\")))");
    QTest::newRow("bullet plus") << d("p(\"|\")") << "\"+ \"" << d("ul(li(p(\"|\")))");
    QTest::newRow("bullet asterisk") << d("p(\"|\")") << "\"* \"" << d("ul(li(p(\"|\")))");
    // The typed number becomes the list's start value, 3 here.
    QTest::newRow("ordered with start") << d("p(\"|\")") << "\"3. \"" << d("ol(3, li(p(\"|\")))");
    // Typing "3. " right after a two-item ordered list continues it, because 3 is the next number.
    // The paragraph becomes a third item.
    QTest::newRow("ordered joins list that ends before")
        << d("ol(li(p(\"a\")), li(p(\"b\"))), p(\"|\")") << "\"3. \""
        << d("ol(li(p(\"a\")), li(p(\"b\")), li(p(\"|\"))))");
    // After a one-item list the next number would be 2, so "5. " starts a second list that begins
    // at 5.
    QTest::newRow("ordered with other number starts a list")
        << d("ol(li(p(\"a\"))), p(\"|\")") << "\"5. \"" << d("ol(li(p(\"a\"))), ol(5, li(p(\"|\")))");
    QTest::newRow("code fence") << d("p(\"|\")") << "\"``` \"" << d("code(\"|\")");
    QTest::newRow("code fence with language")
        << d("p(\"|\")") << "\"```js \"" << d("codeLang(\"js\", \"|\")");
    QTest::newRow("tilde fence") << d("p(\"|\")") << "\"~~~py \"" << d("codeLang(\"py\", \"|\")");
    QTest::newRow("fence with capitals stays") << d("p(\"|\")") << "\"```JS \"" << d("p(\"```JS |\")");
    // Unlike "___ " and "*** ", three minus signs fire without a trailing space.
    QTest::newRow("three minus signs") << d("p(\"|\")") << "\"---\"" << d("hr, p(\"|\")");
    // Typing "--" already becomes an em dash (see the "em dash" row), so a third "-" must turn
    // that dash into a rule. This is what lets "---" work when typed key by key.
    QTest::newRow("em dash and minus") << d("p(\"\xE2\x80\x94|\")") << "\"-\"" << d("hr, p(\"|\")");
    QTest::newRow("three underscores") << d("p(\"|\")") << "\"___ \"" << d("hr, p(\"|\")");
    QTest::newRow("three asterisks") << d("p(\"|\")") << "\"*** \"" << d("hr, p(\"|\")");

    // The block right below the title stays a paragraph; items keep their first paragraph.
    QTest::newRow("below title heading stays") << "doc(h1(\"T\"), p(\"|\"))"
                                               << "\"## \""
                                               << "doc(h1(\"T\"), p(\"## |\"))";
    QTest::newRow("below title quote stays") << "doc(h1(\"T\"), p(\"|\"))"
                                             << "\"> \""
                                             << "doc(h1(\"T\"), p(\"> |\"))";
    QTest::newRow("below title list stays") << "doc(h1(\"T\"), p(\"|\"))"
                                            << "\"- \""
                                            << "doc(h1(\"T\"), p(\"- |\"))";
    QTest::newRow("below title code stays") << "doc(h1(\"T\"), p(\"|\"))"
                                            << "\"``` \""
                                            << "doc(h1(\"T\"), p(\"``` |\"))";
    QTest::newRow("title quote stays") << "doc(h1(\"|\"), p(\"\"))"
                                       << "\"> \""
                                       << "doc(h1(\"> |\"), p(\"\"))";
    QTest::newRow("list item heading stays")
        << d("ul(li(p(\"|\")))") << "\"## \"" << d("ul(li(p(\"## |\")))");

    // Mark rules
    QTest::newRow("bold asterisks") << d("p(\"a |\")") << "\"**b** c\"" << d("p(\"a \", b(\"b\"), \" c|\")");
    // When the closing delimiter is the last key, the cursor stays inside the new mark. Compare
    // "*i*x", where the following "x" is unmarked.
    QTest::newRow("bold underscores") << d("p(\"|\")") << "\"__b__\"" << d("p(b(\"b|\"))");
    QTest::newRow("italic asterisk") << d("p(\"|\")") << "\"*i*x\"" << d("p(i(\"i\"), \"x|\")");
    QTest::newRow("italic underscore") << d("p(\"|\")") << "\"_i_\"" << d("p(i(\"i|\"))");
    QTest::newRow("strike") << d("p(\"|\")") << "\"~~s~~\"" << d("p(s(\"s|\"))");
    QTest::newRow("inline code") << d("p(\"|\")") << "\"`c`x\"" << d("p(c(\"c\"), \"x|\")");
    QTest::newRow("highlight") << d("p(\"|\")") << "\"==h==\"" << d("p(hl(\"h|\"))");
    // An opening delimiter right after a letter never opens a mark.
    QTest::newRow("no mark inside a word") << d("p(\"|\")") << "\"a*b*\"" << d("p(\"a*b*|\")");
    // A line break counts as a letter here, not as a blank, so no mark opens after it.
    QTest::newRow("no mark right after a line break")
        << d("p(\"a\", br, \"|\")") << "\"*b*\"" << d("p(\"a\", br, \"*b*|\")");
    // Underscores between letters must not produce italic text.
    QTest::newRow("snake case stays")
        << d("p(\"|\")") << "\"snake_case_name\"" << d("p(\"snake_case_name|\")");

    // Typographic replacements
    QTest::newRow("em dash") << d("p(\"a |\")") << "\"--\"" << d("p(\"a \xE2\x80\x94|\")");
    QTest::newRow("ellipsis") << d("p(\"|\")") << "\"a...\"" << d("p(\"a\xE2\x80\xA6|\")");
    // In the keys column \" is a quote character typed inside the quoted group.
    QTest::newRow("double quotes") << d("p(\"|\")") << "\"\\\"a\\\"\""
                                   << d("p(\"\xE2\x80\x9C"
                                        "a\xE2\x80\x9D|\")");
    // An apostrophe between letters becomes a closing single quote. After a blank it becomes an
    // opening one.
    QTest::newRow("single quotes") << d("p(\"|\")") << "\"it's 'x'\""
                                   << d("p(\"it\xE2\x80\x99s \xE2\x80\x98x\xE2\x80\x99|\")");
    // After an opening bracket, a typed double quote becomes an opening quote.
    QTest::newRow("quote after bracket") << d("p(\"|\")") << "\"(\\\"\"" << d("p(\"(\xE2\x80\x9C|\")");
    QTest::newRow("arrows") << d("p(\"|\")") << "\"<- ->\"" << d("p(\"\xE2\x86\x90 \xE2\x86\x92|\")");
    QTest::newRow("signs") << d("p(\"|\")") << "\"(c)(tm)(sm)(r)\""
                           << d("p(\"\xC2\xA9\xE2\x84\xA2\xE2\x84\xA0\xC2\xAE|\")");
    QTest::newRow("fractions") << d("p(\"|\")") << "\"1/2 1/4 3/4\""
                               << d("p(\"\xC2\xBD \xC2\xBC \xC2\xBE|\")");
    QTest::newRow("plus minus, not equal")
        << d("p(\"|\")") << "\"+/- !=\"" << d("p(\"\xC2\xB1 \xE2\x89\xA0|\")");
    QTest::newRow("guillemets") << d("p(\"|\")") << "\"<<a>>\""
                                << d("p(\"\xC2\xAB"
                                     "a\xC2\xBB|\")");
    QTest::newRow("multiplication") << d("p(\"|\")") << "\"3x4\""
                                    << d("p(\"3\xC3\x97"
                                         "4|\")");
    // With blanks around it, "*" turns into the multiplication sign. This is not an italic
    // delimiter, and the blanks are kept.
    QTest::newRow("multiplication with blanks")
        << d("p(\"a |\")") << "\"3 * 4\"" << d("p(\"a 3 \xC3\x97 4|\")");
    QTest::newRow("superscripts") << d("p(\"|\")") << "\"m^2 m^3\"" << d("p(\"m\xC2\xB2 m\xC2\xB3|\")");

    // Chinese writing: full-width brackets open a quote, ideographic and no-break spaces are blanks
    for (const char* bracket : { "\xEF\xBC\x88", "\xE3\x80\x90", "\xE3\x80\x8C", "\xE3\x80\x8A" }) {
        const QString b = QString::fromUtf8(bracket);
        QTest::newRow(qPrintable(QStringLiteral("double quote after ") + b))
            << d(QStringLiteral("p(\"\u4E2D") + b + QStringLiteral("|\")")) << "\"\\\"\""
            << d(QStringLiteral("p(\"\u4E2D") + b + QStringLiteral("\u201C|\")"));
        QTest::newRow(qPrintable(QStringLiteral("single quote after ") + b))
            << d(QStringLiteral("p(\"\u4E2D") + b + QStringLiteral("|\")")) << "\"'\""
            << d(QStringLiteral("p(\"\u4E2D") + b + QStringLiteral("\u2018|\")"));
    }
    QTest::newRow("double quote after ideographic space")
        << d("p(\"\u4E2D\u3000|\")") << "\"\\\"\"" << d("p(\"\u4E2D\u3000\u201C|\")");
    QTest::newRow("single quote after no-break space")
        << d("p(\"a\u00A0|\")") << "\"'\"" << d("p(\"a\u00A0\u2018|\")");
    // Han characters and Chinese punctuation stand where a blank would (no blanks between words).
    QTest::newRow("closing quote after a Chinese character inside a quotation")
        << d("p(\"\u201C\u4E2D|\")") << "\"\\\"\"" << d("p(\"\u201C\u4E2D\u201D|\")");
    QTest::newRow("opening quote after a Chinese character")
        << d("p(\"\u4E2D|\")") << "\"\\\"\"" << d("p(\"\u4E2D\u201C|\")");
    QTest::newRow("a quotation typed after Chinese text")
        << d("p(\"|\")") << "\"\u4ED6\u8BF4\\\"\u4F60\u597D\\\"\u3002\""
        << d("p(\"\u4ED6\u8BF4\u201C\u4F60\u597D\u201D\u3002|\")");
    QTest::newRow("a quotation typed after a full-width colon")
        << d("p(\"|\")") << "\"\u8BF4\uFF1A\\\"\u597D\\\"\"" << d("p(\"\u8BF4\uFF1A\u201C\u597D\u201D|\")");
    QTest::newRow("single quotes after Chinese text")
        << d("p(\"|\")") << "\"\u4E2D'\u6587'\"" << d("p(\"\u4E2D\u2018\u6587\u2019|\")");
    // Once the earlier quotation is closed, the next quote opens again.
    QTest::newRow("a quote after a second quotation opens again")
        << d("p(\"\u201C\u4E00\u201D\u4E8C|\")") << "\"\\\"\"" << d("p(\"\u201C\u4E00\u201D\u4E8C\u201C|\")");
    // After an ASCII letter a quote closes, even with no open quotation before it.
    QTest::newRow("closing quote after an ASCII letter")
        << d("p(\"\u4E2Da|\")") << "\"\\\"\"" << d("p(\"\u4E2Da\u201D|\")");
    QTest::newRow("italic after ideographic space")
        << d("p(\"\u4E2D\u3000|\")") << "\"*b*\"" << d("p(\"\u4E2D\u3000\", i(\"b|\"))");
    QTest::newRow("bold after no-break space")
        << d("p(\"a\u00A0|\")") << "\"**b**\"" << d("p(\"a\u00A0\", b(\"b|\"))");
    QTest::newRow("highlight after ideographic space")
        << d("p(\"\u4E2D\u3000|\")") << "\"==h==\"" << d("p(\"\u4E2D\u3000\", hl(\"h|\"))");
    QTest::newRow("italic right after a Chinese character")
        << d("p(\"\u4E2D|\")") << "\"*b*\"" << d("p(\"\u4E2D\", i(\"b|\"))");
    QTest::newRow("bold after a full-width colon")
        << d("p(\"|\")") << "\"\u5173\u952E\u8BCD\uFF1A**\u51C6\u5907**\""
        << d("p(\"\u5173\u952E\u8BCD\uFF1A\", b(\"\u51C6\u5907|\"))");
    QTest::newRow("strike after an ideographic comma")
        << d("p(\"\u4E00\u3001|\")") << "\"~~\u4E8C~~\"" << d("p(\"\u4E00\u3001\", s(\"\u4E8C|\"))");
    // Inside Chinese text, an ASCII letter or digit still blocks a mark, just as it does in Latin
    // text.
    QTest::newRow("no mark right after an ASCII letter in Chinese text")
        << d("p(\"\u4E2Da|\")") << "\"*b*\"" << d("p(\"\u4E2Da*b*|\")");
    QTest::newRow("no mark right after a digit in Chinese text")
        << d("p(\"\u4E2D1|\")") << "\"**b**\"" << d("p(\"\u4E2D1**b**|\")");
    QTest::newRow("multiplication with ideographic spaces")
        << d("p(\"|\")") << "\"3\u3000x\u30004\"" << d("p(\"3\u3000\u00D7\u30004|\")");

    // A code fence typed and then Enter
    QTest::newRow("fence then enter") << d("p(\"|\")") << "\"```\" Enter" << d("code(\"|\")");
    QTest::newRow("fence with language then enter")
        << d("p(\"|\")") << "\"```js\" Enter" << d("codeLang(\"js\", \"|\")");
    QTest::newRow("tilde fence then enter") << d("p(\"|\")") << "\"~~~\" Enter" << d("code(\"|\")");
    QTest::newRow("fence before text then enter")
        << d("p(\"|rest\")") << "\"```\" Enter" << d("code(\"|rest\")");
    // Enter fires the fence only when the fence is the whole start of an ordinary paragraph.
    // Otherwise Enter just splits the block and keeps "```" as text.
    QTest::newRow("fence after text then enter splits")
        << d("p(\"a|\")") << "\"```\" Enter" << d("p(\"a```\"), p(\"|\")");
    QTest::newRow("fence below title then enter splits") << "doc(h1(\"T\"), p(\"|\"))"
                                                         << "\"```\" Enter"
                                                         << "doc(h1(\"T\"), p(\"```\"), p(\"|\"))";
    QTest::newRow("fence in list item then enter splits")
        << d("ul(li(p(\"|\")))") << "\"```\" Enter" << d("ul(li(p(\"```\")), li(p(\"|\"))))");
    QTest::newRow("fence with capitals then enter splits")
        << d("p(\"|\")") << "\"```JS\" Enter" << d("p(\"```JS\"), p(\"|\")");

    // Nothing fires inside code
    QTest::newRow("code block keeps dashes") << d("code(\"|\")") << "\"--\"" << d("code(\"--|\")");
    QTest::newRow("code block keeps asterisks") << d("code(\"|\")") << "\"**a**\"" << d("code(\"**a**|\")");
    QTest::newRow("code block keeps fence text") << d("code(\"|\")") << "\"- \"" << d("code(\"- |\")");
    QTest::newRow("inline code keeps dashes") << d("p(c(\"x|\"))") << "\"--\"" << d("p(c(\"x--|\"))");

    // Backspace right after a rule takes it back and keeps the typed characters
    QTest::newRow("backspace after list rule") << d("p(\"|\")") << "\"- \" Backspace" << d("p(\"- |\")");
    QTest::newRow("backspace after heading rule") << d("p(\"|\")") << "\"## \" Backspace" << d("p(\"## |\")");
    QTest::newRow("backspace after em dash") << d("p(\"a|\")") << "\"--\" Backspace" << d("p(\"a--|\")");
    QTest::newRow("backspace after mark rule") << d("p(\"|\")") << "\"*i*\" Backspace" << d("p(\"*i*|\")");
    // The space is typed as a separate group, after the three asterisks.
    QTest::newRow("backspace after rule") << d("p(\"|\")") << "\"***\" \" \" Backspace" << d("p(\"*** |\")");
    // The expected notation is derived from the one-Backspace row by editing the printed text. The
    // second Backspace removes the space and leaves "-|".
    QTest::newRow("second backspace deletes")
        << d("p(\"|\")") << "\"- \" Backspace Backspace" << d("p(\"- |\")").replace("- |", "-|");
    QTest::newRow("backspace after fence and enter")
        << d("p(\"|\")") << "\"```js\" Enter Backspace" << d("p(\"```js|\")");
    QTest::newRow("backspace after fence and enter before text")
        << d("p(\"|rest\")") << "\"```\" Enter Backspace" << d("p(\"```|rest\")");
    // With no rule fired, the Backspace after Enter just joins the two paragraphs again.
    QTest::newRow("backspace after a plain enter joins")
        << d("p(\"a|\")") << "\"```\" Enter Backspace" << d("p(\"a```|\")");
    // Ctrl+Z after the em dash rule returns to "a|" without the typed dashes. Backspace, by
    // contrast, keeps "--".
    QTest::newRow("undo after rule restores typed text")
        << d("p(\"a|\")") << "\"--\" Ctrl+Z" << d("p(\"a|\")");
}

void TestInputRules::rules()
{
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    VirtualClock clock;
    RichTextEditor editor(clock);
    // An empty result from loadNotation or playKeys counts as success. A non-empty playKeys result
    // is shown as the failure message.
    QVERIFY(loadNotation(editor, before).isEmpty());
    const QString error = playKeys(editor, keys);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The expected notation goes through canonical, so it can be written in any form that
    // canonical maps to the printed one.
    QCOMPARE(printEditor(editor), canonical(after));
    // Every row must also leave a document that passes the content rules check.
    QVERIFY(support::followsContentRules(editor.document(), true));
}

void TestInputRules::lookBackIsFiveHundredCharacters()
{
    VirtualClock clock;
    // Worked numbers: the opening "*", the fill and the typed "*" make 498, 499 or 500 characters
    // of delimited text. These counts straddle the window's edge, so the rule fires for 497 and
    // 498 fill characters but not for 499.
    for (int fill : { 497, 498, 499 }) {
        // A fresh editor is created for each fill, so earlier rounds leave no state behind.
        RichTextEditor editor(clock);
        const QString body = QStringLiteral("*") + QString(fill, QLatin1Char('a'));
        QVERIFY(loadNotation(editor, d(QStringLiteral("p(\"") + body + QStringLiteral("|\")"))).isEmpty());
        editor.insertText(QStringLiteral("*"));
        // The delimiter pair fits the 500-character window up to 498 enclosed characters.
        const bool fired = editor.document().content[2].content.front().marks == MarkItalic;
        QCOMPARE(fired, fill <= 498);
    }
}

void TestInputRules::inputMethodCommitFiresRules()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, d("p(\"|\")")).isEmpty());
    // The three minus signs arrive in one call, yet they still become a rule, just as when typed
    // key by key.
    editor.insertText(QStringLiteral("---"));
    QCOMPARE(printEditor(editor), canonical(d("hr, p(\"|\")")));
    // The newline at the end of the commit acts as Enter, so the fence with its language turns the
    // paragraph after the rule into a code block.
    editor.insertText(QStringLiteral("```js\n"));
    QCOMPARE(printEditor(editor), canonical(d("hr, codeLang(\"js\", \"|\")")));
}

// The editor is tested without a GUI application, so windowing is never needed.
QTEST_GUILESS_MAIN(TestInputRules)
#include "TestInputRules.moc"
