#pragma once
// Notes in and out of files. Import reads plain text (.txt: UTF-8, or UTF-16 with a byte order
// mark; every line a paragraph, blank lines and blanks kept), Markdown (.md, MarkdownReader over
// cmark's tree) and HTML (.html: a page this program exported through NoteHtmlReader, any other page
// through the paste mapper) into a tree whose first line is the title heading: a leading heading
// stays as it is, a leading paragraph (the first line of a text file) becomes the title heading, and
// anything else gets the file's name as title above it. Export writes a tree as Markdown
// (MarkdownWriter; the empty paragraph a new note keeps after its title is left out when nothing
// follows it), HTML (the copy writer's markup in a UTF-8 page marked as ours) or plain text (the text
// of every block, blocks apart by a blank line, list items with their markers "- " and "1. " and
// nested items indented; no marks, levels or quotes).
//
// A file that is not text is refused before anything is parsed: a NUL character, UTF-8 that does
// not decode, or a BOM-less file that is not UTF-8.
//
// Every import is bounded, so that what it makes can be stored and read back: a file longer than
// kMaxTextFileBytes (kMaxDocxFileBytes for Word) is refused unread; a note whose save request would
// be longer than the server accepts (kMaxSaveRequestBytes) is refused before it is created; a tree
// deeper than the reader's bound (kMaxTreeDepth; Markdown flattens what lies deeper) or one that
// would not read back is refused. Reading may take seconds for a large file: callers run it off the
// GUI thread.
#include "notes/NoteDocument.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kavro {

enum class NoteFileKind { PlainText, Markdown, Html, Docx };

enum class NoteImportError {
    UnknownKind, // the name's suffix is none of .txt, .md, .html, .docx
    NotText, // binary content or an encoding that cannot be read
    Unreadable, // the file could not be opened or read
    TooLarge, // the file, or the note made from it, is larger than the server accepts
    TooDeep, // nested deeper than a note may be
    Damaged, // a Word file that is not a readable package, or a tree that would not read back
    Encrypted, // a Word file protected with a password
    PackageTooLarge, // a Word file whose document unpacks to more than DocxReader::kMaxPartBytes
};

struct ImportedNote {
    QString title;
    Node doc;
};

class NoteFileFormat {
public:
    // The server refuses a request body longer than 8 MiB (code 41300).
    static constexpr qint64 kMaxSaveRequestBytes = qint64(8) * 1024 * 1024;
    // A text file is never shorter than its note's request by more than its markup; four times the
    // server's bound leaves room for markup and still refuses a 50 MB file unread.
    static constexpr qint64 kMaxTextFileBytes = 4 * kMaxSaveRequestBytes;
    // A Word file's size is mostly its images, which are dropped.
    static constexpr qint64 kMaxDocxFileBytes = qint64(256) * 1024 * 1024;

    // The length of the "update_content" body that saves this note (its id counted generously).
    static qint64 saveRequestBytes(const QString& title, const Node& doc);

    // .txt, .text; .md, .markdown; .html, .htm; .docx (any case).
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
