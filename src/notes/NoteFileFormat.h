#pragma once
// Notes in and out of files. Import reads plain text (.txt: UTF-8, or UTF-16 with a byte order
// mark; every line a paragraph, blank lines and blanks kept), Markdown (.md, MarkdownReader over
// cmark's tree) and HTML (.html: a page this program exported through NoteHtmlReader, any other page
// through the paste mapper) into a tree whose first line is the title heading: a leading heading
// stays as it is, a leading paragraph (the first line of a text file) becomes the title heading, and
// anything else gets the file's name as title above it. Export writes a tree as Markdown
// (MarkdownWriter), HTML (the copy writer's markup in a UTF-8 page marked as ours) or plain text (the
// text of every block, one line per block or hard break: no marks, levels, lists, quotes or rules).
//
// A file that is not text is refused before anything is parsed: a NUL character, UTF-8 that does
// not decode, or a BOM-less file that is not UTF-8.
#include "notes/NoteDocument.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kavro {

enum class NoteFileKind { PlainText, Markdown, Html };

enum class NoteImportError {
    UnknownKind, // the name's suffix is none of .txt, .md, .html
    NotText, // binary content or an encoding that cannot be read
    Unreadable, // the file could not be opened or read
};

struct ImportedNote {
    QString title;
    Node doc;
};

class NoteFileFormat {
public:
    // .txt, .text; .md, .markdown; .html, .htm (any case).
    static std::optional<NoteFileKind> kindOf(const QString& fileName);
    static QString suffixOf(NoteFileKind kind);
    // UTF-8 (an optional BOM) or UTF-16 with a BOM; nullopt for anything else or a NUL.
    static std::optional<QString> decodeText(const QByteArray& bytes);

    // `fallbackTitle` heads a document that does not begin with a heading or a paragraph.
    static std::optional<ImportedNote> read(const QByteArray& bytes, NoteFileKind kind,
        const QString& fallbackTitle, NoteImportError* error = nullptr);
    // Reads a file from disk (its kind from its name).
    static std::optional<ImportedNote> readFile(const QString& path, NoteImportError* error = nullptr);

    static QByteArray write(const Node& doc, NoteFileKind kind);
};

} // namespace kavro
