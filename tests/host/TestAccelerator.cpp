// The accelerator grammar: what parses, into which combination, and which virtual key each name binds.
#include "host/Accelerator.h"
#include "host/platform/KeySymTable.h"

#include <QtTest>
#include <set>

using namespace kavro;
using namespace kavro::HotKeyModifiers;

// Each _data slot fills a table whose rows QtTest feeds, one at a time, to the slot of the same
// name without the suffix, which reads the columns by name with QFETCH.
class TestAccelerator : public QObject {
    Q_OBJECT
private slots:
    void parsesCombination_data();
    void parsesCombination();
    void rejectsText_data();
    void rejectsText();
    void bindsKeys_data();
    void bindsKeys();
    void identifierFollowsCombination_data();
    void identifierFollowsCombination();
    void identifiersNeverShared();
    void everyRegistrableKeyHasAnX11KeySym();
};

// Rows give the text to parse, the expected modifier mask as an OR of HotKeyModifiers flags, and
// the key's canonical name as the parser reports it, which is upper case here even when the text
// was lower case.
void TestAccelerator::parsesCombination_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("modifiers");
    QTest::addColumn<QString>("key"); // canonical key name, empty for none

    QTest::newRow("default play") << "ctrl + space" << Control << "SPACE";
    QTest::newRow("default reset") << "ctrl + shift + r" << (Control | Shift) << "R";
    QTest::newRow("default forward") << "ctrl + alt + down" << (Control | Alt) << "DOWN";
    QTest::newRow("default backward") << "ctrl + alt + up" << (Control | Alt) << "UP";
    QTest::newRow("upper case, no spaces") << "CTRL+SPACE" << Control << "SPACE";
    QTest::newRow("mixed case, odd spacing") << "  Ctrl +Shift+   R " << (Control | Shift) << "R";
    QTest::newRow("tabs around pieces") << "ctrl\t+\tspace" << Control << "SPACE";
    QTest::newRow("modifier order free") << "shift + ctrl + r" << (Control | Shift) << "R";
    // Flags are OR'd together, so naming Control three times over gives the same mask as naming it
    // once.
    QTest::newRow("repeated modifier") << "ctrl + ctrl + control + r" << Control << "R";
    // Eleven modifier words, synonyms included, collapse into only four flags, so every word must
    // map onto one of Shift, Control, Alt or Super.
    QTest::newRow("every modifier word") << "shift+control+option+command+cmdorctrl+CmdOrControl+"
                                            "commandorctrl+COMMANDORCONTROL+cmd+super+alt+x"
                                         << (Shift | Control | Alt | Super) << "X";
    QTest::newRow("key alone") << "f5" << 0u << "F5";
    // A text of modifiers only is accepted and has no key; the test turns that null key into the
    // empty name.
    QTest::newRow("modifiers only") << "ctrl + shift" << (Control | Shift) << "";
    QTest::newRow("alias ARROWUP") << "alt + ArrowUp" << Alt << "UP";
    QTest::newRow("alias escape") << "escape" << 0u << "ESC";
    QTest::newRow("numpad key parses") << "ctrl + numpad5" << Control << "NUM5";
    QTest::newRow("num key parses") << "ctrl + num0" << Control << "NUM0";
    // The name is accepted and reported as spelled, with "substract", not corrected.
    QTest::newRow("numsubstract spelled so") << "numpadsubstract" << 0u << "NUMSUBSTRACT";
    QTest::newRow("F25 parses") << "ctrl + F25" << Control << "F25";
    QTest::newRow("F35 parses") << "F35" << 0u << "F35";
    // The backslash character and the word backslash parse to different canonical names, "\" and
    // "BACKSLASH".
    QTest::newRow("backslash character") << "ctrl + \\" << Control << "\\";
    QTest::newRow("BACKSLASH word") << "ctrl + backslash" << Control << "BACKSLASH";
    // The word is the only way to name this key, because a "+" character splits pieces (see the
    // "ctrl++" row below).
    QTest::newRow("PLUS word") << "ctrl + plus" << Control << "PLUS";
    QTest::newRow("punctuation key") << "ctrl + ," << Control << ",";
    QTest::newRow("minus key") << "ctrl + -" << Control << "-";
    QTest::newRow("fn") << "fn" << 0u << "FN";
}

