#pragma once
// Reads CommonMark onto the note's nodes and marks by walking the tree cmark parses (no detour through
// HTML): headings (their level), paragraphs, quotes, bullet and ordered lists (their start number,
// items of several blocks), fenced and indented code blocks (the whole info string as language),
// rules, hard breaks, emphasis and strong emphasis, code spans. Soft line breaks read as one space,
// links as their text, images not at all.
//
// What CommonMark has no syntax for is read as MarkdownWriter writes it: inline <strong>/<b>,
// <em>/<i>, <s>/<del>/<strike>, <mark> and <code> tags set their marks up to the closing tag, <br> is
// a hard break, and an HTML block that is a paragraph holding nothing but <br>s is that paragraph.
// `~~text~~` (strike) and `==text==` (highlight) in the text are read as the editor's mark rules read
// them (the opening delimiter at the start of the block or after a blank, the text inside free of the
// delimiter character); a backslash-escaped `\~` or `\=` never counts as a delimiter. Every other
// HTML block goes through the paste mapper.
//
// Quotes and lists nested deeper than a tree may be (kMaxTreeDepth) are flattened into the deepest
// one that fits, so what is read is always a tree that reads back; the text is all kept.
#include "notes/NoteDocument.h"

#include <QString>
#include <vector>

namespace kavro {

class MarkdownReader {
public:
    static std::vector<Node> read(const QString& markdown);
};

} // namespace kavro
