#pragma once
// The values that the settings crash test's writer stores, and how the test recognises them: every
// value carries the run and the step that wrote it, and its body is derived from both, so a value
// that is torn, mixed from two writes or made up cannot pass for one that was written.
#include "host/Json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kavro::test {

struct WrittenStep {
    int run = 0;
    int step = 0;
};

// "note": a document of 1,000 to about 300,000 bytes whose text depends on run and step.
inline std::size_t noteLength(int run, int step)
{
    std::uint32_t x
        = static_cast<std::uint32_t>(run) * 2654435761u ^ static_cast<std::uint32_t>(step) * 40503u;
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    // Mostly mid-sized values, every sixteenth one large (up to 300,000).
    return 1000 + (step % 16 == 0 ? x % 300000 : x % 20000);
}

inline std::string noteText(int run, int step)
{
    static const std::string pool = "abcdefghijklmnopqrstuvwxyz0123456789 ";
    const std::size_t length = noteLength(run, step);
    std::string text = "提词器"; // UTF-8 beyond ASCII, stored as itself
    text.reserve(length + 16);
    std::size_t at = static_cast<std::size_t>(run * 7 + step) % pool.size();
    while (text.size() < length) {
        text += pool[at];
        at = (at + 1) % pool.size();
    }
    return text;
}

inline Json noteValue(int run, int step)
{
    return Json { { "type", "doc" }, { "run", run }, { "step", step }, { "text", noteText(run, step) } };
}

inline Json counterValue(int run, int step)
{
    return Json { { "run", run }, { "step", step }, { "check", run * 1000003 + step } };
}

// The run and step of a stored value, or nullopt when it is not one that the writer could have written.
inline std::optional<WrittenStep> recognise(const std::string& key, const Json& value)
{
    if (!value.is_object() || !value.contains("run") || !value.contains("step")
        || !value["run"].is_number_integer() || !value["step"].is_number_integer()) {
        return std::nullopt;
    }
    const WrittenStep written { value["run"].get<int>(), value["step"].get<int>() };
    if (written.run < 1 || written.step < 1) {
        return std::nullopt;
    }
    const Json expected
        = key == "note" ? noteValue(written.run, written.step) : counterValue(written.run, written.step);
    if (value != expected) {
        return std::nullopt;
    }
    return written;
}

} // namespace kavro::test
