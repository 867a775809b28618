// The shortcut settings page and its recorder: the key table of the recorder (physical positions,
// modifier order, keys that add nothing, Escape/Tab/Enter), the chips, clearing, recording, cancelling
// and restoring the defaults, all through the settings entry "hotkeys".
#include "host/SettingsStore.h"
#include "host/widgets/ModalOverlay.h"
#include "prompter/PrompterSettings.h"
#include "prompter/widgets/ShortcutRecorder.h"
#include "prompter/widgets/ShortcutSettingsPage.h"
#include "support/TempSettings.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace kavro;

namespace {

// One key event as the X server reports it (key codes of the evdev model).
struct KeyStep {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    // The native scan code that the recorder names keys by. 0 plays a synthesised event with no
    // code, and 255 a key that is identified by nothing.
    quint32 keycode;
    QString shown; // the field's text after the event
};

namespace x11 {
// PositionOfA and PositionOfQ are the codes of the keys at a and q on a US keyboard. The AZERTY
// row sends Qt's A with PositionOfQ and expects "q".
constexpr quint32 Control = 37, Alt = 64, Shift = 50, Super = 133, Down = 116, R = 27, One = 10, Escape = 9,
                  Return = 36, Tab = 23, Kp8 = 80, CapsLock = 66, PositionOfA = 38, PositionOfQ = 24,
                  Space = 65;
}

// Builds a KeyPress step. The expected text is taken as UTF-8, so it can be written as a plain
// literal.
KeyStep press(int key, Qt::KeyboardModifiers mods, quint32 code, const char* shown)
{
    return { QEvent::KeyPress, key, mods, code, QString::fromUtf8(shown) };
}
KeyStep release(int key, Qt::KeyboardModifiers mods, quint32 code, const char* shown)
{
    return { QEvent::KeyRelease, key, mods, code, QString::fromUtf8(shown) };
}

// Delivers the event straight to the field with sendEvent, so no shortcut override runs first and
// the field's text can be compared right after. The native virtual key and native modifiers are
// zero, and the text is empty; autoRepeat plays a held key's repeats.
void send(QWidget* target, const KeyStep& step, bool autoRepeat = false)
{
    QKeyEvent event(step.type, step.key, step.modifiers, step.keycode, 0, 0, QString(), autoRepeat);
    QApplication::sendEvent(target, &event);
}

} // namespace

// Needed for QList<KeyStep> to serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(QList<KeyStep>)

class TestShortcutSettingsPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void recorderKeys_data();
    void recorderKeys();
    void autoRepeatAndTabStayInTheField();
    void enterConfirms();
    void chips();
    void clearAndRecord_data();
    void clearAndRecord();
    void cancelAndBackdropStoreNothing();
    void reopeningStartsEmpty();
    void restoreDefaults();
    void takenRowsAreMarked();
    void speedKeyRows();

private:
    std::unique_ptr<test::TempSettings> m_temp;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<QWidget> m_window;
    ShortcutSettingsPage* m_page = nullptr;
};

// Test mode moves the standard locations into test folders, so no settings outside the test are
// read or written.
void TestShortcutSettingsPage::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

