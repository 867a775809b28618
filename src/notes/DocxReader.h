#pragma once
// Reads a Word document (.docx: a ZIP package of WordprocessingML) onto the note's nodes and marks.
// The package is opened with libzip and its parts are read as a stream with QXmlStreamReader, so
// nothing recurses over the file's nesting and every part is read within a byte bound.
//
// What is kept: headings (Word's built-in heading styles and any style or paragraph with an outline
// level 1–6; "Title" is a level-1 heading; outline levels 7–9 are level 6), paragraphs, bold, italic,
// strike-through (single and double), highlight (<w:highlight> other than "none"), lists with their
// kind (bullet or numbered), start number and nesting (numbering levels, directly or through the
// paragraph's style), quotes (paragraphs in the "Quote", "Intense Quote", "Block Text" or
// "Quotations" styles; those in a row are one quote), monospace runs as inline code (a font such as
// Consolas or Courier, directly or through a character style) and a paragraph wholly in one as a code
// block (so is one in a "Source Code", "HTML Preformatted" or "Preformatted Text" style; those in a
// row are one block), line breaks as hard breaks, tabs as tab characters. Text in tables and content
// controls is read as paragraphs.
//
// What is dropped: page and column breaks, images, drawings and embedded objects (a paragraph that
// held only those leaves nothing), deleted revisions, field codes, hidden text, comments, footnotes,
// headers and footers.
//
// Refused with a reason: a file that is not a ZIP package or has no readable document part (or whose
// XML is malformed), one protected with a password (an encrypted package is an OLE compound file,
// not a ZIP), and one whose document part unpacks to more than kMaxPartBytes (a zip bomb among them).
#include "notes/NoteDocument.h"

#include <QByteArray>
#include <optional>
#include <vector>

namespace kavro {

enum class DocxError {
    Damaged, // not a .docx package, no document part, or XML that does not read
    Encrypted, // protected with a password
    TooLarge, // a part unpacks to more than kMaxPartBytes
};

class DocxReader {
public:
    static constexpr qint64 kMaxPartBytes = qint64(64) * 1024 * 1024;

    static std::optional<std::vector<Node>> read(const QByteArray& bytes, DocxError* error = nullptr);
};

} // namespace kavro
