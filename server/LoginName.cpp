/*
 * Checks a typed login name by trimming spaces at both ends, decoding the rest as strict UTF-8
 * into code points, and accepting it only when there are 1 to kMaxLoginNameCharacters of them and
 * each passes the printable test. The decoder and the filter are private helpers that
 * acceptableLoginName runs in that order. On success it returns the trimmed bytes as they came in,
 * not a re-encoding of the decoded code points.
 */
#include "LoginName.h"

#include <cstdint>
#include <vector>

namespace kserver {

namespace {

// Decodes strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
std::optional<std::vector<char32_t>> decodeUtf8(const std::string& text)
{
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int length = 0;
        char32_t cp = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
            minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // Checked before any continuation byte is read, so a sequence cut off at the end of the
        // text is refused instead of reading past the string.
        if (i + length > text.size()) {
            return std::nullopt;
        }
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            // Each continuation byte adds six bits. For example, "é" is C3 A9: the lead gives
            // 0x03, then (0x03 << 6) | 0x29 = 0xE9.
            cp = (cp << 6) | (next & 0x3F);
        }
        // `minimum` refuses overlong forms: C0 80 decodes to 0, which is below 0x80 for a two-byte
        // form. Lead bytes F5 to F7 pass the lead test but decode above 0x10FFFF, so they fail
        // here.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return std::nullopt;
        }
        out.push_back(cp);
        i += length;
    }
    return out;
}

bool printable(char32_t cp)
{
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
        return false; // C0 and C1 controls, DEL: line breaks, escape sequences
    }
    if (cp == 0x2028 || cp == 0x2029 || cp == 0x85) {
        return false; // line and paragraph separators
    }
    if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F)
        || cp == 0xFEFF) {
        return false; // zero-width and direction controls, which reorder what a console shows
    }
    // (cp & 0xFFFE) == 0xFFFE matches the last two code points of every plane, such as U+FFFE or
    // U+1FFFF.
    if ((cp >= 0xFFF9 && cp <= 0xFFFB) || (cp & 0xFFFE) == 0xFFFE || (cp >= 0xFDD0 && cp <= 0xFDEF)) {
        return false; // interlinear annotation controls and non-characters
    }
    return true;
}

} // namespace

std::optional<std::string> acceptableLoginName(const std::string& typed)
{
    std::string name = typed;
    const auto first = name.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::nullopt;
    }
    // Only the space character is trimmed. A tab or line break at either end stays and is then
    // refused as a control, while "  ab  " becomes "ab".
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    const auto characters = decodeUtf8(name);
    // The length is counted in code points after trimming, so 32 Chinese characters (96 bytes) are
    // still accepted.
    if (!characters || characters->empty() || characters->size() > kMaxLoginNameCharacters) {
        return std::nullopt;
    }
    for (const char32_t cp : *characters) {
        if (!printable(cp)) {
            return std::nullopt;
        }
    }
    return name;
}

} // namespace kserver
