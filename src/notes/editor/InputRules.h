#pragma once
// Typing rules (block patterns typed at the start of a block), mark rules (delimited runs) and
// typographic replacements. They look at the text of the current block up to the cursor, at most
// 500 characters back, with a hard break read as a non-blank character.
#include "notes/editor/Transaction.h"

namespace kavro::rules {

inline constexpr int kLookBack = 500;

// Runs after typed text was inserted into the textblock at `path`, the cursor at inline `offset`
// (the transaction's selection). Fires at most one rule; returns whether one fired.
bool runInputRules(Transaction& tr, const NodePath& path, int offset);

// Enter right after a code fence typed at the start of a block ("```", "~~~", optionally a language)
// makes the block a code block, as a space or a committed line feed after the fence does. Returns
// whether it fired; otherwise Enter does its usual work.
bool codeFenceOnEnter(Transaction& tr);

// Mark rules over pasted inline content: delimited runs receive their marks and lose the delimiters.
inl::Inline applyPasteMarkRules(const inl::Inline& content);

} // namespace kavro::rules
