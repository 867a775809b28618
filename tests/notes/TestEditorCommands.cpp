// Keyboard commands as (document with selection) → keys → (document with selection).
#include "EditorNotation.h"
#include "notes/editor/EditorSupport.h"
#include "support/VirtualClock.h"

#include <QTest>
#include <algorithm>

using namespace kavro;
using namespace kavro::test;

// Every slot builds its own RichTextEditor on a VirtualClock, so no document, selection or undo
// history passes from one test to the next.
class TestEditorCommands : public QObject {
    Q_OBJECT
private slots:
    void notationRoundTrips();
    void commands_data();
    void commands();
    void keysLeftToTheView_data();
    void keysLeftToTheView();
    void selectAllThenDeleteLeavesTitleAndParagraph();
    void titleAndCountFollowEveryChange();
    void levelOutsideRangeKeptUntilTheBlockChanges();
    void selectedRule_data();
    void selectedRule();
    void ruleBreakingTrees_data();
    void ruleBreakingTrees();
    void rootThatIsNotDoc_data();
    void rootThatIsNotDoc();
    void activeMarksAgreeWithToggle_data();
    void activeMarksAgreeWithToggle();
    void resolveAgreesWithTheBlockSizes_data();
    void resolveAgreesWithTheBlockSizes();
};

// Parses one sample of each construct of the notation and checks where its parts land. "|" marks
// the cursor: in h1("Ti|tle") it sits at position 3, which is one step to enter the heading plus
// the two characters "Ti". Marks nest, so b("bo", i("th")) becomes two text nodes, the second
// carrying both bold and italic.
void TestEditorCommands::notationRoundTrips()
{
    const QString text = QStringLiteral("doc(h1(\"Ti|tle\"), p(\"a \", b(\"bo\", i(\"th\")), br, c(\"x\")), "
                                        "ul(li(p(\"one\"), ol(3, li(p(\"two\"))))), "
                                        "bq(p(\"q\")), hr, codeLang(\"js\", \"let\\n\"), h(9, \"nine\"))");
    const NotatedDoc parsed = parseNotation(text);
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    // Seven top-level blocks: the title heading, the paragraph, the bullet list, the quote, the
    // rule, the code block with a language and the level-9 heading. Nested lists do not add to the
    // count.
    QCOMPARE(parsed.doc.content.size(), std::size_t(7));
    QCOMPARE(parsed.doc.content[1].content[1].marks, Marks(MarkBold));
    QCOMPARE(parsed.doc.content[1].content[2].marks, Marks(MarkBold | MarkItalic));
    // Level 9 is read as written, not brought into the range the heading keys set.
    QCOMPARE(parsed.doc.content[6].level, qint64(9));
    QCOMPARE(parsed.selection, Selection::cursor(3));
    // The printed form is already canonical, which is what lets commands() compare printed
    // documents as plain strings.
    QCOMPARE(
        canonical(printNotation(parsed.doc, parsed.selection)), printNotation(parsed.doc, parsed.selection));
    QVERIFY(support::followsContentRules(parsed.doc, true));
}

