#pragma once
// The login screen's wording of what the login requests came to (LoginNotice, reported by the
// LoginController).
#include "account/LoginController.h"

#include <QString>

namespace kavro {

QString loginNoticeText(const LoginNotice& notice);

} // namespace kavro
