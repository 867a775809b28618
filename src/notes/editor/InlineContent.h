#pragma once
// Helpers over the inline content of a textblock: a vector of text and hardBreak nodes. Offsets count
// UTF-16 units of text and 1 for a hardBreak, the same units as document positions.
#include "notes/NoteDocument.h"

#include <vector>

namespace kavro::inl {

using Inline = std::vector<Node>;

// The placeholder a hardBreak becomes when inline content is read as a string: not a blank, so a
// delimiter right after a line break does not count as standing after a blank.
inline constexpr QChar kBreakChar = QChar(0xFFFC);

int unitSize(const Node& node);
int size(const Inline& content);
Inline slice(const Inline& content, int from, int to);
// Replaces [from, to) by `insert`, merging equally marked neighbours at the two seams only, so the
// rest of the content keeps its exact node boundaries.
Inline replace(const Inline& content, int from, int to, const Inline& insert);
// Merges adjacent text nodes with equal marks and drops empty ones.
void normalize(Inline& content);
// The marks in force at an offset: those of the unit before it, or of the first unit at offset 0.
Marks marksAt(const Inline& content, int offset);
// Text of [from, to) with hard breaks as kBreakChar.
QString text(const Inline& content, int from, int to);
// Adds or removes a mark over [from, to). `code` excludes every other mark: adding it clears the rest,
// and another mark is never added to code text.
Inline changeMark(const Inline& content, int from, int to, Mark mark, bool add);
// How `mark` covers the text in [from, to): whether any text there can carry it (code text carries
// no other mark) and whether every text that can carry it does.
struct MarkCoverage {
    bool eligible = false;
    bool everywhere = true;
};
MarkCoverage coverage(const Inline& content, int from, int to, Mark mark);
// True when every text unit in [from, to) that could carry `mark` carries it (vacuously true).
inline bool hasMarkEverywhere(const Inline& content, int from, int to, Mark mark)
{
    return coverage(content, from, to, mark).everywhere;
}
// Content for a code block: marks dropped, hard breaks become line feeds (same size, same positions).
Inline toCode(const Inline& content);
// Content leaving a code block: line feeds become hard breaks (same size, same positions).
Inline fromCode(const Inline& content);
// Plain text as inline content: line feeds become hard breaks, all text carries `marks`.
Inline fromPlain(const QString& text, Marks marks);

} // namespace kavro::inl
