#pragma once
// JSON everywhere in the program is nlohmann's ordered_json: member order is kept as written, and
// dump() writes compact text with non-ASCII characters as themselves (the format every stored and
// sent JSON text of ours uses).
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kavro {

using Json = nlohmann::ordered_json;

// Compact text, UTF-8 as itself. Invalid UTF-8 inside strings is replaced rather than throwing.
inline std::string dumpJson(const Json& value)
{
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

inline QString dumpJsonQ(const Json& value)
{
    return QString::fromStdString(dumpJson(value));
}

// Parses without exceptions; nullopt when the text is not one complete JSON value.
inline std::optional<Json> parseJson(const std::string& text)
{
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

inline std::optional<Json> parseJson(const QString& text)
{
    return parseJson(text.toStdString());
}

} // namespace kavro
