// Rich text from the clipboard: whatever HTML arrives, the mapped blocks follow the content rules, and
// pasting them keeps the note's shape (title line, paragraph below) and its rules.
#include "FuzzCheck.h"
#include "notes/editor/EditorSupport.h"
#include "notes/editor/PasteMapper.h"
#include "notes/editor/RichTextEditor.h"
#include "support/VirtualClock.h"

#include <QGuiApplication>
#include <cstdint>

using namespace kavro;
using kavro::test::VirtualClock;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt's HTML reader needs fonts, so a GUI application on the offscreen platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::vector<Node> blocks = PasteMapper::fromHtml(QString::fromUtf8(bytes));
    KAVRO_FUZZ_CHECK(support::followsContentRules(Node::make(NodeType::Doc, blocks), false));

    VirtualClock clock;
    RichTextEditor editor(clock);
    editor.loadDocument(defaultNoteDocument());
    editor.setSelection(Selection::cursor(3));
    editor.paste({ { QStringLiteral("text/html"), bytes }, { QStringLiteral("text/plain"), bytes } });
    KAVRO_FUZZ_CHECK(support::followsContentRules(editor.document(), true));
    KAVRO_FUZZ_CHECK(editor.characterCount() == characterCount(editor.document()));
    editor.undo();
    KAVRO_FUZZ_CHECK(editor.document() == defaultNoteDocument());
    return 0;
}
