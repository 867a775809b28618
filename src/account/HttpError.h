#pragma once
// The one error type of server calls.
#include <QString>

namespace kavro {

struct HttpError {
    QString name = QStringLiteral("HttpError");
    int code = 0; // the server's non-zero code; 400 transport/parse failures; 500 anything else
    QString message; // the server's msg (may be empty), or the failure's own message
};

} // namespace kavro
