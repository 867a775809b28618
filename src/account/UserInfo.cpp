/*
 * Holds the user's record from a login reply or from storage and reads single members as text.
 * fromLoginReply keeps every reply member that Session does not claim, so the two records split
 * the reply without overlap.
 */
#include "account/UserInfo.h"

#include "account/Session.h"

namespace kavro {

UserInfo::UserInfo(Json record)
    : m_record(record.is_object() ? std::move(record) : Json::object())
{
}

UserInfo UserInfo::fromLoginReply(const Json& reply)
{
    Json record = Json::object();
    if (reply.is_object()) {
        for (const auto& [name, value] : reply.items()) {
            if (!Session::isSessionMember(name)) {
                record[name] = value;
            }
        }
    }
    return UserInfo(std::move(record));
}

QString UserInfo::text(const char* member) const
{
    const auto it = m_record.find(member);
    // A missing or null member reads as empty. A number or object reads as its JSON text, e.g. 42
    // reads "42".
    if (it == m_record.end() || it->is_null()) {
        return {};
    }
    if (it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return dumpJsonQ(*it);
}

} // namespace kavro