// Each row holds a notated document with its selection, a key script, and the expected document
// and selection. "|" is the cursor or head and "^" the other end of a selection, so p("a^bc|d")
// selects "bc". A script is a sequence of chords separated by spaces, with quoted text typed as
// characters.
void TestEditorCommands::commands_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");

    // Mark toggles
    QTest::newRow("bold on") << d("p(\"a^bc|d\")") << "Ctrl+B" << d("p(\"a\", b(\"^bc\"), \"|d\")");
    // The selection is all bold, so bold comes off the selection only. The bold text on either
    // side stays, now split into separate runs.
    QTest::newRow("bold off") << d("p(b(\"a^bc|d\"))") << "Ctrl+B" << d("p(b(\"a\"), \"^bc\", b(\"|d\"))");
    // A selection that is only partly bold counts as not bold. The toggle therefore adds bold to
    // all of it, and the two runs merge into one.
    QTest::newRow("bold partly set applies to all")
        << d("p(\"^a\", b(\"b|\"))") << "Ctrl+B" << d("p(b(\"^ab|\"))");
    QTest::newRow("italic") << d("p(\"^ab|\")") << "Ctrl+I" << d("p(i(\"^ab|\"))");
    QTest::newRow("strike") << d("p(\"^ab|\")") << "Ctrl+Shift+X" << d("p(s(\"^ab|\"))");
    // Code replaces any other mark on the selected text, while the unselected "a" keeps its bold.
    QTest::newRow("code drops other marks")
        << d("p(b(\"a^bc|\"))") << "Ctrl+E" << d("p(b(\"a\"), c(\"^bc|\"))");
    QTest::newRow("highlight") << d("p(\"^ab|\")") << "Ctrl+Shift+H" << d("p(hl(\"^ab|\"))");
    // With a bare cursor the toggle sets bold for what is typed next and changes no existing text.
    QTest::newRow("bold at cursor for typing")
        << d("p(\"ab|\")") << "Ctrl+B \"cd\"" << d("p(\"ab\", b(\"cd|\"))");
    QTest::newRow("bold over two blocks")
        << d("p(\"a^b\"), p(\"c|d\")") << "Ctrl+B" << d("p(\"a\", b(\"^b\")), p(b(\"c\"), \"|d\")");
    // Shortcuts must match their modifiers exactly: an added Alt makes Ctrl+B do nothing.
    QTest::newRow("extra modifier is not bold") << d("p(\"^ab|\")") << "Ctrl+Alt+B" << d("p(\"^ab|\")");
    // Text in a code block takes no marks, so the toggle leaves it as it is.
    QTest::newRow("marks never enter a code block") << d("code(\"^ab|\")") << "Ctrl+B" << d("code(\"^ab|\")");

    // Block types
    QTest::newRow("heading 2") << d("p(\"a|\")") << "Ctrl+Alt+2" << d("h2(\"a|\")");
    // Pressing the key for the level a heading already has turns it back into a paragraph.
    QTest::newRow("same heading level back to paragraph")
        << d("h3(\"a|\")") << "Ctrl+Alt+3" << d("p(\"a|\")");
    QTest::newRow("other heading level") << d("h3(\"a|\")") << "Ctrl+Alt+6" << d("h6(\"a|\")");
    QTest::newRow("paragraph") << d("h4(\"a|\")") << "Ctrl+Alt+0" << d("p(\"a|\")");
    // A level-9 heading is handled as level 1 here. Ctrl+Alt+1 therefore counts as the same level
    // and gives a paragraph.
    QTest::newRow("heading level 9 counts as level 1") << d("h(9, \"a|\")") << "Ctrl+Alt+1" << d("p(\"a|\")");
    // Rows spelled out as a full doc(...) put the cursor in the first block, the title. The title
    // may change its level, but no key turns it into a paragraph, whatever level it has.
    QTest::newRow("title takes another level") << "doc(h1(\"Ti|tle\"), p(\"x\"))"
                                               << "Ctrl+Alt+2"
                                               << "doc(h2(\"Ti|tle\"), p(\"x\"))";
    QTest::newRow("title never becomes a paragraph") << "doc(h1(\"Ti|tle\"), p(\"x\"))"
                                                     << "Ctrl+Alt+1"
                                                     << "doc(h1(\"Ti|tle\"), p(\"x\"))";
    // The paragraph key is refused on the title even when the title is not an h1.
    QTest::newRow("title paragraph key") << "doc(h2(\"Ti|tle\"), p(\"x\"))"
                                         << "Ctrl+Alt+0"
                                         << "doc(h2(\"Ti|tle\"), p(\"x\"))";
    // The paragraph right after the title stays a paragraph. The heading, code-block, quote and
    // list keys each leave it as it is in their rows.
    QTest::newRow("below title stays a paragraph") << "doc(h1(\"T\"), p(\"x|\"))"
                                                   << "Ctrl+Alt+2"
                                                   << "doc(h1(\"T\"), p(\"x|\"))";
    // Turning the code block on makes each hard break a "\n" in the code text; turning it off
    // makes each "\n" a hard break again.
    QTest::newRow("code block on") << d("p(\"a\", br, \"b|\")") << "Ctrl+Alt+C"
                                   << d("code(\"a\\n\", \"b|\")");
    QTest::newRow("code block off") << d("code(\"a\\nb|\")") << "Ctrl+Alt+C" << d("p(\"a\", br, \"b|\")");
    QTest::newRow("code block drops marks") << d("p(b(\"a|\"))") << "Ctrl+Alt+C" << d("code(\"a|\")");
    QTest::newRow("code block not below title") << "doc(h1(\"T\"), p(\"x|\"))"
                                                << "Ctrl+Alt+C"
                                                << "doc(h1(\"T\"), p(\"x|\"))";

    // Quotes
    QTest::newRow("wrap in quote") << d("p(\"a|\")") << "Ctrl+Shift+B" << d("bq(p(\"a|\"))");
    QTest::newRow("unwrap quote") << d("bq(p(\"a|\"))") << "Ctrl+Shift+B" << d("p(\"a|\")");
    // Unquoting a block in the middle of a quote splits the quote around it.
    QTest::newRow("unwrap middle of quote") << d("bq(p(\"a\"), p(\"b|\"), p(\"c\"))") << "Ctrl+Shift+B"
                                            << d("bq(p(\"a\")), p(\"b|\"), bq(p(\"c\"))");
    // With a selection, every block from the "^" end to the "|" end goes into the same quote.
    QTest::newRow("wrap two blocks") << d("p(\"^a\"), p(\"b|\")") << "Ctrl+Shift+B"
                                     << d("bq(p(\"^a\"), p(\"b|\"))");
    QTest::newRow("quote around a list")
        << d("ul(li(p(\"a|\")))") << "Ctrl+Shift+B" << d("bq(ul(li(p(\"a|\"))))");
    QTest::newRow("no quote below title") << "doc(h1(\"T\"), p(\"x|\"))"
                                          << "Ctrl+Shift+B"
                                          << "doc(h1(\"T\"), p(\"x|\"))";

    // Lists
    QTest::newRow("bullet list") << d("p(\"a|\")") << "Ctrl+Shift+8" << d("ul(li(p(\"a|\")))");
    QTest::newRow("bullet list back") << d("ul(li(p(\"a|\")))") << "Ctrl+Shift+8" << d("p(\"a|\")");
    QTest::newRow("bullet via shifted key")
        << d("p(\"a|\")") << "Ctrl+Shift+Asterisk" << d("ul(li(p(\"a|\")))");
    QTest::newRow("ordered list") << d("p(\"a|\")") << "Ctrl+Shift+7" << d("ol(li(p(\"a|\")))");
    QTest::newRow("ordered list back") << d("ol(li(p(\"a|\")))") << "Ctrl+Shift+7" << d("p(\"a|\")");
    QTest::newRow("bullet to ordered") << d("ul(li(p(\"a|\")))") << "Ctrl+Shift+7" << d("ol(li(p(\"a|\")))");
    // The h2 loses its heading and becomes an item's paragraph, like any other selected block.
    QTest::newRow("list of two blocks")
        << d("p(\"^a\"), h2(\"b|\")") << "Ctrl+Shift+8" << d("ul(li(p(\"^a\")), li(p(\"b|\")))");
    // The list splits around the removed item, and the second part starts at the number its first
    // item had before. The list starts at 3, so "a" is 3, "b" is 4 and "c" is 5.
    QTest::newRow("middle item out of the list")
        << d("ol(3, li(p(\"a\")), li(p(\"b|\")), li(p(\"c\")))") << "Ctrl+Shift+7"
        << d("ol(3, li(p(\"a\"))), p(\"b|\"), ol(5, li(p(\"c\")))");
    QTest::newRow("no list below title") << "doc(h1(\"T\"), p(\"x|\"))"
                                         << "Ctrl+Shift+8"
                                         << "doc(h1(\"T\"), p(\"x|\"))";

    // Every selected item, not only the one at the selection's start
    QTest::newRow("tab sinks every selected item")
        << d("ul(li(p(\"a\")), li(p(\"^b\")), li(p(\"c|\")))") << "Tab"
        << d("ul(li(p(\"a\"), ul(li(p(\"^b\")), li(p(\"c|\")))))");
    // Each selected item moves up one level. The nested "b" joins the outer list, and "c", already
    // at the outer level, leaves the list as a paragraph.
    QTest::newRow("shift tab lifts items of two levels")
        << d("ul(li(p(\"a\"), ul(li(p(\"^b\")))), li(p(\"c|\")))") << "Shift+Tab"
        << d("ul(li(p(\"a\")), li(p(\"^b\"))), p(\"c|\")");
    // "b", already nested, sinks one level deeper under "n", while "c" joins the nested list under
    // "a".
    QTest::newRow("tab sinks items of two levels")
        << d("ul(li(p(\"a\"), ul(li(p(\"n\")), li(p(\"^b\")))), li(p(\"c|\")))") << "Tab"
        << d("ul(li(p(\"a\"), ul(li(p(\"n\"), ul(li(p(\"^b\")))), li(p(\"c|\")))))");
    // The selection mixes items with a plain paragraph, so the key puts all of them into one list,
    // the paragraph between the two lists included.
    QTest::newRow("list off for items of two lists")
        << d("ul(li(p(\"^a\"))), p(\"m\"), ul(li(p(\"b|\")))") << "Ctrl+Shift+8"
        << d("ul(li(p(\"^a\")), li(p(\"m\")), li(p(\"b|\")))");
    // The paragraph joins the existing list instead of starting a list of its own.
    QTest::newRow("list from a paragraph into a list")
        << d("p(\"^a\"), ul(li(p(\"b|\")))") << "Ctrl+Shift+8" << d("ul(li(p(\"^a\")), li(p(\"b|\")))");
    QTest::newRow("ordered list from a list into a paragraph")
        << d("ul(li(p(\"^a\"))), h2(\"b|\")") << "Ctrl+Shift+7" << d("ol(li(p(\"^a\")), li(p(\"b|\")))");
    // Only when every selected block already sits in a list of this kind does the key take them
    // all out.
    QTest::newRow("list off over two lists of the type")
        << d("ul(li(p(\"^a\"))), ul(li(p(\"b|\")))") << "Ctrl+Shift+8" << d("p(\"^a\"), p(\"b|\")");
    // A rule cannot become a list item, so a selection over one is refused as a whole and nothing
    // changes.
    QTest::newRow("list refused over a rule")
        << d("p(\"^a\"), hr, p(\"b|\")") << "Ctrl+Shift+8" << d("p(\"^a\"), hr, p(\"b|\")");
    // Quotes follow the same rule as lists. The unquoted "m" is in the selection, so all three
    // blocks end up in one quote.
    QTest::newRow("unquote every selected quote")
        << d("bq(p(\"^a\")), p(\"m\"), bq(p(\"b|\"))") << "Ctrl+Shift+B"
        << d("bq(p(\"^a\"), p(\"m\"), p(\"b|\"))");
    // Here every selected block is quoted, so only the selected ones are unquoted, and "c" stays
    // in what remains of its quote.
    QTest::newRow("unquote blocks of two quotes")
        << d("bq(p(\"^a\")), bq(p(\"b|\"), p(\"c\"))") << "Ctrl+Shift+B"
        << d("p(\"^a\"), p(\"b|\"), bq(p(\"c\"))");
    QTest::newRow("quote from a quote into a paragraph")
        << d("bq(p(\"^a\")), p(\"b|\")") << "Ctrl+Shift+B" << d("bq(p(\"^a\"), p(\"b|\"))");
    QTest::newRow("unquote items of a quoted list")
        << d("bq(ul(li(p(\"^a\")), li(p(\"b|\"))))") << "Ctrl+Shift+B"
        << d("ul(li(p(\"^a\")), li(p(\"b|\")))");

    // A delete that ends inside a list item: what follows in that item stays with the joined text
    QTest::newRow("delete into item with nested list")
        << d("p(\"a^b\"), ul(li(p(\"c|d\"), ul(li(p(\"n\"))))))") << "Backspace"
        << d("p(\"a|d\"), ul(li(p(\"n\")))");
    // The joined text "ad" stays in the first item, and the nested list of the item where the
    // delete ended moves along with it. "e" is untouched.
    QTest::newRow("delete between items keeps nested list")
        << d("ul(li(p(\"a^b\")), li(p(\"c|d\"), ul(li(p(\"n\")))), li(p(\"e\")))") << "Backspace"
        << d("ul(li(p(\"a|d\"), ul(li(p(\"n\")))), li(p(\"e\")))");
    // The rest of the item where the delete ends, here paragraph "f", follows the joined text into
    // the first item.
    QTest::newRow("delete into item's second paragraph")
        << d("ul(li(p(\"a^b\")), li(p(\"c\"), p(\"d|e\"), p(\"f\")))") << "Backspace"
        << d("ul(li(p(\"a|e\"), p(\"f\")))");
    QTest::newRow("delete into item with a quote")
        << d("ol(3, li(p(\"a^b\")), li(p(\"c|d\"), bq(p(\"q\"))), li(p(\"e\")))") << "Delete"
        << d("ol(3, li(p(\"a|d\"), bq(p(\"q\"))), li(p(\"e\")))");
    QTest::newRow("delete joins next item with nested list")
        << d("p(\"ab|\"), ul(li(p(\"cd\"), ul(li(p(\"n\")))), li(p(\"e\")))") << "Delete"
        << d("p(\"ab|cd\"), ul(li(p(\"n\")), li(p(\"e\"))))");
    // The delete ends in a nested item. The rest of that item joins the outer item, and the nested
    // list keeps only "f".
    QTest::newRow("delete out of a nested item keeps its list")
        << d("ul(li(p(\"a^b\"), ul(li(p(\"c|d\"), p(\"e\")), li(p(\"f\")))))") << "Backspace"
        << d("ul(li(p(\"a|d\"), p(\"e\"), ul(li(p(\"f\")))))");

    // Lists of the same kind that a join or deletion brings together become one list
    QTest::newRow("backspace between two bullet lists joins them")
        << d("ul(li(p(\"a\"))), p(\"|\"), ul(li(p(\"b\")))") << "Backspace"
        << d("ul(li(p(\"a|\")), li(p(\"b\")))");
    // Delete at the end of the list removes the empty paragraph, so the two bullet lists touch and
    // merge.
    QTest::newRow("delete between two bullet lists joins them")
        << d("ul(li(p(\"a|\"))), p(\"\"), ul(li(p(\"b\")))") << "Delete"
        << d("ul(li(p(\"a|\")), li(p(\"b\")))");
    // The merged ordered list keeps the first list's start of 3; the second list's start of 7 is
    // dropped.
    QTest::newRow("ordered lists join and keep the first start")
        << d("ol(3, li(p(\"a\"))), p(\"|\"), ol(7, li(p(\"b\")))") << "Backspace"
        << d("ol(3, li(p(\"a|\")), li(p(\"b\")))");
    // Enter splits the list around a new paragraph; Backspace then joins that paragraph into "a",
    // and the two parts merge back into one list starting at 3.
    QTest::newRow("enter then backspace in a middle item gives one list back")
        << d("ol(3, li(p(\"a\")), li(p(\"|\")), li(p(\"b\")))") << "Enter Backspace"
        << d("ol(3, li(p(\"a|\")), li(p(\"b\")))");
    // A bullet list and an ordered list that end up side by side remain two lists.
    QTest::newRow("lists of different kinds stay apart")
        << d("ul(li(p(\"a\"))), p(\"|\"), ol(li(p(\"b\")))") << "Backspace"
        << d("ul(li(p(\"a|\"))), ol(li(p(\"b\")))");
    QTest::newRow("removing a rule between lists joins them")
        << d("ul(li(p(\"a|\"))), hr, ul(li(p(\"b\")))") << "Delete" << d("ul(li(p(\"a|\")), li(p(\"b\")))");
    QTest::newRow("selection over a paragraph between lists")
        << d("ul(li(p(\"a^b\"))), p(\"mid\"), ul(li(p(\"c|d\")), li(p(\"e\")))") << "Backspace"
        << d("ul(li(p(\"a|d\")), li(p(\"e\")))");

    // Deleting by word
    QTest::newRow("ctrl backspace deletes the word before")
        << d("p(\"one two|\")") << "Ctrl+Backspace" << d("p(\"one |\")");
    // The blanks before the cursor are skipped first, so both spaces and "two" go in one press.
    QTest::newRow("ctrl backspace skips blanks first")
        << d("p(\"one two  |\")") << "Ctrl+Backspace" << d("p(\"one |\")");
    QTest::newRow("ctrl backspace inside a word")
        << d("p(\"one tw|o\")") << "Ctrl+Backspace" << d("p(\"one |o\")");
    // The first press stops at the comma, so it takes two presses to reach "hello|".
    QTest::newRow("ctrl backspace stops at punctuation")
        << d("p(\"hello, world|\")") << "Ctrl+Backspace Ctrl+Backspace" << d("p(\"hello|\")");
    QTest::newRow("ctrl backspace over marked text")
        << d("p(\"a \", b(\"bold|\"))") << "Ctrl+Backspace" << d("p(\"a |\")");
    // A hard break before the cursor is deleted on its own, not together with the word before it.
    QTest::newRow("ctrl backspace takes a hard break alone")
        << d("p(\"ab\", br, \"|\")") << "Ctrl+Backspace" << d("p(\"ab|\")");
    QTest::newRow("ctrl backspace at block start joins")
        << d("p(\"ab\"), p(\"|cd\")") << "Ctrl+Backspace" << d("p(\"ab|cd\")");
    QTest::newRow("ctrl backspace deletes a selection")
        << d("p(\"a^bc|d\")") << "Ctrl+Backspace" << d("p(\"a|d\")");
    QTest::newRow("ctrl delete deletes the word and the blanks after it")
        << d("p(\"|one two\")") << "Ctrl+Delete" << d("p(\"|two\")");
    QTest::newRow("ctrl delete from blanks") << d("p(\"one|  two\")") << "Ctrl+Delete" << d("p(\"one|two\")");
    QTest::newRow("ctrl delete at block end joins")
        << d("p(\"ab|\"), p(\"cd\")") << "Ctrl+Delete" << d("p(\"ab|cd\")");
    // The word deletion is its own undo step: Ctrl+Z restores "one two" instead of also undoing
    // the typing.
    QTest::newRow("ctrl backspace is an undo step of its own")
        << d("p(\"|\")") << "\"one two\" Ctrl+Backspace Ctrl+Z" << d("p(\"one two|\")");
    QTest::newRow("ctrl shift backspace is no word deletion")
        << d("p(\"one two|\")") << "Ctrl+Shift+Backspace" << d("p(\"one two|\")");

    // Hard break
    QTest::newRow("shift enter") << d("p(\"ab|cd\")") << "Shift+Enter" << d("p(\"ab\", br, \"|cd\")");
    QTest::newRow("ctrl enter") << d("p(\"ab|cd\")") << "Ctrl+Enter" << d("p(\"ab\", br, \"|cd\")");
    QTest::newRow("hard break keeps marks")
        << d("p(b(\"ab|\"))") << "Shift+Enter \"x\"" << d("p(b(\"ab\"), br, b(\"x|\"))");
    QTest::newRow("hard break in title") << "doc(h1(\"a|b\"), p(\"x\"))"
                                         << "Shift+Enter"
                                         << "doc(h1(\"a\", br, \"|b\"), p(\"x\"))";
    // In a code block Shift+Enter does not split the text. The block stays whole and the cursor
    // moves to a new paragraph after it.
    QTest::newRow("shift enter leaves code")
        << d("code(\"a|b\")") << "Shift+Enter" << d("code(\"ab\"), p(\"|\")");

    // Enter
    QTest::newRow("enter in middle of title") << "doc(h1(\"Ti|tle\"), p(\"x\"))"
                                              << "Enter"
                                              << "doc(h1(\"Ti\"), p(\"|tle\"), p(\"x\"))";
    // The title keeps its level, and what follows the cursor goes into a new paragraph, not into a
    // second heading.
    QTest::newRow("enter at end of title") << "doc(h1(\"Title|\"), p(\"x\"))"
                                           << "Enter"
                                           << "doc(h1(\"Title\"), p(\"|\"), p(\"x\"))";
    // At the end of a heading Enter starts a paragraph. In the middle of one, as in the next row,
    // the second half keeps the heading's level.
    QTest::newRow("enter at end of heading") << d("h2(\"ab|\")") << "Enter" << d("h2(\"ab\"), p(\"|\")");
    QTest::newRow("enter in middle of heading") << d("h2(\"a|b\")") << "Enter" << d("h2(\"a\"), h2(\"|b\")");
    QTest::newRow("split paragraph") << d("p(\"a|\", b(\"b\"))") << "Enter" << d("p(\"a\"), p(b(\"|b\")))");
    QTest::newRow("enter replaces selection") << d("p(\"a^bc|d\")") << "Enter" << d("p(\"a\"), p(\"|d\")");
    QTest::newRow("split list item") << d("ul(li(p(\"ab|cd\")))") << "Enter"
                                     << d("ul(li(p(\"ab\")), li(p(\"|cd\")))");
    QTest::newRow("split item keeps nested list below")
        << d("ul(li(p(\"a|b\"), ul(li(p(\"n\")))))") << "Enter"
        << d("ul(li(p(\"a\")), li(p(\"|b\"), ul(li(p(\"n\")))))");
    // An empty last item leaves the list and becomes an empty paragraph after it.
    QTest::newRow("empty last item becomes paragraph")
        << d("ul(li(p(\"a\")), li(p(\"|\")))") << "Enter" << d("ul(li(p(\"a\"))), p(\"|\")");
    // An empty middle item splits the list, and the second part starts at 5, the number its first
    // item had before.
    QTest::newRow("empty middle item splits list")
        << d("ol(3, li(p(\"a\")), li(p(\"|\")), li(p(\"b\")))") << "Enter"
        << d("ol(3, li(p(\"a\"))), p(\"|\"), ol(5, li(p(\"b\"))))");
    // An empty nested item moves up one level instead of leaving the list altogether.
    QTest::newRow("empty nested item moves out one level")
        << d("ul(li(p(\"a\"), ul(li(p(\"|\"))))))") << "Enter" << d("ul(li(p(\"a\")), li(p(\"|\")))");
    // Inside a code block Enter inserts a "\n" into the text.
    QTest::newRow("code block new line") << d("code(\"ab|\")") << "Enter" << d("code(\"ab\\n|\")");
    // The first two presses add two "\n". The third removes both line feeds and leaves the block
    // for a new paragraph.
    QTest::newRow("code block third enter leaves")
        << d("code(\"ab|\")") << "Enter Enter Enter" << d("code(\"ab\"), p(\"|\")");
    // Two line feeds end the block only at its end; elsewhere Enter keeps inserting.
    QTest::newRow("code block two line feeds not at end")
        << d("code(\"a|\\n\\nb\")") << "Enter" << d("code(\"a\\n|\\n\\nb\")");
    QTest::newRow("empty block leaves quote")
        << d("bq(p(\"a\"), p(\"|\"))") << "Enter" << d("bq(p(\"a\")), p(\"|\")");
    QTest::newRow("empty block in middle of quote")
        << d("bq(p(\"a\"), p(\"|\"), p(\"b\"))") << "Enter" << d("bq(p(\"a\")), p(\"|\"), bq(p(\"b\")))");
    QTest::newRow("split inside quote") << d("bq(p(\"a|b\"))") << "Enter" << d("bq(p(\"a\"), p(\"|b\"))");
    // "gap" is a cursor between two rules, where there is no text. Enter there inserts an empty
    // paragraph.
    QTest::newRow("enter at gap cursor") << d("hr, gap, hr") << "Enter" << d("hr, p(\"|\"), hr");

    // Tab / Shift+Tab
    QTest::newRow("tab sinks item") << d("ul(li(p(\"a\")), li(p(\"b|\")))") << "Tab"
                                    << d("ul(li(p(\"a\"), ul(li(p(\"b|\")))))");
    QTest::newRow("tab joins nested list above")
        << d("ul(li(p(\"a\"), ul(li(p(\"n\")))), li(p(\"b|\")))") << "Tab"
        << d("ul(li(p(\"a\"), ul(li(p(\"n\")), li(p(\"b|\"))))))");
    QTest::newRow("tab on first item does nothing")
        << d("ul(li(p(\"a|\")))") << "Tab" << d("ul(li(p(\"a|\")))");
    QTest::newRow("shift tab lifts nested item")
        << d("ul(li(p(\"a\"), ul(li(p(\"b|\")))))") << "Shift+Tab" << d("ul(li(p(\"a\")), li(p(\"b|\")))");
    QTest::newRow("backtab lifts nested item")
        << d("ul(li(p(\"a\"), ul(li(p(\"b|\")), li(p(\"c\")))))") << "Shift+Backtab"
        << d("ul(li(p(\"a\")), li(p(\"b|\"), ul(li(p(\"c\"))))))");
    QTest::newRow("shift tab out of list") << d("ul(li(p(\"a|\")))") << "Shift+Tab" << d("p(\"a|\")");

    // Backspace
    QTest::newRow("backspace character") << d("p(\"ab|\")") << "Backspace" << d("p(\"a|\")");
    // The escape is one character outside the 16-bit range, stored as two UTF-16 code units, and a
    // single Backspace removes both.
    QTest::newRow("backspace surrogate pair")
        << d("p(\"a\xF0\x9F\x98\x80|\")") << "Backspace" << d("p(\"a|\")");
    QTest::newRow("backspace selection") << d("p(\"a^bc|d\")") << "Backspace" << d("p(\"a|d\")");
    QTest::newRow("backspace joins blocks")
        << d("p(\"ab\"), h2(\"|cd\")") << "Backspace" << d("p(\"ab|cd\")");
    QTest::newRow("backspace selection over blocks")
        << d("p(\"a^b\"), bq(p(\"c|d\"))") << "Backspace" << d("p(\"a|d\")");
    QTest::newRow("backspace empty code block") << d("code(\"|\")") << "Backspace" << d("p(\"|\")");
    // At the start of an item Backspace lifts that item out of the list instead of joining it to
    // the item above.
    QTest::newRow("backspace lifts list item")
        << d("ul(li(p(\"a\")), li(p(\"|b\")))") << "Backspace" << d("ul(li(p(\"a\"))), p(\"|b\")");
    QTest::newRow("backspace lifts out of quote") << d("bq(p(\"|a\"))") << "Backspace" << d("p(\"|a\")");
    QTest::newRow("backspace removes rule before") << d("hr, p(\"|a\")") << "Backspace" << d("p(\"|a\")");
    QTest::newRow("backspace into list")
        << d("ul(li(p(\"a\"))), p(\"|b\")") << "Backspace" << d("ul(li(p(\"a|b\")))");
    // Nothing comes before the title to join into, so Backspace at its start does nothing.
    QTest::newRow("backspace at title start") << "doc(h1(\"|T\"), p(\"x\"))"
                                              << "Backspace"
                                              << "doc(h1(\"|T\"), p(\"x\"))";
    QTest::newRow("backspace joins second line into title") << "doc(h1(\"T\"), p(\"|a\"), p(\"b\"))"
                                                            << "Backspace"
                                                            << "doc(h1(\"T|a\"), p(\"b\"))";
    // Unlike the row before, the paragraph is the only block between the title and a rule.
    // Backspace moves the cursor to the end of the title and leaves "a" where it is.
    QTest::newRow("backspace keeps paragraph below title") << "doc(h1(\"T\"), p(\"|a\"), hr)"
                                                           << "Backspace"
                                                           << "doc(h1(\"T|\"), p(\"a\"), hr)";
    // The selection runs from inside the title to inside the list. "T" and "c" join in the title,
    // and one empty paragraph remains below it.
    QTest::newRow("backspace over title and more") << "doc(h1(\"T^itle\"), p(\"x\"), ul(li(p(\"ab|c\"))))"
                                                   << "Backspace"
                                                   << "doc(h1(\"T|c\"), p(\"\"))";
    // At a gap Backspace removes the rule before the cursor, and Delete, further down, removes the
    // rule after it.
    QTest::newRow("backspace at gap removes rule") << d("hr, hr, gap") << "Backspace" << d("hr, gap");

    // Delete
    QTest::newRow("delete character") << d("p(\"a|b\")") << "Delete" << d("p(\"a|\")");
    QTest::newRow("delete joins next") << d("p(\"ab|\"), p(\"cd\")") << "Delete" << d("p(\"ab|cd\")");
    QTest::newRow("delete joins next item") << d("p(\"ab|\"), ul(li(p(\"cd\")), li(p(\"e\")))") << "Delete"
                                            << d("p(\"ab|cd\"), ul(li(p(\"e\")))");
    QTest::newRow("delete removes rule after")
        << d("p(\"ab|\"), hr, p(\"c\")") << "Delete" << d("p(\"ab|\"), p(\"c\")");
    // At the very end of the document Delete has nothing to join and changes nothing.
    QTest::newRow("delete at end of document") << d("p(\"ab|\")") << "Delete" << d("p(\"ab|\")");
    QTest::newRow("delete at gap removes rule") << d("hr, gap, hr") << "Delete" << d("hr, gap");

    // Arrows
    QTest::newRow("down leaves last code block")
        << d("code(\"ab|\")") << "Down" << d("code(\"ab\"), p(\"|\")");
    // Right at the end of inline code that ends the paragraph moves out of the code mark, so what
    // is typed next is not code.
    QTest::newRow("right after trailing inline code")
        << d("p(\"a\", c(\"x|\"))") << "Right \"y\"" << d("p(\"a\", c(\"x\"), \" y|\")");

    // Select all, undo, redo, typing at a gap
    QTest::newRow("select all and delete") << d("ul(li(p(\"a|\")))") << "Ctrl+A Backspace"
                                           << "doc(h1(\"|\"), p(\"\"))";
    // Typing over a select-all replaces everything, and the typed text becomes the new title.
    QTest::newRow("select all and type") << d("p(\"a|\")") << "Ctrl+A \"n\""
                                         << "doc(h1(\"n|\"), p(\"\"))";
    QTest::newRow("undo") << d("p(\"a|\")") << "\"bc\" Ctrl+Z" << d("p(\"a|\")");
    QTest::newRow("redo with ctrl y") << d("p(\"a|\")") << "\"bc\" Ctrl+Z Ctrl+Y" << d("p(\"abc|\")");
    // Ctrl+Shift+Z redoes just as Ctrl+Y does.
    QTest::newRow("redo with ctrl shift z")
        << d("p(\"a|\")") << "\"bc\" Ctrl+Z Ctrl+Shift+Z" << d("p(\"abc|\")");
    // Typing at a gap creates a paragraph there to hold the text.
    QTest::newRow("typing between rules") << d("hr, gap, hr") << "\"a\"" << d("hr, p(\"a|\"), hr");
    QTest::newRow("typing after final rule") << d("hr, gap") << "\"a\"" << d("hr, p(\"a|\")");
}

