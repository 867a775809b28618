// The editor over any document a note can hold: the input is a document text, a NUL byte, and then
// one byte per editing operation (keys of the editing table, typed pattern snippets, selections,
// pastes, undo). Nothing crashes, the character count stays exact, a document that followed the
// content rules still does, and undoing everything gives back the loaded tree.
#include "FuzzCheck.h"
#include "notes/editor/EditorSupport.h"
#include "notes/editor/RichTextEditor.h"
#include "support/VirtualClock.h"

#include <algorithm>
#include <cstdint>

using namespace kavro;
using kavro::test::VirtualClock;

namespace {

// One key press, with its modifiers, given to handleKey.
struct Key {
    int key;
    Qt::KeyboardModifiers mods;
};

// An op byte reaches this table in two ways: directly for 80 to 98, and by modulo for 128 to 239.
const Key kKeys[] = {
    { Qt::Key_B, Qt::ControlModifier },
    { Qt::Key_E, Qt::ControlModifier },
    { Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier },
    { Qt::Key_0, Qt::ControlModifier | Qt::AltModifier },
    { Qt::Key_2, Qt::ControlModifier | Qt::AltModifier },
    { Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier },
    { Qt::Key_8, Qt::ControlModifier | Qt::ShiftModifier },
    { Qt::Key_7, Qt::ControlModifier | Qt::ShiftModifier },
    { Qt::Key_C, Qt::ControlModifier | Qt::AltModifier },
    { Qt::Key_Return, Qt::ShiftModifier },
    { Qt::Key_Return, Qt::NoModifier },
    { Qt::Key_Tab, Qt::NoModifier },
    { Qt::Key_Backtab, Qt::ShiftModifier },
    { Qt::Key_Backspace, Qt::NoModifier },
    { Qt::Key_Delete, Qt::NoModifier },
    { Qt::Key_Down, Qt::NoModifier },
    { Qt::Key_Right, Qt::NoModifier },
    { Qt::Key_A, Qt::ControlModifier },
    { Qt::Key_Y, Qt::ControlModifier },
};
// Typed one character at a time, as a user would type them.
const char* const kSnippets[]
    = { "## ", "> ", "- ", "1. ", "```", "---", "**b**", "`c`", "\"", "a", " ", "\n" };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* begin = reinterpret_cast<const char*>(data);
    const auto* end = begin + size;
    // Without a NUL the whole input is the document, and the loop starts at end, so no operations
    // run.
    const auto* split = std::find(begin, end, '\0');
    const QString documentText = QString::fromUtf8(begin, static_cast<qsizetype>(split - begin));

    VirtualClock clock;
    RichTextEditor editor(clock);
    editor.load(decodeDocumentText(documentText));
    const Node loaded = editor.document();
    // Checked on the loaded tree; the rule check after each step runs only if this held.
    const bool followedRules = support::followsContentRules(loaded, editor.titleRuleApplies());
    const int keyCount = static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0]));
    const int snippetCount = static_cast<int>(sizeof(kSnippets) / sizeof(kSnippets[0]));
    int steps = 0;
    // Capped at 64 operations, so one input cannot run for long.
    for (const char* p = split == end ? end : split + 1; p < end && steps < 64; ++p, ++steps) {
        const int op = static_cast<unsigned char>(*p);
        // Odd ops advance the clock 100 ms and even ones 700 ms, so the time between edits varies.
        clock.advance(op & 1 ? 100 : 700);
        // 0 to 63 place the cursor: with model size 10, op 32 gives 32*11/64 = 5.
        if (op < 64) {
            editor.setSelection(Selection::cursor(op * (editor.model().size() + 1) / 64));
        } else if (op < 80) {
            const int size = editor.model().size();
            // 64 to 79 select a span: with size 32, op 72 gives 8*32/16 = 16 to 32-8*32/32 = 24.
            editor.setSelection(Selection::text((op - 64) * size / 16, size - (op - 64) * size / 32));
        } else if (op < 80 + keyCount) {
            editor.handleKey(kKeys[op - 80].key, kKeys[op - 80].mods);
        } else if (op < 80 + keyCount + snippetCount) {
            for (QChar c : QString::fromUtf8(kSnippets[op - 80 - keyCount])) {
                editor.insertText(QString(c));
            }
        } else if (op < 128) {
            editor.handleKey(Qt::Key_Z, Qt::ControlModifier);
        } else if (op < 240) {
            const Key& key = kKeys[(op - 128) % keyCount];
            editor.handleKey(key.key, key.mods);
        } else {
            editor.paste({ { QStringLiteral("text/plain"), QByteArrayLiteral("one **two**\nthree") } });
        }
        KAVRO_FUZZ_CHECK(editor.characterCount() == characterCount(editor.document()));
        KAVRO_FUZZ_CHECK(support::validSelection(editor.model(), editor.selection()) == editor.selection());
        if (followedRules) {
            KAVRO_FUZZ_CHECK(support::followsContentRules(editor.document(), editor.titleRuleApplies()));
        }
        // The results are dropped; the calls only make both run on every state.
        editor.activeMarks();
        editor.title();
    }
    // Undoing every step must restore the exact tree that was loaded.
    while (editor.canUndo()) {
        editor.undo();
    }
    KAVRO_FUZZ_CHECK(editor.document() == loaded);
    return 0;
}
