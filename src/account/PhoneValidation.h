#pragma once
// The rules of the SMS login form: what the phone and code fields accept, when the phone field is
// marked invalid and when the two buttons may be used.
#include <QString>

namespace kavro {

class PhoneValidation {
public:
    static constexpr int kPhoneDigits = 11;
    static constexpr int kCodeDigits = 4;

    // What a field keeps of typed or pasted text: its digits only, at most `maxDigits` of them.
    static QString digitsOnly(const QString& text, int maxDigits);
    static QString phoneInput(const QString& text) { return digitsOnly(text, kPhoneDigits); }
    static QString codeInput(const QString& text) { return digitsOnly(text, kCodeDigits); }

    // The mainland mobile pattern, on the whole text.
    static bool matchesMobilePattern(const QString& phone);
    // The error mark: exactly when the field holds 11 digits that do not match the pattern. A shorter
    // number is never marked.
    static bool isMarkedInvalid(const QString& phone);
    // "发送验证码" is usable (and Enter in the phone field sends): 11 digits, not marked.
    static bool canRequestCode(const QString& phone);
    // "登录" is usable (and Enter in the code field logs in): a usable phone and a 4-digit code.
    static bool canLogin(const QString& phone, const QString& code);
};

} // namespace kavro