// The test first checks that the loaded document prints back as canonical(before), which keeps
// loading problems apart from command behaviour. After the keys, the document must still follow
// the content rules. The character count the editor keeps while editing must also equal a full
// recount of the document.
void TestEditorCommands::commands()
{
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    VirtualClock clock;
    RichTextEditor editor(clock);
    const QString error = loadNotation(editor, before);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(printEditor(editor), canonical(before));
    const QString keyError = playKeys(editor, keys);
    QVERIFY2(keyError.isEmpty(), qPrintable(keyError));
    QCOMPARE(printEditor(editor), canonical(after));
    QVERIFY(support::followsContentRules(editor.document(), true));
    // characterCount(document) counts the whole tree again, while editor.characterCount() is the
    // value the editor keeps as it edits.
    QCOMPARE(editor.characterCount(), characterCount(editor.document()));
}

// Keys the editor leaves unhandled, so handleKey returns false and the view's own handling
// applies: Tab outside a list, Down in a code block that is not the last block, Right inside text,
// and Alt+Enter.
void TestEditorCommands::keysLeftToTheView_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("tab outside a list") << d("p(\"a|\")") << int(Qt::Key_Tab) << 0;
    QTest::newRow("down not in last code block") << d("code(\"a|\"), p(\"b\")") << int(Qt::Key_Down) << 0;
    QTest::newRow("right inside text") << d("p(\"a|b\")") << int(Qt::Key_Right) << 0;
    QTest::newRow("alt enter") << d("p(\"a|b\")") << int(Qt::Key_Return) << int(Qt::AltModifier);
}

