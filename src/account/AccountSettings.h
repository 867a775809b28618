#pragma once
// Settings entries owned by the account area: the server environment, the login session, the
// signed-in user's details and the SMS resend moment.
#include "host/SettingKey.h"

#include <QString>
#include <QtGlobal>

namespace kavro::settings {

// The server environment as a text: "prod" selects the production API server; every other value the
// development one, so a stored value that is not a string reads as its JSON text and goes there too.
inline const SettingKey<QString> env { "env", "prod",
    [](const Json& stored, const SettingKey<QString>&) {
        return stored.is_string() ? QString::fromStdString(stored.get<std::string>()) : dumpJsonQ(stored);
    } };
// The `Session` record of the last login, or null while signed out (read by Session::fromStored).
inline const SettingKey<Json> token { "token", nullptr };
// The `UserInfo` record of the last login, or null while signed out (read by UserInfo).
inline const SettingKey<Json> user { "user", nullptr };
// Milliseconds since the Unix epoch before which no new SMS code may be requested. A whole number as it
// is; a fractional one within a sane range truncated; anything else (and a fraction outside that range,
// rather than overflowing) is 0: no wait.
inline const SettingKey<qint64> codeCountdown { "codeCountdown", 0,
    [](const Json& stored, const SettingKey<qint64>&) -> qint64 {
        if (stored.is_number_integer()) {
            return stored.get<qint64>();
        }
        if (stored.is_number_float()) {
            const double v = stored.get<double>();
            if (v > 0 && v < 9e15) {
                return static_cast<qint64>(v);
            }
        }
        return 0;
    } };

} // namespace kavro::settings
