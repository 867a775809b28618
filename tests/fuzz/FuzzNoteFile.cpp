// Imported files (.txt, .md, .html, .docx): the first byte picks the kind, the rest is the file.
// Reading never crashes, and whatever reads is a note that can be stored and read back: no deeper
// than the tree's bound, decoding its encoded tree gives the same tree, and its save request fits
// the server's limit. What does not read carries a reason.
#include "FuzzCheck.h"
#include "notes/NoteDocument.h"
#include "notes/NoteFileFormat.h"

#include <QGuiApplication>
#include <cstdint>

using namespace kavro;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The paste mapper (HTML from elsewhere) lays text out with Qt's rich-text reader.
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    static constexpr NoteFileKind kKinds[]
        = { NoteFileKind::PlainText, NoteFileKind::Markdown, NoteFileKind::Html, NoteFileKind::Docx };
    const NoteFileKind kind = kKinds[data[0] % 4];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    NoteImportError error = static_cast<NoteImportError>(-1);
    const auto note = NoteFileFormat::read(bytes, kind, QStringLiteral("文件"), &error);
    if (!note) {
        KAVRO_FUZZ_CHECK(error != static_cast<NoteImportError>(-1));
        return 0;
    }
    KAVRO_FUZZ_CHECK(treeDepth(note->doc) <= kMaxTreeDepth);
    KAVRO_FUZZ_CHECK(!note->doc.content.empty() && note->doc.content.front().type == NodeType::Heading);
    const auto reread = decodeTree(decodeDocumentText(encodeDocumentText(note->doc)));
    KAVRO_FUZZ_CHECK(reread.has_value() && *reread == note->doc);
    KAVRO_FUZZ_CHECK(
        NoteFileFormat::saveRequestBytes(note->title, note->doc) <= NoteFileFormat::kMaxSaveRequestBytes);
    KAVRO_FUZZ_CHECK(note->title == titleOf(note->doc));
    for (const NoteFileKind out : { NoteFileKind::PlainText, NoteFileKind::Markdown, NoteFileKind::Html }) {
        NoteFileFormat::write(note->doc, out);
    }
    return 0;
}