void TestEditorCommands::keysLeftToTheView()
{
    QFETCH(QString, before);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, before).isEmpty());
    // A false return must also leave the document and the selection untouched.
    QVERIFY(!editor.handleKey(key, Qt::KeyboardModifiers(modifiers)));
    QCOMPARE(printEditor(editor), canonical(before));
}

void TestEditorCommands::selectAllThenDeleteLeavesTitleAndParagraph()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    // The default note has content, so the undo at the end has something real to restore.
    editor.loadDocument(defaultNoteDocument());
    QVERIFY(editor.handleKey(Qt::Key_A, Qt::ControlModifier));
    QCOMPARE(editor.selection().kind, Selection::Kind::All);
    QVERIFY(editor.handleKey(Qt::Key_Delete, Qt::NoModifier));
    // Deleting everything leaves the empty editor document, titled kUntitled and with no counted
    // characters.
    QCOMPARE(editor.document(), emptyEditorDocument());
    QCOMPARE(editor.title(), kUntitled);
    QCOMPARE(editor.characterCount(), 0);
    // A single undo brings back the whole default document at once.
    QVERIFY(editor.handleKey(Qt::Key_Z, Qt::ControlModifier));
    QCOMPARE(editor.document(), defaultNoteDocument());
}

// The change callback runs once per change, with title and count already updated when it runs.
// Typing "abc" therefore reports three titles and three counts.
void TestEditorCommands::titleAndCountFollowEveryChange()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    editor.load(Json(""));
    QCOMPARE(editor.document(), emptyEditorDocument());
    QStringList titles;
    QList<qint64> counts;
    editor.setChangeCallback([&] {
        titles << editor.title();
        counts << editor.characterCount();
    });
    playKeys(editor, QStringLiteral("\"abc\""));
    QCOMPARE(titles, (QStringList { "a", "ab", "abc" }));
    QCOMPARE(counts, (QList<qint64> { 1, 2, 3 }));
    // Bold on the first part shortens the title to that part.
    editor.setSelection(Selection::text(1, 3));
    editor.handleKey(Qt::Key_B, Qt::ControlModifier);
    QCOMPARE(editor.title(), QStringLiteral("ab"));
    // A hard break and a rule count one each.
    editor.setSelection(Selection::cursor(4));
    // Enter opens a paragraph holding "12", a hard break and "3". A second Enter opens another
    // paragraph, where "---" becomes a rule that counts as one character, not three.
    playKeys(editor, QStringLiteral("Enter \"12\" Shift+Enter \"3\" Enter \"---\""));
    // "abc" 3 + "12" 2 + hard break 1 + "3" 1 + rule 1 = 8.
    QCOMPARE(editor.characterCount(), qint64(3 + 2 + 1 + 1 + 1));
    QCOMPARE(editor.characterCount(), characterCount(editor.document()));
}