void TestAccelerator::parsesCombination()
{
    QFETCH(QString, text);
    QFETCH(quint32, modifiers);
    QFETCH(QString, key);
    const auto parsed = Accelerator::parse(text);
    // The ternary reads error() only on failure, so a passing row never asks a successful result
    // for its error.
    QVERIFY2(parsed.ok(), qPrintable(parsed.ok() ? QString() : parsed.error()));
    QCOMPARE(parsed.value().modifiers, modifiers);
    // key is a pointer, null when the text named modifiers only; it maps to an empty QString to
    // match the empty column.
    QCOMPARE(parsed.value().key ? QString::fromLatin1(parsed.value().key->name) : QString(), key);
}

// errorMentions is matched as a substring: blank pieces give "empty piece", while order and count
// faults quote the whole text and an unknown word quotes that word alone.
void TestAccelerator::rejectsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("errorMentions"); // what the error must name

    QTest::newRow("empty text") << ""
                                << "empty piece";
    QTest::newRow("only spaces") << "   "
                                 << "empty piece";
    QTest::newRow("trailing plus") << "ctrl + "
                                   << "empty piece";
    QTest::newRow("trailing plus after key") << "ctrl + space +"
                                             << "empty piece";
    QTest::newRow("leading plus") << "+ space"
                                  << "empty piece";
    QTest::newRow("double plus") << "ctrl + + space"
                                 << "empty piece";
    QTest::newRow("double plus with spaces") << "ctrl +   + space"
                                             << "empty piece";
    // "ctrl++" splits into "ctrl" followed by two blank pieces, so a literal "+" can never be the
    // key.
    QTest::newRow("plus key as character") << "ctrl++"
                                           << "empty piece";
    // The key must be the last piece; a modifier after it, or a second key, is an error that
    // quotes the full text.
    QTest::newRow("modifier after key") << "space + ctrl"
                                        << "\"space + ctrl\"";
    QTest::newRow("two keys") << "ctrl + a + b"
                              << "\"ctrl + a + b\"";
    // "meta" is neither a modifier word nor a key name, whatever its position.
    QTest::newRow("meta as modifier") << "meta + space"
                                      << "\"meta\"";
    QTest::newRow("meta as key") << "ctrl + Meta"
                                 << "\"Meta\"";
    QTest::newRow("unknown word") << "ctrl + Insert"
                                  << "\"Insert\"";
    QTest::newRow("no multiply key") << "ctrl + multiply"
                                     << "\"multiply\"";
    // Function keys run from F1 to F35, so F36 and F0 fall outside the range and are rejected.
    QTest::newRow("F36 is no key") << "F36"
                                   << "\"F36\"";
    QTest::newRow("F0 is no key") << "F0"
                                  << "\"F0\"";
    // Spaces are trimmed only around pieces; inside a word they stay and make an unknown name.
    QTest::newRow("spaces inside a word") << "page up"
                                          << "\"page up\"";
}

void TestAccelerator::rejectsText()
{
    QFETCH(QString, text);
    QFETCH(QString, errorMentions);
    const auto parsed = Accelerator::parse(text);
    QVERIFY(!parsed.ok());
    QVERIFY2(parsed.error().contains(errorMentions), qPrintable(parsed.error()));
}

