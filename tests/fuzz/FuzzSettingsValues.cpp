// Settings entries as another window or an older version may have stored them: every entry's reading
// rule takes any JSON value and stays within the entry's bounds (colours valid or absent).
#include "FuzzCheck.h"
#include "prompter/PrompterColors.h"
#include "prompter/PrompterSettings.h"
#include "prompter/PrompterShortcuts.h"

#include <cmath>
#include <cstdint>

using namespace kavro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));

    // Colour texts as typed or stored.
    if (const auto css = parseCssColor(text)) {
        KAVRO_FUZZ_CHECK(css->isValid());
    }
    for (double alpha : { 0.0, 0.5, 1.0 }) {
        if (const auto background = prompterBackground(text, alpha)) {
            KAVRO_FUZZ_CHECK(background->isValid());
        }
    }

    // Stored JSON texts: the value readers of the prompter's entries.
    const auto parsed = parseJson(bytes);
    if (!parsed) {
        return 0;
    }
    const Json& value = *parsed;
    const int fontSize = settings::fontSize.read(value);
    KAVRO_FUZZ_CHECK(fontSize >= 1 && fontSize <= 400);
    KAVRO_FUZZ_CHECK(
        fontSize >= settings::fontSize.bounds->minimum && fontSize <= settings::fontSize.bounds->maximum);
    const double alpha = settings::backgroundAlpha.read(value);
    KAVRO_FUZZ_CHECK(alpha >= 0.0 && alpha <= 1.0);
    const double speed = settings::speed.read(value);
    KAVRO_FUZZ_CHECK(speed >= 0.01 && speed <= 1.0);
    KAVRO_FUZZ_CHECK(settings::fontColor.read(value).isValid());
    if (const auto eyeLine = settings::eyeLine.read(value)) {
        KAVRO_FUZZ_CHECK(*eyeLine >= 0.0 && *eyeLine <= 1.0);
    }
    if (const auto background = prompterBackground(value, value)) {
        KAVRO_FUZZ_CHECK(background->isValid());
    }
    // The shortcut entry: what reads writes back as itself.
    const HotkeyBindings bindings = HotkeyBindings::fromJson(value);
    KAVRO_FUZZ_CHECK(HotkeyBindings::fromJson(bindings.toJson()) == bindings);
    return 0;
}