// Level 9 survives typing and is written to the encoded attrs as 9. Only a heading key changes it.
void TestEditorCommands::levelOutsideRangeKeptUntilTheBlockChanges()
{
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, d("h(9, \"ab|\")")).isEmpty());
    playKeys(editor, QStringLiteral("\"c\""));
    // In this notated document the heading is at index 2 of the content.
    QCOMPARE(editor.document().content[2].level, qint64(9));
    QCOMPARE(encodeTree(editor.document()).at("content").at(2).at("attrs").at("level").get<int>(), 9);
    playKeys(editor, QStringLiteral("Ctrl+Alt+2"));
    QCOMPARE(editor.document().content[2].level, qint64(2));
}

void TestEditorCommands::selectedRule_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    // Each script is played with the rule selected as a node.
    QTest::newRow("backspace deletes it") << "Backspace" << d("p(\"a|\"), p(\"b\")");
    QTest::newRow("typing replaces it") << "\"z\"" << d("p(\"a\"), p(\"z|\"), p(\"b\")");
    QTest::newRow("enter adds a paragraph after it") << "Enter" << d("p(\"a\"), hr, p(\"|\"), p(\"b\")");
}

void TestEditorCommands::selectedRule()
{
    QFETCH(QString, keys);
    QFETCH(QString, after);
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, d("p(\"a\"), hr, p(\"b\")")).isEmpty());
    // The range 9 to 10 spans the rule, a leaf of size 1.
    editor.setSelection(Selection::node(9, 10));
    QCOMPARE(editor.selection().kind, Selection::Kind::Node);
    QVERIFY(playKeys(editor, keys).isEmpty());
    QCOMPARE(printEditor(editor), canonical(after));
    // A node selection of anything but a rule falls back to a text cursor.
    editor.setSelection(Selection::node(6, 9));
    QCOMPARE(editor.selection().kind, Selection::Kind::Text);
}

