#pragma once
// The signed-in user's details (settings key "user"): every member of the login reply except the
// session's three, the envelope's `code` and `msg` included. Only four members are read.
#include "host/Json.h"

#include <QString>

namespace kavro {

class UserInfo {
public:
    // Reading tolerates anything stored: a value that is not an object reads as an empty record.
    explicit UserInfo(Json record = Json::object());

    static UserInfo fromLoginReply(const Json& reply);

    QString nickname() const { return text("nickname"); }
    QString avatarUrl() const { return text("avatar_url"); }
    // `uuid` as received, shown as text: a string as itself, any other value as its JSON text.
    QString uuid() const { return text("uuid"); }
    QString mobile() const { return text("mobile"); }

    const Json& record() const { return m_record; }

private:
    QString text(const char* member) const;
    Json m_record;
};

} // namespace kavro
