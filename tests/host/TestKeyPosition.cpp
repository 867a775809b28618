// Native key codes to US key positions: the X11 (evdev) and Windows (set-1 scan code) tables. Both are
// portable data, so both are checked here whatever the platform.
#include "host/platform/KeyPosition.h"

#include <QtTest>

using namespace kavro;

// Registers `KeyPosition` with Qt's meta-type system so that it can be a `QTest` data column and a
// `QFETCH` type.
Q_DECLARE_METATYPE(kavro::KeyPosition)

class TestKeyPosition : public QObject {
    Q_OBJECT
private slots:
    void x11_data();
    void x11();
    void windows_data();
    void windows();
    void everyLetterOnce();
};

void TestKeyPosition::x11_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<KeyPosition>("position");
    // The rows pin the edges of each letter row: its first and last code, and the code just after
    // it, which must give None.
    QTest::newRow("q: first of the top row") << 24u << KeyPosition::Q;
    QTest::newRow("p: last of the top row") << 33u << KeyPosition::P;
    QTest::newRow("a") << 38u << KeyPosition::A;
    QTest::newRow("l") << 46u << KeyPosition::L;
    QTest::newRow("semicolon after l") << 47u << KeyPosition::None;
    QTest::newRow("z") << 52u << KeyPosition::Z;
    QTest::newRow("m") << 58u << KeyPosition::M;
    QTest::newRow("comma after m") << 59u << KeyPosition::None;
    QTest::newRow("r") << 27u << KeyPosition::R;
    QTest::newRow("space") << 65u << KeyPosition::Space;
    QTest::newRow("up") << 111u << KeyPosition::Up;
    QTest::newRow("down") << 116u << KeyPosition::Down;
    QTest::newRow("left") << 113u << KeyPosition::Left;
    QTest::newRow("right") << 114u << KeyPosition::Right;
    // Keypad keys give None even when they act as arrows without NumLock. Only the dedicated arrow
    // codes map to arrow positions.
    QTest::newRow("numpad 8 (up without NumLock)") << 80u << KeyPosition::None;
    QTest::newRow("numpad 2") << 88u << KeyPosition::None;
    QTest::newRow("digit 1") << 10u << KeyPosition::None;
    QTest::newRow("escape") << 9u << KeyPosition::None;
    QTest::newRow("tab") << 23u << KeyPosition::None;
    QTest::newRow("left control") << 37u << KeyPosition::None;
    // Code 0 falls outside every range and gives None.
    QTest::newRow("no code") << 0u << KeyPosition::None;
}

void TestKeyPosition::x11()
{
    QFETCH(quint32, code);
    QFETCH(KeyPosition, position);
    QCOMPARE(keyPositionOfX11Keycode(code), position);
}

void TestKeyPosition::windows_data()
{
    QTest::addColumn<quint32>("code");
    QTest::addColumn<KeyPosition>("position");
    QTest::newRow("q") << 0x10u << KeyPosition::Q;
    QTest::newRow("p") << 0x19u << KeyPosition::P;
    QTest::newRow("a") << 0x1Eu << KeyPosition::A;
    QTest::newRow("l") << 0x26u << KeyPosition::L;
    QTest::newRow("z") << 0x2Cu << KeyPosition::Z;
    QTest::newRow("m") << 0x32u << KeyPosition::M;
    QTest::newRow("space") << 0x39u << KeyPosition::Space;
    // An extended arrow is accepted in both forms: with the 0x100 flag, or with the E0 prefix in
    // the high byte.
    QTest::newRow("up, extended") << 0x148u << KeyPosition::Up;
    QTest::newRow("up, E0 prefix") << 0xE048u << KeyPosition::Up;
    QTest::newRow("down") << 0x150u << KeyPosition::Down;
    QTest::newRow("left") << 0x14Bu << KeyPosition::Left;
    QTest::newRow("right") << 0x14Du << KeyPosition::Right;
    // The same low byte without any extension is a keypad key and gives None.
    QTest::newRow("numpad 8 (no extension)") << 0x48u << KeyPosition::None;
    QTest::newRow("numpad 4") << 0x4Bu << KeyPosition::None;
    // With the extension flag on a letter's code the result is None, so the lookup does not just
    // strip the flag.
    QTest::newRow("extended q is not q") << 0x110u << KeyPosition::None;
    QTest::newRow("digit 1") << 0x02u << KeyPosition::None;
    QTest::newRow("escape") << 0x01u << KeyPosition::None;
    QTest::newRow("tab") << 0x0Fu << KeyPosition::None;
}

void TestKeyPosition::windows()
{
    QFETCH(quint32, code);
    QFETCH(KeyPosition, position);
    QCOMPARE(keyPositionOfWindowsScanCode(code), position);
}

void TestKeyPosition::everyLetterOnce()
{
    // Each table reaches each of the 26 letters through exactly one code.
    for (auto table : { &keyPositionOfX11Keycode, &keyPositionOfWindowsScanCode }) {
        // Counts how many codes reach each letter. Non-letter results are never inserted.
        QMap<KeyPosition, int> seen;
        for (quint32 code = 0; code < 0x200; ++code) {
            const KeyPosition p = table(code);
            if (p >= KeyPosition::A && p <= KeyPosition::Z) {
                ++seen[p];
            }
        }
        // All 26 letters appear, and the loop below checks that none is reached twice.
        QCOMPARE(seen.size(), 26);
        for (int count : seen) {
            QCOMPARE(count, 1);
        }
    }
}

QTEST_GUILESS_MAIN(TestKeyPosition)
#include "TestKeyPosition.moc"
