/*
 * Splits a textblock's text into ordered Word, Blank and Other segments and answers the
 * word-motion queries from them. boundaries() supplies candidate cut offsets, from ICU's word
 * break iterator or from QTextBoundaryFinder depending on the build. segments() adds cuts around
 * each hard break and at both ends, classifies every span and merges neighbouring blank spans.
 * wordAt, nextWordStop and previousWordStop each recompute the segments of the whole text on every
 * call and then scan them.
 */
#include "notes/editor/WordBreaks.h"

#include "notes/editor/InlineContent.h"

#include <QTextBoundaryFinder>
#include <algorithm>

#if KAVRO_HAVE_ICU
#include <memory>
#include <unicode/ubrk.h>
#include <unicode/utypes.h>
#endif

namespace kavro::words {

namespace {

// The hard break is excluded explicitly, so a span that holds it is never Blank.
bool allBlank(const QString& text, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (!text.at(i).isSpace() || text.at(i) == inl::kBreakChar) {
            return false;
        }
    }
    return true;
}

// Any surrogate unit counts, so a span holding a character outside the Basic Multilingual Plane is
// a Word whatever that character is; a span of combining marks is a Word too.
bool hasWordCharacter(const QString& text, int from, int to)
{
    for (int i = from; i < to; ++i) {
        const QChar c = text.at(i);
        if (c.isLetterOrNumber() || c.isSurrogate() || c.isMark()) {
            return true;
        }
    }
    return false;
}

SegmentKind kindOf(const QString& text, int from, int to)
{
    if (allBlank(text, from, to)) {
        return SegmentKind::Blank;
    }
    return hasWordCharacter(text, from, to) ? SegmentKind::Word : SegmentKind::Other;
}

#if KAVRO_HAVE_ICU

struct BreakIteratorCloser {
    void operator()(UBreakIterator* it) const { ubrk_close(it); }
};

// Opening an iterator loads the rules and the dictionary: one per thread is kept and given new text.
UBreakIterator* wordIterator()
{
    // Created once per thread on first use. If ubrk_open fails, the null pointer is kept, so every
    // later call on that thread returns null without retrying.
    thread_local std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UBreakIterator* it = ubrk_open(UBRK_WORD, "zh", nullptr, 0, &status);
        return std::unique_ptr<UBreakIterator, BreakIteratorCloser>(U_SUCCESS(status) ? it : nullptr);
    }();
    return iterator.get();
}

// The iterator reads text's UTF-16 buffer in place, so every boundary is copied out before
// returning, while text is still alive. With no iterator, or when setText fails, the result is
// empty; segments() then cuts only at the ends and around hard breaks.
std::vector<int> boundaries(const QString& text)
{
    std::vector<int> out;
    UBreakIterator* it = wordIterator();
    UErrorCode status = U_ZERO_ERROR;
    if (it) {
        ubrk_setText(
            it, reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size()), &status);
    }
    if (!it || U_FAILURE(status)) {
        return out;
    }
    for (int32_t p = ubrk_first(it); p != UBRK_DONE; p = ubrk_next(it)) {
        out.push_back(p);
    }
    return out;
}

#else

// toNextBoundary reports each boundary after the start until it returns -1, so 0 is seeded by hand
// and the end of the text is the last entry.
std::vector<int> boundaries(const QString& text)
{
    std::vector<int> out { 0 };
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    for (qsizetype p = finder.toNextBoundary(); p >= 0; p = finder.toNextBoundary()) {
        out.push_back(static_cast<int>(p));
    }
    return out;
}

#endif

} // namespace

bool segmentsChinese()
{
#if KAVRO_HAVE_ICU
    return wordIterator() != nullptr;
#else
    return false;
#endif
}

std::vector<Segment> segments(const QString& text)
{
    std::vector<int> cuts = boundaries(text);
    // A hard break stands alone, and so does each blank run next to it.
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == inl::kBreakChar) {
            cuts.push_back(i);
            cuts.push_back(i + 1);
        }
    }
    // Both ends are added even when boundaries() returned nothing, so the segments always reach
    // from 0 to text.size(); an empty text leaves the single cut 0 and so no segments. Sort and
    // unique make every span non-empty. Example "ab  cd": cuts 0, 2, 4, 6 give Word [0,2), Blank
    // [2,4), Word [4,6).
    cuts.push_back(0);
    cuts.push_back(static_cast<int>(text.size()));
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<Segment> out;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const int from = cuts[i];
        const int to = cuts[i + 1];
        const SegmentKind kind = kindOf(text, from, to);
        // Blanks split by the finder into several pieces read as one run.
        if (kind == SegmentKind::Blank && !out.empty() && out.back().kind == SegmentKind::Blank) {
            out.back().to = to;
            continue;
        }
        out.push_back({ from, to, kind });
    }
    return out;
}

// At a boundary the segment ending there is noted first, then replaced by the one starting there,
// so the later segment wins. Only at the end of the text does the last segment stay chosen. For
// "ab cd", offset 2 gives {2,3}, offset 5 gives {3,5}, and an offset past the end gives {offset,
// offset}.
std::pair<int, int> wordAt(const QString& text, int offset)
{
    const std::vector<Segment> all = segments(text);
    const Segment* best = nullptr;
    for (const Segment& s : all) {
        if (s.from <= offset && offset < s.to) {
            best = &s;
            break;
        }
        if (s.to == offset) {
            best = &s; // at the end of the text, or the segment before if nothing follows
        }
    }
    // At a boundary between something and a word, the word is meant.
    if (best && best->to == offset && best->kind != SegmentKind::Word) {
        for (const Segment& s : all) {
            if (s.from == offset && s.kind == SegmentKind::Word) {
                best = &s;
            }
        }
    }
    return best ? std::pair { best->from, best->to } : std::pair { offset, offset };
}

// Skips the segments that end at or before offset. In "ab  cd", offsets 0 and 2 both give 4, and
// offset 6 gives text.size() because no segment is left.
int nextWordStop(const QString& text, int offset)
{
    const std::vector<Segment> all = segments(text);
    std::size_t i = 0;
    while (i < all.size() && all[i].to <= offset) {
        ++i;
    }
    if (i == all.size()) {
        return static_cast<int>(text.size());
    }
    if (all[i].kind != SegmentKind::Blank && i + 1 < all.size() && all[i + 1].kind == SegmentKind::Blank) {
        return all[i + 1].to;
    }
    return all[i].to;
}

// Takes the last segment that starts before offset; if it is a blank run, the segment before it is
// used. In "ab  cd", offset 5 gives 4, offset 4 gives 0 across the blanks, and offset 0 gives 0.
int previousWordStop(const QString& text, int offset)
{
    const std::vector<Segment> all = segments(text);
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0 && all[static_cast<std::size_t>(i)].from >= offset) {
        --i;
    }
    if (i < 0) {
        return 0;
    }
    const Segment& s = all[static_cast<std::size_t>(i)];
    if (s.kind == SegmentKind::Blank && i > 0) {
        return all[static_cast<std::size_t>(i - 1)].from;
    }
    return s.from;
}

} // namespace kavro::words