// Trees that break the content rules: a list item directly under doc, a paragraph directly in a
// list, an item beginning with a heading, and an empty item or quote. Every key is refused next to
// such a block, which an empty after column marks.
void TestEditorCommands::ruleBreakingTrees_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after"); // empty: refused, the tree stays as it was

    const QString item = d("li(p(\"a|b\"))");
    const QString itemStart = d("li(p(\"|ab\"))");
    // Each of the 11 keys is tried against each of the six broken trees, giving 66 rows.
    for (const char* key : { "Enter", "Backspace", "Delete", "Tab", "Shift+Tab", "Ctrl+Shift+8",
             "Ctrl+Shift+B", "Ctrl+Alt+2", "Shift+Enter", "\"z\"", "Ctrl+B" }) {
        QTest::newRow(qPrintable(QStringLiteral("item under doc, ") + QLatin1String(key)))
            << item << key << QString();
        QTest::newRow(qPrintable(QStringLiteral("item under doc at start, ") + QLatin1String(key)))
            << itemStart << key << QString();
        QTest::newRow(qPrintable(QStringLiteral("paragraph in a list, ") + QLatin1String(key)))
            << d("ul(p(\"|ab\"))") << key << QString();
        QTest::newRow(qPrintable(QStringLiteral("item beginning with a heading, ") + QLatin1String(key)))
            << d("ul(li(p(\"a\")), li(h2(\"|b\")))") << key << QString();
        QTest::newRow(qPrintable(QStringLiteral("empty item above, ") + QLatin1String(key)))
            << d("ul(li()), p(\"|b\")") << key << QString();
        QTest::newRow(qPrintable(QStringLiteral("empty quote below, ") + QLatin1String(key)))
            << d("p(\"b|\"), bq()") << key << QString();
    }
    // Away from the broken block the document is edited as usual.
    QTest::newRow("typing two blocks away") << d("li(p(\"a\")), p(\"b\"), p(\"c|\")") << "\"z\" Enter Tab"
                                            << d("li(p(\"a\")), p(\"b\"), p(\"cz\"), p(\"|\")");
    QTest::newRow("join two blocks away") << d("li(p(\"a\")), p(\"b\"), p(\"c\"), p(\"|d\")") << "Backspace"
                                          << d("li(p(\"a\")), p(\"b\"), p(\"c|d\")");
    // A code block holding bold text breaks the rules only through its marks. Three presses of
    // Enter still leave it, and typing goes on.
    QTest::newRow("bad marks do not stop editing")
        << d("p(\"a\"), code(b(\"x|\"))") << "Enter Enter Enter \"k\""
        << d("p(\"a\"), code(b(\"x\")), p(\"k|\")");
}