// Fixed keys carry a virtual key and character 0, Layout keys carry a character and virtual key 0,
// and NoVirtualKey keys carry neither.
void TestAccelerator::bindsKeys_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("binding");
    QTest::addColumn<int>("virtualKey");
    QTest::addColumn<int>("character");

    // The enum values become plain ints so that they fit QTest columns and can be written
    // compactly in the table.
    const int F = int(KeyBinding::Fixed), L = int(KeyBinding::Layout), N = int(KeyBinding::NoVirtualKey);
    struct Row {
        const char* name;
        int binding;
        int vk;
        int ch;
    };
    // Letters bind by layout to their lower-case character, so "Z" gives 'z'; punctuation is
    // split, with comma, minus, plus and period fixed to a virtual key and the rest bound by
    // layout.
    const Row rows[] = {
        { "a", L, 0, 'a' },
        { "Z", L, 0, 'z' },
        { "0", L, 0, '0' },
        { "9", L, 0, '9' },
        { "space", F, 0x20, 0 },
        { "up", F, 0x26, 0 },
        { "arrowdown", F, 0x28, 0 },
        { "left", F, 0x25, 0 },
        { "ARROWRIGHT", F, 0x27, 0 },
        { "enter", F, 0x0D, 0 },
        { "tab", F, 0x09, 0 },
        { "backspace", F, 0x08, 0 },
        { "esc", F, 0x1B, 0 },
        { "delete", F, 0x2E, 0 },
        { "home", F, 0x24, 0 },
        { "end", F, 0x23, 0 },
        { "pageup", F, 0x21, 0 },
        { "pagedown", F, 0x22, 0 },
        { "help", F, 0x2F, 0 },
        { "capslock", F, 0x14, 0 },
        { "numlock", F, 0x90, 0 },
        { "scrolllock", F, 0x91, 0 },
        { "printscreen", F, 0x2C, 0 },
        { "pause", F, 0x13, 0 },
        { "contextmenu", F, 0x5D, 0 },
        { "convert", F, 0x1C, 0 },
        { "f1", F, 0x70, 0 },
        { "F12", F, 0x7B, 0 },
        { "f24", F, 0x87, 0 },
        { "`", L, 0, '`' },
        { "backquote", L, 0, '`' },
        { "backslash", L, 0, '\\' },
        { "[", L, 0, '[' },
        { "bracketleft", L, 0, '[' },
        { "]", L, 0, ']' },
        { "BracketRight", L, 0, ']' },
        { "=", L, 0, '=' },
        { "'", L, 0, '\'' },
        { "quote", L, 0, '\'' },
        { ";", L, 0, ';' },
        { "semicolon", L, 0, ';' },
        { "/", L, 0, '/' },
        { "slash", L, 0, '/' },
        { ",", F, 0xBC, 0 },
        { "comma", F, 0xBC, 0 },
        { "-", F, 0xBD, 0 },
        { "plus", F, 0xBB, 0 },
        { ".", F, 0xBE, 0 },
        { "period", F, 0xBE, 0 },
        { "volumemute", F, 0xAD, 0 },
        { "volumedown", F, 0xAE, 0 },
        { "volumeup", F, 0xAF, 0 },
        { "medianexttrack", F, 0xB0, 0 },
        { "mediaprevioustrack", F, 0xB1, 0 },
        { "mediaplaypause", F, 0xB3, 0 },
        { "launchmail", F, 0xB4, 0 },
        { "\\", N, 0, 0 },
        { "f25", N, 0, 0 },
        { "F35", N, 0, 0 },
        { "num9", N, 0, 0 },
        { "numpad0", N, 0, 0 },
        { "numadd", N, 0, 0 },
        { "numpadadd", N, 0, 0 },
        { "numbackspace", N, 0, 0 },
        { "numpadclear", N, 0, 0 },
        { "numcomma", N, 0, 0 },
        { "numpaddivide", N, 0, 0 },
        { "numsubstract", N, 0, 0 },
        { "numpadenter", N, 0, 0 },
        { "fn", N, 0, 0 },
        { "fnlock", N, 0, 0 },
        { "suspend", N, 0, 0 },
    };
    // Each row name is its data tag and must be unique, which is why synonyms such as "comma" and
    // "," get rows of their own.
    for (const Row& row : rows)
        QTest::newRow(row.name) << QString::fromLatin1(row.name) << row.binding << row.vk << row.ch;
}

void TestAccelerator::bindsKeys()
{
    QFETCH(QString, name);
    QFETCH(int, binding);
    QFETCH(int, virtualKey);
    QFETCH(int, character);
    // findKey gives null for an unknown name; QVERIFY stops the row before the dereference below.
    const KeyInfo* key = Accelerator::findKey(name);
    QVERIFY(key);
    QCOMPARE(int(key->binding), binding);
    QCOMPARE(int(key->virtualKey), virtualKey);
    QCOMPARE(int(key->character), character);
}

