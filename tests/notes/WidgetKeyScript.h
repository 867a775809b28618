#pragma once
// Plays a key script into a widget through real key events, as a keyboard on a US layout delivers
// them: tokens separated by blanks; "text" types each character (capitals and shifted symbols come
// with the Shift modifier, as X sends them), anything else is a key sequence such as Enter, Ctrl+B or
// Shift+Tab. `after` runs after every key with a short name of it; returning false stops the script.
#include <QKeySequence>
#include <QRegularExpression>
#include <QTest>
#include <functional>

namespace kavro::test {

inline void typeCharacter(QWidget* target, QChar c)
{
    static const QString shifted = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
    const bool shift = c.isUpper() || shifted.contains(c);
    const int key = c.isLetter() && c.unicode() < 128 ? Qt::Key_A + (c.toUpper().unicode() - 'A')
        : c.unicode() < 128                           ? c.unicode()
                                                      : Qt::Key_unknown;
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    QTest::sendKeyEvent(QTest::Press, target, static_cast<Qt::Key>(key), QString(c), modifiers);
    QTest::sendKeyEvent(QTest::Release, target, static_cast<Qt::Key>(key), QString(c), modifiers);
}

inline bool playWidgetKeys(
    QWidget* target, const QString& script, const std::function<bool(const QString&)>& after)
{
    static const QRegularExpression token(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    for (auto it = token.globalMatch(script); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (match.captured(0).startsWith(QLatin1Char('"'))) {
            for (const QChar c : match.captured(1)) {
                typeCharacter(target, c);
                if (!after(QStringLiteral("\"%1\"").arg(c))) {
                    return false;
                }
            }
            continue;
        }
        const QKeySequence sequence = QKeySequence::fromString(match.captured(2));
        if (sequence.isEmpty()) {
            qWarning("unknown key %s", qPrintable(match.captured(2)));
            return false;
        }
        QTest::keySequence(target, sequence);
        if (!after(match.captured(2))) {
            return false;
        }
    }
    return true;
}

} // namespace kavro::test