void TestEditorCommands::ruleBreakingTrees()
{
    QFETCH(QString, before);
    QFETCH(QString, keys);
    QFETCH(QString, after);
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, before).isEmpty());
    const Node loaded = editor.document();
    // Each loaded tree must actually break the rules; rows with a code block are allowed past this
    // check.
    QVERIFY(!support::followsContentRules(loaded, false) || before.contains(QStringLiteral("code(")));
    QVERIFY(playKeys(editor, keys).isEmpty());
    if (after.isEmpty()) {
        // Both trees are printed with the same Selection::cursor(-1), so only the trees are
        // compared and not where the cursor ended up.
        QCOMPARE(printNotation(editor.document(), Selection::cursor(-1)),
            printNotation(loaded, Selection::cursor(-1)));
        // A refused key must also leave nothing behind to undo.
        QVERIFY(!editor.canUndo());
    } else {
        QCOMPARE(printEditor(editor), canonical(after));
    }
    QCOMPARE(editor.characterCount(), characterCount(editor.document()));
}

// Roots that are not a doc node: a paragraph, a list item, a bullet list, a quote beginning with a
// heading, and a bare text node. Each is tried with each of the 14 scripts, giving 70 rows.
void TestEditorCommands::rootThatIsNotDoc_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("keys");
    const QStringList trees {
        R"({"type":"paragraph","content":[{"type":"text","text":"ab"}]})",
        R"({"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"ab"}]}]})",
        R"({"type":"bulletList","content":[{"type":"listItem","content":[{"type":"paragraph","content":[{"type":"text","text":"ab"}]}]}]})",
        R"({"type":"blockquote","content":[{"type":"heading","content":[{"type":"text","text":"T"}]},{"type":"paragraph"}]})",
        R"({"type":"text","text":"ab"})",
    };
    const QStringList scripts { "Enter", "Right Backspace", "Backspace", "Delete", "Tab", "Shift+Tab",
        "\"a\"", "Ctrl+A Backspace", "Ctrl+A \"z\"", "Ctrl+Shift+8", "Ctrl+Shift+B", "Ctrl+Alt+C",
        "Shift+Enter", "Ctrl+B" };
    for (int t = 0; t < trees.size(); ++t) {
        for (const QString& script : scripts) {
            QTest::newRow(qPrintable(QStringLiteral("tree %1, %2").arg(t).arg(script))) << trees[t] << script;
        }
    }
}

