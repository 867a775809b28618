// Note storage text and document text from the server: decoding never fails, and whatever reads
// writes back as itself (encode → decode gives the same tree, encoding twice the same text).
#include "FuzzCheck.h"
#include "notes/NoteDocument.h"

#include <cstdint>

using namespace kavro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // The storage text layer: a NoteBody with a usable title and document text, whatever the input.
    const NoteBody body = decodeStorageText(text);
    KAVRO_FUZZ_CHECK(!body.title.isEmpty());
    KAVRO_FUZZ_CHECK(!body.content.isEmpty());
    const NoteBody again = decodeStorageText(encodeStorageText(body.title, body.content));
    KAVRO_FUZZ_CHECK(again.title == body.title && again.content == body.content);

    // The document text layer, read both as the body's content and as the input itself.
    for (const QString& documentText : { body.content, text }) {
        const Json decoded = decodeDocumentText(documentText);
        const Node tree = readTreeForDisplay(decoded, emptyEditorDocument());
        const QString written = encodeDocumentText(tree);
        KAVRO_FUZZ_CHECK(encodeDocumentText(tree) == written);
        const auto reread = decodeTree(decodeDocumentText(written));
        KAVRO_FUZZ_CHECK(reread.has_value() && *reread == tree);
        KAVRO_FUZZ_CHECK(characterCount(tree) >= 0);
        KAVRO_FUZZ_CHECK(!titleOf(tree).isEmpty());
        plainText(tree);
    }
    return 0;
}
