/*
 * Maps each LoginNotice kind to its toast wording. Only a failed login carries extra text: the
 * server's message, appended after a space.
 */
#include "account/widgets/LoginNotices.h"

namespace kavro {

QString loginNoticeText(const LoginNotice& notice)
{
    switch (notice.kind) {
    case LoginNotice::Kind::SmsCodeSent:
        return QStringLiteral("验证码发送成功");
    case LoginNotice::Kind::SmsCodeFailed:
        return QStringLiteral("验证码发送失败，请稍候再试");
    case LoginNotice::Kind::LoggedIn:
        return QStringLiteral("登录成功");
    case LoginNotice::Kind::LoginFailed:
        // The server's message is shown as it came.
        return QStringLiteral("登录失败 ") + notice.serverMessage;
    }
    // Reached only for a value outside the listed enumerators, and then the text is empty.
    return {};
}

} // namespace kavro