// For every script, played from every cursor position, the loaded root must stay exactly as it was
// loaded.
void TestEditorCommands::rootThatIsNotDoc()
{
    QFETCH(QString, json);
    QFETCH(QString, keys);
    VirtualClock clock;
    RichTextEditor editor(clock);
    const auto parsed = parseJson(json);
    QVERIFY(parsed.has_value());
    editor.load(*parsed);
    const Node loaded = editor.document();
    QVERIFY(loaded.type != NodeType::Doc);
    // Positions run from 0 to model().size() inclusive, covering both ends of the tree. Each pass
    // starts from the tree left by the one before, which the check below keeps equal to the loaded
    // tree.
    for (int pos = 0; pos <= editor.model().size(); ++pos) {
        editor.setSelection(Selection::cursor(pos));
        QVERIFY(playKeys(editor, keys).isEmpty());
        QVERIFY(editor.document() == loaded);
    }
    // With such a root the title rule does not apply, and no refused step enters the undo history.
    QVERIFY(!editor.titleRuleApplies());
    QVERIFY(!editor.canUndo());
    // The paste reaches the same refusal.
    editor.paste({ { QStringLiteral("text/html"), QByteArrayLiteral("<p>a</p><p>b</p>") } });
    QVERIFY(editor.document() == loaded);
}

// activeMarks() must agree with what the toggle does: a mark shows active exactly when its key
// would remove it. Code text counts only for the code mark, so in "bold text and code" bold is
// active because all the non-code text is bold.
void TestEditorCommands::activeMarksAgreeWithToggle_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("mark");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("after");
    QTest::newRow("bold text and code")
        << d("p(b(\"^a\"), c(\"x|\"))") << "Ctrl+B" << int(MarkBold) << true << d("p(\"^a\", c(\"x|\"))");
    QTest::newRow("plain text and code")
        << d("p(\"^a\", c(\"x|\"))") << "Ctrl+B" << int(MarkBold) << false << d("p(b(\"^a\"), c(\"x|\"))");
    // Nothing selected can take bold, so bold shows inactive and the key changes nothing.
    QTest::newRow("only code, bold") << d("p(c(\"^ab|\"))") << "Ctrl+B" << int(MarkBold) << false
                                     << d("p(c(\"^ab|\"))");
    QTest::newRow("only code, code") << d("p(c(\"^ab|\"))") << "Ctrl+E" << int(MarkCode) << true
                                     << d("p(\"^ab|\")");
    QTest::newRow("partly code, code")
        << d("p(\"^a\", c(\"b|\"))") << "Ctrl+E" << int(MarkCode) << false << d("p(c(\"^ab|\"))");
    QTest::newRow("italic around code") << d("p(i(\"^a\"), c(\"b\"), \"c|\")") << "Ctrl+I" << int(MarkItalic)
                                        << false << d("p(i(\"^a\"), c(\"b\"), i(\"c|\"))");
    // The code paragraph does not count for strike, so the strike on "a" alone makes it active.
    QTest::newRow("two blocks, code in one") << d("p(s(\"^a\")), p(c(\"b|\"))") << "Ctrl+Shift+X"
                                             << int(MarkStrike) << true << d("p(\"^a\"), p(c(\"b|\"))");
}

void TestEditorCommands::activeMarksAgreeWithToggle()
{
    QFETCH(QString, before);
    QFETCH(QString, key);
    QFETCH(int, mark);
    QFETCH(bool, active);
    QFETCH(QString, after);
    VirtualClock clock;
    RichTextEditor editor(clock);
    QVERIFY(loadNotation(editor, before).isEmpty());
    QCOMPARE(bool(editor.activeMarks() & mark), active);
    QVERIFY(playKeys(editor, key).isEmpty());
    QCOMPARE(printEditor(editor), canonical(after));
    // After the toggle the state shows the opposite, unless nothing selected can carry the mark.
    if (!(printEditor(editor) == canonical(before))) {
        QCOMPARE(bool(editor.activeMarks() & mark), !active);
    }
}

// resolve() skips runs of top-level blocks at once in long documents; every position of documents on
// both sides of a run's length must land exactly where summing the block sizes one by one puts it.
void TestEditorCommands::resolveAgreesWithTheBlockSizes_data()
{
    QTest::addColumn<int>("blocks");
    QTest::newRow("7 blocks (no whole run)") << 7;
    QTest::newRow("8 blocks (one run)") << 8;
    QTest::newRow("9 blocks") << 9;
    QTest::newRow("17 blocks") << 17;
    QTest::newRow("64 blocks") << 64;
}

void TestEditorCommands::resolveAgreesWithTheBlockSizes()
{
    QFETCH(int, blocks);
    std::vector<Node> content;
    // Blocks cycle through four kinds. The first seven have sizes 2, 1, 5, 6, 7, 1 and 5: an empty
    // paragraph, a rule, a quote, the heading "head", five x's, a rule and a quote. That puts the
    // starts at 0, 2, 3, 8, 14, 21 and 22, with the end at 27.
    for (int i = 0; i < blocks; ++i) {
        switch (i % 4) {
        case 0: // paragraphs of several lengths, the empty one included
            content.push_back(Node::make(NodeType::Paragraph,
                i % 8 == 0 ? std::vector<Node> {}
                           : std::vector<Node> { Node::makeText(QString(i % 13 + 1, QLatin1Char('x'))) }));
            break;
        case 1: // a leaf of size 1
            content.push_back(Node::make(NodeType::HorizontalRule));
            break;
        case 2:
            content.push_back(Node::make(NodeType::Blockquote,
                { Node::make(NodeType::Paragraph, { Node::makeText(QStringLiteral("q")) }) }));
            break;
        default:
            content.push_back(Node::heading(2, { Node::makeText(QStringLiteral("head")) }));
        }
    }
    const DocumentModel model(Node::make(NodeType::Doc, content));
    std::vector<int> starts; // position before each top-level block, then the end
    int offset = 0;
    for (const Node& block : content) {
        starts.push_back(offset);
        offset += nodeSize(block);
    }
    starts.push_back(offset);
    // The model's size must equal the sum of the block sizes.
    QCOMPARE(model.size(), offset);

    for (int pos = 0; pos <= offset; ++pos) {
        const ResolvedPos r = model.resolve(pos);
        // On a boundary between top-level blocks the resolved path is empty and index counts the
        // blocks before it. At the end of the document that index equals the number of blocks.
        const auto boundary = std::find(starts.begin(), starts.end(), pos);
        if (boundary != starts.end()) {
            QVERIFY2(r.path.empty(), qPrintable(QStringLiteral("pos %1").arg(pos)));
            QCOMPARE(r.index, int(boundary - starts.begin()));
            continue;
        }
        // upper_bound finds the first start after pos, and the containing block is the one before
        // it. With seven blocks, pos 4 lies after start 3 and before 8, so it is inside block 2,
        // the quote, and r.starts[1] must be 4.
        const int block = int(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
        QVERIFY2(!r.path.empty(), qPrintable(QStringLiteral("pos %1").arg(pos)));
        QCOMPARE(r.path.front(), block);
        QCOMPARE(r.starts.at(1), starts[std::size_t(block)] + 1);
    }
}

// The editor tests run without a GUI application object.
QTEST_GUILESS_MAIN(TestEditorCommands)
#include "TestEditorCommands.moc"
