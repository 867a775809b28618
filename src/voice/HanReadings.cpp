/*
 * Looks up the reading of a Han character in a generated table and says whether a code point is a
 * Han character.
 */
#include "voice/HanReadings.h"

namespace kavro {

namespace {
#include "voice/HanReadingsTable.inc"

const char* readingOf(char32_t ch)
{
    // Characters outside the table's range have no reading and get an empty string.
    if (ch < kHanFirst || ch > kHanLast)
        return "";
    return kHanSyllables[kHanReading[ch - kHanFirst]];
}
} // namespace

bool HanReadings::isHan(char32_t ch)
{
    // The CJK unified ideograph blocks, extension A, the compatibility ideographs and the
    // supplementary ideograph ranges.
    return (ch >= 0x4E00 && ch <= 0x9FFF) || (ch >= 0x3400 && ch <= 0x4DBF) || (ch >= 0xF900 && ch <= 0xFAFF)
        || (ch >= 0x20000 && ch <= 0x3134F);
}

QString HanReadings::toneless(char32_t ch)
{
    QString reading = QString::fromLatin1(readingOf(ch));
    // Drops the reading's last character; an empty reading stays empty.
    if (!reading.isEmpty())
        reading.chop(1);
    return reading;
}

QString HanReadings::toned(char32_t ch)
{
    return QString::fromLatin1(readingOf(ch));
}

} // namespace kavro
