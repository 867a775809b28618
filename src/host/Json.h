#pragma once
// JSON everywhere in the program is nlohmann's ordered_json: member order is kept as written, and
// dump() writes compact text with non-ASCII characters as themselves (the format every stored and
// sent JSON text of ours uses).
//
// Every JSON text the program reads comes from outside (server replies, stored settings, the
// journal, imported files), so every parse is bounded: a text longer than `maxBytes` or nesting
// arrays and objects deeper than `maxDepth` is refused before a value is built. Walking a value
// (copying, dumping, comparing) recurses once per level, so an unbounded depth would overflow the
// stack; the bound keeps every later walk safe. parseJson uses the default bounds, which hold every
// value this program writes (a note tree of the reader's 200 levels is about 400 JSON levels deep).
#include <QString>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kavro {

using Json = nlohmann::ordered_json;

struct JsonLimits {
    std::size_t maxBytes = std::size_t(64) * 1024 * 1024;
    int maxDepth = 512;
};

// Replies of the API server: a page of 50 notes at the server's 8 MiB each fits; the envelope is
// shallow, but members carried along unread may nest a little.
inline constexpr JsonLimits kServerReplyJsonLimits { std::size_t(512) * 1024 * 1024, 128 };
// A settings value: "note" holds a whole tree (deep), the rest are small.
inline constexpr JsonLimits kSettingsValueJsonLimits {};
// A journal row's note id: a number or a short string.
inline constexpr JsonLimits kJournalRowJsonLimits { std::size_t(64) * 1024, 8 };

// Compact text, UTF-8 as itself. Invalid UTF-8 inside strings is replaced rather than throwing.
inline std::string dumpJson(const Json& value)
{
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

inline QString dumpJsonQ(const Json& value)
{
    return QString::fromStdString(dumpJson(value));
}

namespace detail {
// Reads the text without building anything and stops at the first level beyond the bound.
class JsonDepthCheck final : public nlohmann::json_sax<Json> {
public:
    explicit JsonDepthCheck(int maxDepth)
        : m_maxDepth(maxDepth)
    {
    }
    bool tooDeep() const { return m_tooDeep; }

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return enter(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return enter(); }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    bool enter()
    {
        if (++m_depth > m_maxDepth) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }
    bool leave()
    {
        --m_depth;
        return true;
    }

    int m_maxDepth;
    int m_depth = 0;
    bool m_tooDeep = false;
};
} // namespace detail

enum class JsonRefusal { None, TooLarge, TooDeep, Malformed };

// Why a bounded parse refused a text, for the diagnostic log.
inline const char* describe(JsonRefusal refusal)
{
    switch (refusal) {
    case JsonRefusal::None:
        return "read";
    case JsonRefusal::TooLarge:
        return "longer than the bound";
    case JsonRefusal::TooDeep:
        return "nested deeper than the bound";
    case JsonRefusal::Malformed:
        return "not one complete JSON value";
    }
    return "";
}

// Parses without exceptions within `limits`; nullopt (and why, when asked) when the text is too long,
// too deep or not one complete JSON value.
inline std::optional<Json> parseBoundedJson(
    std::string_view text, const JsonLimits& limits, JsonRefusal* refusal = nullptr)
{
    auto refuse = [refusal](JsonRefusal why) {
        if (refusal) {
            *refusal = why;
        }
        return std::optional<Json>();
    };
    if (text.size() > limits.maxBytes) {
        return refuse(JsonRefusal::TooLarge);
    }
    detail::JsonDepthCheck check(limits.maxDepth);
    const bool wellFormed = Json::sax_parse(text.begin(), text.end(), &check);
    if (check.tooDeep()) {
        return refuse(JsonRefusal::TooDeep);
    }
    if (!wellFormed) {
        return refuse(JsonRefusal::Malformed);
    }
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) {
        return refuse(JsonRefusal::Malformed);
    }
    if (refusal) {
        *refusal = JsonRefusal::None;
    }
    return value;
}

inline std::optional<Json> parseBoundedJson(const QString& text, const JsonLimits& limits)
{
    return parseBoundedJson(text.toStdString(), limits);
}

// The default bounds (see above).
inline std::optional<Json> parseJson(std::string_view text)
{
    return parseBoundedJson(text, JsonLimits {});
}

inline std::optional<Json> parseJson(const QString& text)
{
    return parseJson(text.toStdString());
}

} // namespace kavro