// Runs before every test function and data row, so each test starts from a fresh store with
// nothing stored and a new page. The page is a child of m_window and is deleted with it.
void TestShortcutSettingsPage::init()
{
    m_temp = std::make_unique<test::TempSettings>();
    m_store = m_temp->makeStore();
    m_window = std::make_unique<QWidget>();
    m_window->resize(700, 500);
    m_page = new ShortcutSettingsPage(*m_store, m_window.get());
    m_page->resize(700, 500);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Torn down in reverse order. The window, and the page it owns, go before the store the page was
// given by reference, and the store goes before the settings it was made from.
void TestShortcutSettingsPage::cleanup()
{
    m_window.reset();
    m_store.reset();
    m_temp.reset();
}

void TestShortcutSettingsPage::recorderKeys_data()
{
    using Qt::AltModifier, Qt::ControlModifier, Qt::ShiftModifier, Qt::NoModifier, Qt::MetaModifier,
        Qt::KeypadModifier;
    // Each row is a sequence of key events, with the field's expected text after each one.
    QTest::addColumn<QList<KeyStep>>("steps");
    // Releases never take keys out: once every key is up, the last combination stays shown.
    QTest::newRow("control, then alt, then down; releases change nothing")
        << QList<KeyStep> { press(Qt::Key_Control, NoModifier, x11::Control, "ctrl"),
               press(Qt::Key_Alt, ControlModifier, x11::Alt, "ctrl + alt"),
               press(Qt::Key_Down, ControlModifier | AltModifier, x11::Down, "ctrl + alt + down"),
               release(Qt::Key_Down, ControlModifier | AltModifier, x11::Down, "ctrl + alt + down"),
               release(Qt::Key_Alt, ControlModifier | AltModifier, x11::Alt, "ctrl + alt + down"),
               release(Qt::Key_Control, ControlModifier, x11::Control, "ctrl + alt + down") };
    // Shift is pressed first, yet the field shows "ctrl + shift". The next row presses the keys
    // the other way round and gets the same text, so modifiers are named in a fixed order.
    QTest::newRow("shift before control, then r")
        << QList<KeyStep> { press(Qt::Key_Shift, NoModifier, x11::Shift, "shift"),
               press(Qt::Key_Control, ShiftModifier, x11::Control, "ctrl + shift"),
               press(Qt::Key_R, ControlModifier | ShiftModifier, x11::R, "ctrl + shift + r") };
    QTest::newRow("control before shift, then r")
        << QList<KeyStep> { press(Qt::Key_Control, NoModifier, x11::Control, "ctrl"),
               press(Qt::Key_Shift, ControlModifier, x11::Shift, "ctrl + shift"),
               press(Qt::Key_R, ControlModifier | ShiftModifier, x11::R, "ctrl + shift + r") };
    // A digit adds nothing to the combination; only the held modifier stays.
    QTest::newRow("control + 1 leaves the modifier")
        << QList<KeyStep> { press(Qt::Key_Control, NoModifier, x11::Control, "ctrl"),
               press(Qt::Key_1, ControlModifier, x11::One, "ctrl") };
    // Escape empties the list without closing the dialog, as the checks at the end of recorderKeys
    // confirm.
    QTest::newRow("escape empties the list") << QList<KeyStep> { press(Qt::Key_R, NoModifier, x11::R, "r"),
        press(Qt::Key_Escape, NoModifier, x11::Escape, "") };
    // The left Super key is named "meta" and placed before ctrl.
    QTest::newRow("the windows key is meta, first")
        << QList<KeyStep> { press(Qt::Key_Control, NoModifier, x11::Control, "ctrl"),
               press(Qt::Key_Super_L, ControlModifier, x11::Super, "meta + ctrl"),
               press(Qt::Key_Space, ControlModifier | MetaModifier, x11::Space, "meta + ctrl + space") };
    // Up arrives with the keypad modifier and the numpad 8 code, and it is not recorded as "up".
    QTest::newRow("numpad arrow is no arrow")
        << QList<KeyStep> { press(Qt::Key_Up, ControlModifier | KeypadModifier, x11::Kp8, "ctrl") };
    QTest::newRow("caps lock changes nothing")
        << QList<KeyStep> { press(Qt::Key_R, ShiftModifier, x11::R, "shift + r"),
               press(Qt::Key_CapsLock, NoModifier, x11::CapsLock, "shift + r") };
    QTest::newRow("an unidentified key changes nothing")
        << QList<KeyStep> { press(Qt::Key_R, NoModifier, x11::R, "r"),
               press(Qt::Key_unknown, NoModifier, 255, "r") };
    // The Qt key says A but the code is the US q position, so the text is "ctrl + q": the code
    // decides, not the character.
    QTest::newRow("position, not character: the key typing a on AZERTY")
        << QList<KeyStep> { press(Qt::Key_A, ControlModifier, x11::PositionOfQ, "ctrl + q"),
               press(Qt::Key_Q, ControlModifier, x11::PositionOfA, "ctrl + a") };
    QTest::newRow("enter with an empty list records nothing")
        << QList<KeyStep> { press(Qt::Key_Return, NoModifier, x11::Return, "") };
    // With an empty list, Enter does not confirm; the held ctrl is recorded instead. In
    // enterConfirms, ctrl is already in the list and Enter confirms.
    QTest::newRow("enter with control held and an empty list records ctrl")
        << QList<KeyStep> { press(Qt::Key_Return, ControlModifier, x11::Return, "ctrl") };
    // With no scan code, the recorder falls back to the Qt key.
    QTest::newRow("a synthesised event without a key code is placed by its key")
        << QList<KeyStep> { press(Qt::Key_R, ControlModifier, 0, "ctrl + r") };
}

void TestShortcutSettingsPage::recorderKeys()
{
    QFETCH(QList<KeyStep>, steps);
    // Row 0 is "play", as the last check shows.
    m_page->edit(0);
    ShortcutRecorder* recorder = m_page->recorder();
    QVERIFY(recorder);
    QTRY_VERIFY(recorder->field()->hasFocus());
    for (const KeyStep& step : steps) {
        send(recorder->field(), step);
        QCOMPARE(recorder->field()->text(), step.shown);
    }
    // None of these closes the dialog or stores anything.
    QVERIFY(m_page->recorder());
    // Every row must leave the dialog open, the hotkeys key unstored and the row still being
    // edited.
    QVERIFY(recorder->overlay()->isVisible());
    QVERIFY(!m_store->has(settings::hotkeys));
    QCOMPARE(m_page->editing(), QStringLiteral("play"));
}

void TestShortcutSettingsPage::autoRepeatAndTabStayInTheField()
{
    m_page->edit(1);
    ShortcutRecorder* recorder = m_page->recorder();
    QTRY_VERIFY(recorder->field()->hasFocus());
    // Through the window, as real key presses travel (shortcut override first, then the key).
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Tab);
    QVERIFY(recorder->field()->hasFocus());
    QCOMPARE(recorder->field()->text(), QString());
    QTest::keyClick(m_window->windowHandle(), Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(recorder->field()->text(), QStringLiteral("ctrl + r"));
    // send does not check the step's text. The repeated press must leave the earlier combination
    // unchanged.
    send(recorder->field(), press(Qt::Key_R, Qt::ControlModifier, x11::R, ""), true);
    QCOMPARE(recorder->field()->text(), QStringLiteral("ctrl + r"));
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    // Escape empties the list, but the recorder stays open.
    QCOMPARE(recorder->field()->text(), QString());
    QVERIFY(m_page->recorder());
    // Typing and pasting never edit the field.
    QTest::keyClicks(recorder->field(), QStringLiteral("abc"));
    // Each letter is a whole combination and replaces the one before it, so only "c" remains.
    QCOMPARE(recorder->field()->text(), QStringLiteral("c"));
    recorder->field()->paste();
    QCOMPARE(recorder->field()->text(), QStringLiteral("c"));
}

void TestShortcutSettingsPage::enterConfirms()
{
    // Made before any write, so it shows whether another store learns of the page's write.
    auto other = m_temp->makeStore(); // stands for the prompter window
    m_page->edit(2);
    ShortcutRecorder* recorder = m_page->recorder();
    QTRY_VERIFY(recorder->field()->hasFocus());
    send(recorder->field(), press(Qt::Key_Control, Qt::NoModifier, x11::Control, "ctrl"));
    // ctrl is already in the list, so Enter confirms instead of recording.
    send(recorder->field(), press(Qt::Key_Return, Qt::ControlModifier, x11::Return, "ctrl"));
    // After confirming, the recorder may already be gone or only hidden; both are accepted.
    QVERIFY(!m_page->recorder() || !m_page->recorder()->overlay()->isVisible());
    QCOMPARE(m_page->editing(), QString());
    // Row 2 is "forward".
    QCOMPARE(m_store->get(settings::hotkeys).at("forward"), Json("ctrl"));
    QCOMPARE(m_page->chipText(2), QStringLiteral("ctrl"));
    // The other members are copied unchanged, and the other window hears of the write.
    QCOMPARE(m_store->get(settings::hotkeys).at("play"), Json("ctrl + space"));
    // QTRY because the other store hears of the write later, not during the set.
    QTRY_COMPARE(other->get(settings::hotkeys).at("forward"), Json("ctrl"));
}

void TestShortcutSettingsPage::chips()
{
    // With nothing stored, every chip shows the default of its row.
    const QStringList defaults { "ctrl + space", "ctrl + shift + r", "ctrl + alt + down", "ctrl + alt + up" };
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(m_page->chipText(i), defaults[i]);
        QVERIFY(m_page->deleteButton(i)->isVisible());
        QVERIFY(m_page->editButton(i)->isVisible());
    }
    // A member that is missing or no text has no shortcut.
    m_store->set(settings::hotkeys, Json { { "play", "" }, { "reset", 5 }, { "forward", "f1" } });
    const QStringList shown { "未设置", "未设置", "f1", "未设置" };
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(m_page->chipText(i), shown[i]);
        QCOMPARE(m_page->deleteButton(i)->isVisible(), shown[i] != QStringLiteral("未设置"));
    }
}

