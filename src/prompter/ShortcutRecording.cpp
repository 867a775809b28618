/*
 * Turns Qt key events into recorder presses, and presses into the recorder's word list.
 * fromEvent() folds the event's modifier flags and the pressed key into booleans and a physical
 * key position. press() then rebuilds the whole combination from that one press, so no earlier
 * press carries over unless the press confirms or is ignored. keyWord() gives each key position
 * its word, and positionOfQtKey() places events that have no native code.
 */
#include "prompter/ShortcutRecording.h"

#include <QKeyEvent>

namespace kavro {

namespace {

KeyPosition positionOfQtKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag marks numpad keys, whose Qt arrow codes are the same as the arrow block's,
    // so they are placed nowhere.
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        return KeyPosition::None; // numpad arrows are not the arrow block
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        // The arithmetic needs A..Z to be consecutive in both enumerations: Qt::Key_C is Key_A +
        // 2, which gives KeyPosition::A + 2.
        return KeyPosition(quint8(KeyPosition::A) + quint8(key - Qt::Key_A));
    }
    switch (key) {
    case Qt::Key_Space:
        return KeyPosition::Space;
    case Qt::Key_Up:
        return KeyPosition::Up;
    case Qt::Key_Down:
        return KeyPosition::Down;
    case Qt::Key_Left:
        return KeyPosition::Left;
    case Qt::Key_Right:
        return KeyPosition::Right;
    default:
        return KeyPosition::None;
    }
}

} // namespace

RecorderKeyPress RecorderKeyPress::fromEvent(const QKeyEvent& event)
{
    RecorderKeyPress press;
    const int key = event.key();
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    press.meta = modifiers.testFlag(Qt::MetaModifier) || key == Qt::Key_Meta || key == Qt::Key_Super_L
        || key == Qt::Key_Super_R;
    press.ctrl = modifiers.testFlag(Qt::ControlModifier) || key == Qt::Key_Control;
    press.alt = modifiers.testFlag(Qt::AltModifier) || key == Qt::Key_Alt;
    press.shift = modifiers.testFlag(Qt::ShiftModifier) || key == Qt::Key_Shift;
    press.enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    press.capsLock = key == Qt::Key_CapsLock;
    press.unidentified = key == 0 || key == Qt::Key_unknown;
    // A native scan code of zero means there is none; only then is the Qt key used, together with
    // its modifiers so that keypad keys can be excluded.
    press.key = event.nativeScanCode() != 0 ? keyPositionOfNativeScanCode(event.nativeScanCode())
                                            : positionOfQtKey(key, modifiers);
    return press;
}

ShortcutRecording::Outcome ShortcutRecording::press(const RecorderKeyPress& press)
{
    // Enter with nothing recorded yet is not a confirm; it goes on as an ordinary press.
    if (press.enter && !m_words.isEmpty()) {
        return Outcome::Confirm;
    }
    // Returning before m_words is touched keeps the previous combination.
    if (press.unidentified || press.capsLock) {
        return Outcome::Unchanged;
    }
    QStringList words;
    if (press.meta) {
        words << QStringLiteral("meta");
    }
    if (press.ctrl) {
        words << QStringLiteral("ctrl");
    }
    if (press.alt) {
        words << QStringLiteral("alt");
    }
    if (press.shift) {
        words << QStringLiteral("shift");
    }
    const QString key = keyWord(press.key);
    if (!key.isEmpty()) {
        words << key;
    }
    // The list is replaced, not appended to: ctrl held with A gives ["ctrl", "a"], and a following
    // Tab press with ctrl still held gives just ["ctrl"].
    m_words = words;
    return Outcome::Recorded;
}

QString ShortcutRecording::keyWord(KeyPosition key)
{
    if (key >= KeyPosition::A && key <= KeyPosition::Z) {
        // The same consecutive-range arithmetic: KeyPosition::A + 2 gives 'a' + 2, which is "c".
        return QString(QChar(u'a' + (quint8(key) - quint8(KeyPosition::A))));
    }
    switch (key) {
    case KeyPosition::Space:
        return QStringLiteral("space");
    case KeyPosition::Up:
        return QStringLiteral("up");
    case KeyPosition::Down:
        return QStringLiteral("down");
    case KeyPosition::Left:
        return QStringLiteral("left");
    case KeyPosition::Right:
        return QStringLiteral("right");
    default:
        return {};
    }
}

} // namespace kavro
