#pragma once
// The login session (settings key "token"): the bearer token and the two members stored beside it.
// A user is signed in exactly when an object is stored under "token"; null (the default) or any
// other kind of value means signed out.
#include "host/Json.h"

#include <QString>
#include <optional>

namespace kavro {

struct Session {
    static constexpr const char* kTokenMember = "token";
    static constexpr const char* kRefreshTokenMember = "refresh_token";
    static constexpr const char* kExpireMember = "expire";

    // The stored record, or nullopt when `stored` is not a session (null, a text, a number...).
    static std::optional<Session> fromStored(const Json& stored);
    // The record made of the login reply's `token`, `refresh_token` and `expire`, as they came.
    static Session fromLoginReply(const Json& reply);
    static bool isSessionMember(const std::string& name);

    // The bearer token; empty when the record has no usable token text.
    QString token() const;
    const Json& record() const { return m_record; }

private:
    explicit Session(Json record)
        : m_record(std::move(record))
    {
    }
    Json m_record;
};

} // namespace kavro