void TestShortcutSettingsPage::clearAndRecord_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("member");
    QTest::newRow("play") << 0 << "play";
    QTest::newRow("reset") << 1 << "reset";
    QTest::newRow("forward") << 2 << "forward";
    QTest::newRow("backward") << 3 << "backward";
}

// Runs once per row: clearing it, then recording for it, then confirming an empty list for it.
void TestShortcutSettingsPage::clearAndRecord()
{
    QFETCH(int, row);
    QFETCH(QString, member);
    const Json before = m_store->get(settings::hotkeys);
    // The delete button stores the empty text for this member only. The loop below checks that
    // every other member keeps the value it had before.
    QTest::mouseClick(m_page->deleteButton(row), Qt::LeftButton);
    Json stored = m_store->get(settings::hotkeys);
    QCOMPARE(stored.at(member.toStdString()), Json(""));
    QCOMPARE(m_page->chipText(row), QStringLiteral("未设置"));
    QVERIFY(!m_page->deleteButton(row)->isVisible());
    for (const char* other : ShortcutSettingsPage::kMembers) {
        if (member != QLatin1String(other)) {
            QCOMPARE(stored.at(other), before.at(other));
        }
    }

    // Record "shift + up"... then confirm with the button.
    QTest::mouseClick(m_page->editButton(row), Qt::LeftButton);
    ShortcutRecorder* recorder = m_page->recorder();
    QVERIFY(recorder);
    QCOMPARE(m_page->editing(), member);
    send(recorder->field(), press(Qt::Key_Up, Qt::ShiftModifier, 111, "shift + up"));
    // Confirming stores the recorded text and shows it in the chip, with the delete button back.
    QTest::mouseClick(recorder->confirmButton(), Qt::LeftButton);
    QCOMPARE(m_store->get(settings::hotkeys).at(member.toStdString()), Json("shift + up"));
    QCOMPARE(m_page->chipText(row), QStringLiteral("shift + up"));
    QVERIFY(m_page->deleteButton(row)->isVisible());

    // "确定" with an empty list stores the empty text.
    QTest::mouseClick(m_page->editButton(row), Qt::LeftButton);
    // A new edit creates a new recorder. The wait lasts until the page reports one other than the
    // first.
    QTRY_VERIFY(m_page->recorder() && m_page->recorder() != recorder);
    QTest::mouseClick(m_page->recorder()->confirmButton(), Qt::LeftButton);
    QCOMPARE(m_store->get(settings::hotkeys).at(member.toStdString()), Json(""));
    QCOMPARE(m_page->chipText(row), QStringLiteral("未设置"));
    QVERIFY(!m_page->deleteButton(row)->isVisible());
}

