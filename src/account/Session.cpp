/*
 * Builds Session records from a stored settings value or from a login reply, and reads the bearer
 * token back out. fromLoginReply copies only the three session members, so the record it builds
 * holds no user details.
 */
#include "account/Session.h"

namespace kavro {

std::optional<Session> Session::fromStored(const Json& stored)
{
    if (!stored.is_object()) {
        return std::nullopt;
    }
    return Session(stored);
}

Session Session::fromLoginReply(const Json& reply)
{
    Json record = Json::object();
    if (reply.is_object()) {
        // A member missing from the reply is left out rather than stored as null: a reply with
        // only token and expire yields a two-member record.
        for (const char* member : { kTokenMember, kRefreshTokenMember, kExpireMember }) {
            if (const auto it = reply.find(member); it != reply.end()) {
                record[member] = *it;
            }
        }
    }
    return Session(std::move(record));
}

bool Session::isSessionMember(const std::string& name)
{
    return name == kTokenMember || name == kRefreshTokenMember || name == kExpireMember;
}

QString Session::token() const
{
    const auto it = m_record.find(kTokenMember);
    // A token stored as a number or null reads as an empty string instead of throwing from get.
    if (it == m_record.end() || !it->is_string()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>());
}

} // namespace kavro
