/*
 * Field rules of the SMS login form, counted in ASCII digits only: input is filtered down to
 * digits, and the button checks depend on length and the mobile pattern.
 */
#include "account/PhoneValidation.h"

#include <QRegularExpression>

namespace kavro {

namespace {
bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool allDigits(const QString& text)
{
    for (QChar c : text) {
        if (!isAsciiDigit(c)) {
            return false;
        }
    }
    return true;
}
} // namespace

QString PhoneValidation::digitsOnly(const QString& text, int maxDigits)
{
    QString digits;
    // The loop stops once maxDigits digits are kept, so pasting "138-0013-8000 ext 5" into the
    // phone field keeps "13800138000".
    digits.reserve(qMin<qsizetype>(text.size(), maxDigits));
    for (QChar c : text) {
        if (digits.size() >= maxDigits) {
            break;
        }
        if (isAsciiDigit(c)) {
            digits.append(c);
        }
    }
    return digits;
}

bool PhoneValidation::matchesMobilePattern(const QString& phone)
{
    static const QRegularExpression pattern(
        QStringLiteral("^1(3\\d|4[5-9]|5[0-35-9]|6[2567]|7[0-8]|8\\d|9[0-35-9])\\d{8}$"));
    // \d would also take other scripts' digits; the field holds ASCII digits only.
    return allDigits(phone) && pattern.match(phone).hasMatch();
}

bool PhoneValidation::isMarkedInvalid(const QString& phone)
{
    // Ten digits or fewer are never marked, so the mark appears only once the number has its full
    // length.
    return phone.size() == kPhoneDigits && !matchesMobilePattern(phone);
}

bool PhoneValidation::canRequestCode(const QString& phone)
{
    // An 11-character text that is not all digits also fails the pattern, so it is marked and
    // refused as well.
    return phone.size() == kPhoneDigits && allDigits(phone) && !isMarkedInvalid(phone);
}

bool PhoneValidation::canLogin(const QString& phone, const QString& code)
{
    return canRequestCode(phone) && code.size() == kCodeDigits && allDigits(code);
}

} // namespace kavro