void TestShortcutSettingsPage::cancelAndBackdropStoreNothing()
{
    // The same flow runs twice, closing once with the cancel button and once with a click at the
    // overlay's corner. Neither may store the "alt + r" typed before it.
    for (bool backdrop : { false, true }) {
        m_page->edit(0);
        ShortcutRecorder* recorder = m_page->recorder();
        QVERIFY(recorder);
        send(recorder->field(), press(Qt::Key_R, Qt::AltModifier, x11::R, "alt + r"));
        if (backdrop) {
            QTest::mouseClick(recorder->overlay(), Qt::LeftButton, {}, QPoint(3, 3));
        } else {
            QTest::mouseClick(recorder->cancelButton(), Qt::LeftButton);
        }
        QVERIFY(!recorder->overlay()->isVisible());
        QCOMPARE(m_page->editing(), QString());
        QVERIFY(!m_store->has(settings::hotkeys));
        QCOMPARE(m_page->chipText(0), QStringLiteral("ctrl + space"));
        // The recorder is removed only after control returns to the event loop, hence QTRY. The
        // next round's edit(0) then gets a new one.
        QTRY_VERIFY(!m_page->recorder());
    }
}

void TestShortcutSettingsPage::reopeningStartsEmpty()
{
    m_page->edit(0);
    // Leaves a combination in the recorder, to show that cancelling does not carry it over to the
    // next one opened.
    send(m_page->recorder()->field(), press(Qt::Key_R, Qt::AltModifier, x11::R, "alt + r"));
    QTest::mouseClick(m_page->recorder()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_page->recorder());
    m_page->edit(3);
    // Both the field and the recorder's own text start empty, and the page edits row 3's member.
    QCOMPARE(m_page->recorder()->field()->text(), QString());
    QCOMPARE(m_page->recorder()->text(), QString());
    QCOMPARE(m_page->editing(), QStringLiteral("backward"));
}

