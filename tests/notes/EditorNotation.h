#pragma once
// A compact notation for editor states in tests, one line per document:
//
//   doc(h1("Ti|tle"), p("a ", b("bold"), br, i("x")), ul(li(p("one"))), hr, gap, codeLang("js", "x"))
//
// Blocks: p, h1..h6, h(level, …) for any stored level, bq, ul, ol / ol(start, …), li, code("…"),
// codeLang("lang", "…"), hr. Inline: "text", br, and mark wrappers b, c (code), i, s, hl that nest.
// Selection: `|` is the cursor (the head), `^` the anchor of a range; `\|` and `\^` are literal.
// `gap` marks a gap cursor between blocks; a leading `all:` marks a select-all.
#include "notes/editor/RichTextEditor.h"

#include <QString>

namespace kavro::test {

struct NotatedDoc {
    Node doc;
    Selection selection;
    QString error; // empty when the text parsed
};

NotatedDoc parseNotation(const QString& text);
// Prints a tree and selection in canonical form (marks nested in their fixed order).
QString printNotation(const Node& doc, const Selection& selection);
inline QString printEditor(const RichTextEditor& editor)
{
    return printNotation(editor.document(), editor.selection());
}
// Loads a notated document into an editor; returns the parse error or an empty string.
QString loadNotation(RichTextEditor& editor, const QString& text);
// The canonical print of a notated document, or "PARSE ERROR …" so that a typo fails the comparison.
QString canonical(const QString& notation);
// A document with a title line "T" and the paragraph "x" in front of `rest` (the blocks under test).
QString d(const QString& rest);

// Plays a key script: tokens separated by blanks. "text" types each character separately, 'text'
// commits the whole text at once (as an input method does), anything else is a key such as Enter,
// Ctrl+B, Ctrl+Alt+1, Shift+Tab, Backspace, Delete, Down, Right. Returns an error text or empty.
QString playKeys(RichTextEditor& editor, const QString& script);

} // namespace kavro::test
