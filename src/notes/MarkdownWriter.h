#pragma once
// Writes a note's tree as CommonMark that reads back onto the same tree (through a CommonMark
// renderer and the paste mapper). Headings 1–6 as `#`, paragraphs, bullet and ordered lists (with
// their start number, nested), quotes, fenced code blocks with their language, rules, hard breaks.
// Bold and italic are written as `**` and `*` where CommonMark reads them back unambiguously and as
// <strong> / <em> otherwise; strike-through and highlight, which CommonMark has no syntax for, as
// <s> and <mark>; code as a code span. Text is escaped so that it is never read as syntax.
//
// What Markdown cannot hold: a heading level outside 1–6 is written as level 1, an empty paragraph
// is left out, and a code block's empty-string language is written as none.
#include "notes/NoteDocument.h"

#include <QString>

namespace kavro {

class MarkdownWriter {
public:
    static QString write(const Node& doc);
};

} // namespace kavro
