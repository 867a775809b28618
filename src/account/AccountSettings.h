#pragma once
// Settings entries owned by the account area: the server environment, the login session, the
// signed-in user's details and the SMS resend moment.
#include "host/SettingKey.h"

namespace kavro::settings {

// "prod" selects the production API server; every other value the development one.
inline const SettingKey env { "env", "prod" };
// The `Session` record of the last login, or null while signed out.
inline const SettingKey token { "token", nullptr };
// The `UserInfo` record of the last login, or null while signed out.
inline const SettingKey user { "user", nullptr };
// Milliseconds since the Unix epoch before which no new SMS code may be requested.
inline const SettingKey codeCountdown { "codeCountdown", 0 };

} // namespace kavro::settings
