#pragma once
// The editing commands. Each works on a Transaction whose selection is the editor's selection, adds the
// steps of its change and places the selection; it returns whether it handled its key (a command may
// handle a key without changing anything, so that the key does nothing else).
#include "notes/editor/EditorSupport.h"

namespace kavro::commands {

// --- text (TextCommands.cpp)
// Turns any selection into a text cursor inside a textblock, deleting selected content first.
void prepareCursor(Transaction& tr);
void deleteSelection(Transaction& tr);
void deleteTextRange(Transaction& tr, int from, int to);
// Inserts inline content at the cursor (replacing the selection). Returns the textblock path.
NodePath insertInline(Transaction& tr, inl::Inline nodes);
bool backspace(Transaction& tr);
bool deleteForward(Transaction& tr);
// Ctrl+Backspace (direction -1) and Ctrl+Delete (+1): deletes to the word boundary before or after the
// cursor inside its textblock; at a block's edge, with a selection or beside a rule it acts like
// Backspace / Delete.
bool deleteWord(Transaction& tr, int direction);
bool toggleMark(Transaction& tr, Mark mark);
// The marks shown as active for a selection, by the rule toggleMark follows: for a cursor the marks
// typing would get; for a range a mark is active when some selected text can carry it (code text
// carries no other mark) and every selected text that can carry it does.
Marks activeMarks(const DocumentModel& model, const Selection& sel, std::optional<Marks> storedMarks);
bool hardBreak(Transaction& tr);
bool arrowRight(Transaction& tr);
// The marks typed text gets at the cursor.
Marks marksAtCursor(const Transaction& tr);
// Inserts pasted blocks at the cursor, merging a leading / trailing paragraph into the text around.
void insertBlocks(Transaction& tr, std::vector<Node> blocks);

// --- blocks (BlockCommands.cpp)
bool setParagraph(Transaction& tr);
bool toggleHeading(Transaction& tr, int level);
bool toggleCodeBlock(Transaction& tr);
bool setTextblockType(Transaction& tr, const Node& target);
bool toggleBlockquote(Transaction& tr);
bool enter(Transaction& tr);
bool exitCode(Transaction& tr);
bool arrowDown(Transaction& tr);
// Lifts children [from, to) of the blockquote at `quotePath` out of it.
void unwrapQuote(Transaction& tr, const NodePath& quotePath, int from, int to);
// Whether a wrapper (quote, list) or a rule may stand at child `index` of the container at `path`.
bool acceptsWrapperAt(const Transaction& tr, const NodePath& path, int index);

// --- lists (ListCommands.cpp)
bool toggleList(Transaction& tr, NodeType listType);
bool sinkListItem(Transaction& tr);
bool liftListItem(Transaction& tr);
void liftListItems(Transaction& tr, const NodePath& listPath, int from, int to);
void splitListItem(Transaction& tr, const NodePath& textblock, int offset);
// Wraps children [from, to) of the container (all textblocks) in a new list, one item each.
bool wrapInList(Transaction& tr, const NodePath& path, int from, int to, const Node& listTemplate);

} // namespace kavro::commands
