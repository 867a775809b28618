#pragma once
// Writes a note's tree as CommonMark that MarkdownReader reads back onto the same tree. Headings 1–6
// as `#`, paragraphs, bullet and ordered lists (with their start number, nested, items of several
// blocks), quotes, fenced code blocks with their language as the info string, rules, hard breaks
// (a backslash at the line end; <br> in a heading and at a paragraph's end). An empty paragraph, or
// one holding only hard breaks, is written as the HTML block <p></p> (<p><br></p>).
// Bold and italic are written as `**` and `*` where CommonMark reads them back unambiguously and as
// <strong> / <em> otherwise; strike-through and highlight, which CommonMark has no syntax for, as
// <s> and <mark>; code as a code span. Text is escaped so that it is never read as syntax, and blanks
// at the start or end of a line and line ends in text are written as character references.
//
// What Markdown cannot hold: a heading level outside 1–6 is written as level 1, a code block's
// empty-string language is written as none, and an ordered list's start outside 0–999999999 does not
// read back as a list.
#include "notes/NoteDocument.h"

#include <QString>

namespace kavro {

class MarkdownWriter {
public:
    static QString write(const Node& doc);
};

} // namespace kavro
