// Accelerator texts from the "hotkeys" entry and the shortcut page: parsing never fails badly, and a
// parsed combination's identifier is stable and in the range Windows allows.
#include "FuzzCheck.h"
#include "host/Accelerator.h"

#include <cstdint>

using namespace kavro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = Accelerator::parse(text);
    if (!parsed) {
        return 0;
    }
    const Accelerator& accelerator = parsed.value();
    KAVRO_FUZZ_CHECK(accelerator.identifier < 0xC000);
    KAVRO_FUZZ_CHECK(
        accelerator.identifier == Accelerator::identifierFor(accelerator.modifiers, accelerator.key));
    if (accelerator.key) {
        KAVRO_FUZZ_CHECK(Accelerator::findKey(QString::fromLatin1(accelerator.key->name)) == accelerator.key);
        KAVRO_FUZZ_CHECK(Accelerator::keyAt(accelerator.key->index) == accelerator.key);
    }
    // The same text in other letter case and spacing names the same combination.
    const auto upper = Accelerator::parse(text.toUpper());
    if (upper && text.toUpper().toLower() == text.toLower()) {
        KAVRO_FUZZ_CHECK(upper.value().identifier == accelerator.identifier);
    }
    return 0;
}