// Rows pair two texts with whether both parses must share one identifier: texts that differ only
// in case, spacing, modifier order, synonyms or key aliases must share it.
void TestAccelerator::identifierFollowsCombination_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("same");

    QTest::newRow("same text") << "ctrl + space"
                               << "ctrl + space" << true;
    QTest::newRow("case and spacing") << "ctrl + space"
                                      << "CTRL+Space" << true;
    QTest::newRow("modifier order") << "ctrl + shift + r"
                                    << "shift+ctrl+r" << true;
    QTest::newRow("modifier synonyms") << "control + r"
                                       << "cmdorctrl + r" << true;
    QTest::newRow("key aliases") << "alt + up"
                                 << "alt + arrowup" << true;
    QTest::newRow("other key") << "ctrl + alt + up"
                               << "ctrl + alt + down" << false;
    QTest::newRow("other modifiers") << "ctrl + space"
                                     << "alt + space" << false;
    QTest::newRow("no modifier vs some") << "space"
                                         << "ctrl + space" << false;
    // Even though PLUS's virtual key maps to '=' (see the end of the file), the two names are
    // different keys, so their identifiers differ.
    QTest::newRow("= and PLUS are different names") << "ctrl + ="
                                                    << "ctrl + plus" << false;
}

void TestAccelerator::identifierFollowsCombination()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, same);
    const auto a = Accelerator::parse(first);
    const auto b = Accelerator::parse(second);
    QVERIFY(a.ok() && b.ok());
    // Comparing the equality to the expected bool checks both directions, sharing where required
    // and differing where not, with a single assertion.
    QCOMPARE(a.value().identifier == b.value().identifier, same);
    // The identifier is a function of the text: parsing again gives it again.
    QCOMPARE(Accelerator::parse(first).value().identifier, a.value().identifier);
}

// The modifier loop covers all 16 masks of the four flag bits, and the index loop takes in 0 as
// well as 1 to keyCount. With, say, 101 keys that is 102 × 16 = 1632 identifiers, each required to
// be below 0xC000 and distinct from all before it.
void TestAccelerator::identifiersNeverShared()
{
    // Every combination the grammar can name gets its own identifier, inside the range Windows gives
    // applications, so two registrations in force (always two different combinations) never share one.
    std::set<quint16> seen;
    int combinations = 0;
    for (int index = 0; index <= Accelerator::keyCount(); ++index) {
        for (quint32 modifiers = 0; modifiers < 16; ++modifiers) {
            const quint16 id = Accelerator::identifierFor(modifiers, Accelerator::keyAt(index));
            QVERIFY(id < 0xC000);
            // insert's second is false for an id already in the set, and the message names the id
            // that was shared.
            QVERIFY2(seen.insert(id).second, qPrintable(QStringLiteral("identifier %1 shared").arg(id)));
            ++combinations;
        }
    }
    QCOMPARE(int(seen.size()), combinations);
    // Without this lower bound, an empty key table would let the uniqueness checks above pass
    // without testing anything.
    QVERIFY(Accelerator::keyCount() > 100);
}

void TestAccelerator::everyRegistrableKeyHasAnX11KeySym()
{
    // This loop starts at 1 because it reads fields of the key, and each key must report its own
    // index back.
    for (int index = 1; index <= Accelerator::keyCount(); ++index) {
        const KeyInfo* key = Accelerator::keyAt(index);
        QCOMPARE(key->index, index);
        // Where a key's keysym comes from depends on its binding: Fixed keys go through their
        // virtual key, Layout keys through their character, and NoVirtualKey keys have none and
        // must give 0.
        const quint32 keySym = key->binding == KeyBinding::Fixed ? keySymForVirtualKey(key->virtualKey)
            : key->binding == KeyBinding::Layout                 ? keySymForCharacter(key->character)
                                                                 : 0;
        if (key->binding == KeyBinding::NoVirtualKey)
            QCOMPARE(keySym, 0u);
        else
            QVERIFY2(keySym != 0, key->name);
    }
    // A few that matter: the defaults' keys, and PLUS as the key that carries "=".
    QCOMPARE(keySymForVirtualKey(0x20), 0x20u);
    QCOMPARE(keySymForVirtualKey(0x28), 0xff54u);
    QCOMPARE(keySymForVirtualKey(0x26), 0xff52u);
    // Virtual key 0xBB, the PLUS key, yields the '=' keysym, the unshifted character on that key.
    QCOMPARE(keySymForVirtualKey(0xBB), quint32('='));
    QCOMPARE(keySymForVirtualKey(0x87), 0xffd5u); // F24
    QCOMPARE(keySymForCharacter(u'r'), quint32('r'));
}

// QTEST_GUILESS_MAIN builds a QCoreApplication-based main, so the test runs without a display.
QTEST_GUILESS_MAIN(TestAccelerator)
#include "TestAccelerator.moc"
