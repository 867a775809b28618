#pragma once
// Word boundaries in a textblock's text, the one model behind double-click, Ctrl+←/→ (with Shift) and
// Ctrl+Backspace / Ctrl+Delete. Chinese has no blanks between words: where the program is built with
// ICU, its dictionary-based word break iterator splits a run of Han characters into words; a build
// without ICU (KAVRO_HAVE_ICU unset, such as the Windows build today) falls back to Qt's boundary
// finder, which keeps such a run whole. Offsets are UTF-16 units; a hard break (inl::kBreakChar) is
// a segment of its own.
#include <QString>
#include <vector>

namespace kavro::words {

enum class SegmentKind { Word, Blank, Other }; // letters/digits/ideographs, blanks, punctuation etc.

struct Segment {
    int from = 0;
    int to = 0;
    SegmentKind kind = SegmentKind::Other;
};

// The segments of `text` in order, covering it without gaps.
std::vector<Segment> segments(const QString& text);
// Whether segments() uses a dictionary for Chinese (the ICU build).
bool segmentsChinese();

// The word a double-click at `offset` selects: the segment there (a word, else a run of blanks or a
// punctuation mark), preferring the segment after the offset at a boundary. {offset, offset} for
// an empty text.
std::pair<int, int> wordAt(const QString& text, int offset);
// Where Ctrl+→ goes from `offset`: past the rest of the segment there and the blanks after it.
int nextWordStop(const QString& text, int offset);
// Where Ctrl+← goes from `offset`: back over blanks, then to the start of the segment before.
int previousWordStop(const QString& text, int offset);

} // namespace kavro::words