void TestShortcutSettingsPage::restoreDefaults()
{
    m_store->set(settings::hotkeys,
        Json { { "play", "" }, { "reset", "meta + r" }, { "forward", "x" }, { "backward", "ctrl" } });
    QVERIFY(m_store->has(settings::hotkeys));
    // Restoring removes the stored key instead of writing the defaults. The chips show the
    // defaults because nothing is stored, and a store made afterwards finds nothing either.
    QTest::mouseClick(m_page->restoreButton(), Qt::LeftButton);
    const QStringList defaults { "ctrl + space", "ctrl + shift + r", "ctrl + alt + down", "ctrl + alt + up" };
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(m_page->chipText(i), defaults[i]);
        QVERIFY(m_page->deleteButton(i)->isVisible());
    }
    // The key is gone from the store: a fresh reader (the next start) finds nothing stored.
    QVERIFY(!m_store->has(settings::hotkeys));
    auto fresh = m_temp->makeStore();
    QVERIFY(!fresh->has(settings::hotkeys));
}

void TestShortcutSettingsPage::takenRowsAreMarked()
{
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!m_page->takenMark(i)->isVisible());
    }
    // What the prompter window wrote after the system refused forward's text.
    m_store->set(settings::hotkeysTaken, Json::array({ "ctrl + alt + down" }));
    QVERIFY(!m_page->takenMark(0)->isVisible());
    QVERIFY(m_page->takenMark(2)->isVisible());
    QCOMPARE(m_page->takenMark(2)->text(), QStringLiteral("已被占用"));
    // Another text recorded for the row: the mark no longer applies to it.
    m_store->set(settings::hotkeys,
        Json { { "play", "ctrl + space" }, { "reset", "ctrl + shift + r" }, { "forward", "ctrl + alt + j" },
            { "backward", "ctrl + alt + up" } });
    QVERIFY(!m_page->takenMark(2)->isVisible());
    // An empty list hides every mark.
    m_store->set(settings::hotkeysTaken, Json::array());
    for (int i = 0; i < 4; ++i) {
        QVERIFY(!m_page->takenMark(i)->isVisible());
    }
}

void TestShortcutSettingsPage::speedKeyRows()
{
    // Under the four: "加速" and "减速", with their defaults.
    QCOMPARE(QString::fromLatin1(ShortcutSettingsPage::kMembers[4]), QStringLiteral("faster"));
    QCOMPARE(QString::fromLatin1(ShortcutSettingsPage::kMembers[5]), QStringLiteral("slower"));
    QCOMPARE(m_page->chipText(4), QStringLiteral("ctrl + alt + plus"));
    QCOMPARE(m_page->chipText(5), QStringLiteral("ctrl + alt + -"));
    QCOMPARE(m_page->editButton(4)->toolTip(), QStringLiteral("加速"));
    QCOMPARE(m_page->editButton(5)->toolTip(), QStringLiteral("减速"));
    // An object stored before the speed keys existed keeps them at their defaults.
    m_store->set(settings::hotkeys,
        Json { { "play", "f8" }, { "reset", "" }, { "forward", "f9" }, { "backward", "" } });
    QCOMPARE(m_page->chipText(0), QStringLiteral("f8"));
    QCOMPARE(m_page->chipText(4), QStringLiteral("ctrl + alt + plus"));
    // Cleared like the others: stored as an empty text, the other members kept as they were.
    QTest::mouseClick(m_page->deleteButton(5), Qt::LeftButton);
    QCOMPARE(m_page->chipText(5), QStringLiteral("未设置"));
    const Json stored = m_store->get(settings::hotkeys);
    QCOMPARE(stored.at("slower"), Json(""));
    QCOMPARE(stored.at("play"), Json("f8"));
    QVERIFY(!stored.contains("faster"));
    QCOMPARE(m_page->chipText(4), QStringLiteral("ctrl + alt + plus"));
}

QTEST_MAIN(TestShortcutSettingsPage)
#include "TestShortcutSettingsPage.moc"
