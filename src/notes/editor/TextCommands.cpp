/*
 * Implements the editing commands that run inside a Transaction: range and selection deletion,
 * inline insertion, Backspace, Delete and word deletion, mark state and toggling, hard breaks, and
 * pasting blocks. Commands read the tree through tr.model(), which shows each step as soon as
 * tr.apply runs it. Positions taken before a step are therefore mapped with tr.mapPos or resolved
 * again afterwards. deleteTextRange is the core of cross-block deletion: it rebuilds the affected
 * children of the common container from truncateAfter on the left and removeBefore on the right,
 * then swaps them in with one ReplaceBlocks step. Inserting commands first call prepareCursor,
 * which turns gap and node selections into a text cursor.
 */
#include "notes/editor/EditorCommands.h"
#include "notes/editor/WordBreaks.h"

#include <optional>

namespace kavro::commands {

using namespace support;

namespace {

// `node` cut after `offset` in the textblock at `path` (from `depth` on), the textblock ending with
// `tail`; `loose` blocks follow the textblock inside its container.
Node truncateAfter(const Node& node, const NodePath& path, std::size_t depth, int offset,
    const inl::Inline& tail, const std::vector<Node>& loose)
{
    // At the textblock, its inline content from offset on is replaced by tail, converted by
    // inlineFor for this block's type.
    if (depth == path.size()) {
        Node out = node;
        out.content = inl::replace(node.content, offset, inl::size(node.content), inlineFor(node.type, tail));
        return out;
    }
    const int c = path[depth];
    Node out = node;
    // Children after the one on the path are cut off because they lie inside the deleted range.
    out.content.resize(static_cast<std::size_t>(c) + 1);
    out.content[static_cast<std::size_t>(c)]
        = truncateAfter(node.content[static_cast<std::size_t>(c)], path, depth + 1, offset, tail, loose);
    // At the textblock's own container the loose blocks go right after it, so they stay inside the
    // same item or quote.
    if (depth + 1 == path.size()) {
        out.content.insert(out.content.end(), loose.begin(), loose.end());
    }
    return out;
}

struct Remainder {
    std::vector<Node> loose; // blocks whose item ended: they go to the joined textblock
    std::optional<Node> kept; // what stays of the node itself
};

// What is left of `node` once everything up to the end of the textblock at `path` (from `depth` on)
// is removed. An item that loses its first paragraph ends there: its other blocks are loose and join
// the textblock the deletion joins into, so no item is left beginning with an empty paragraph; a list
// keeps its later items (numbered on as before); a quote keeps what follows inside it.
Remainder removeBefore(const Node& node, const NodePath& path, std::size_t depth)
{
    // The textblock itself leaves nothing, because its tail was already carried to the left side.
    if (depth == path.size()) {
        return {};
    }
    const int c = path[depth];
    Remainder sub = removeBefore(node.content[static_cast<std::size_t>(c)], path, depth + 1);
    const auto rest = node.content.begin() + c + 1;
    Remainder out;
    // An item that the path enters ends here: what is left of it and its later blocks all become
    // loose and move up.
    if (node.type == NodeType::ListItem) {
        out.loose = std::move(sub.loose);
        if (sub.kept) {
            out.loose.push_back(std::move(*sub.kept));
        }
        out.loose.insert(out.loose.end(), rest, node.content.end());
        return out;
    }
    Node kept = node;
    kept.content.clear();
    if (isListType(node.type)) {
        out.loose = std::move(sub.loose);
        // Example: an ordered list starting at 1 and cut inside its third item (c = 2) keeps the
        // items from the fourth on with start 1 + 2 + 1 = 4, so their numbers do not change.
        if (node.type == NodeType::OrderedList) {
            kept.start = node.start + c + 1;
        }
    } else {
        // Any other container, such as a quote, takes the loose blocks as its first children
        // instead of passing them up.
        kept.content = std::move(sub.loose);
    }
    if (sub.kept) {
        kept.content.push_back(std::move(*sub.kept));
    }
    kept.content.insert(kept.content.end(), rest, node.content.end());
    // A container left with no children is dropped.
    if (!kept.content.empty()) {
        out.kept = std::move(kept);
    }
    return out;
}

bool sameKindLists(const Node& a, const Node& b)
{
    return isListType(a.type) && a.type == b.type;
}

// Two lists of the same kind that a deletion brought next to each other become one: the second's
// items follow the first's, numbered on from the first's `start`.
void joinAdjacentLists(std::vector<Node>& blocks)
{
    // i is not advanced after a merge, so three or more same-kind lists in a row all collapse into
    // the first, which keeps its start.
    for (std::size_t i = 1; i < blocks.size();) {
        if (sameKindLists(blocks[i - 1], blocks[i])) {
            auto& items = blocks[i - 1].content;
            items.insert(items.end(), std::make_move_iterator(blocks[i].content.begin()),
                std::make_move_iterator(blocks[i].content.end()));
            blocks.erase(blocks.begin() + static_cast<long>(i));
        } else {
            ++i;
        }
    }
}

// After the child at `index` of the container at `parent` was removed, the children on either side
// meet: same-kind lists are joined.
void joinListsMeetingAt(Transaction& tr, const NodePath& parent, int index)
{
    const Node& container = tr.model().nodeAt(parent);
    // Nothing meets when the removal was at either end of the container.
    if (index <= 0 || index >= static_cast<int>(container.content.size())) {
        return;
    }
    const Node& before = container.content[static_cast<std::size_t>(index - 1)];
    const Node& after = container.content[static_cast<std::size_t>(index)];
    if (!sameKindLists(before, after)) {
        return;
    }
    // Copies of both lists are merged and replace the two children in one step.
    std::vector<Node> pair { before, after };
    joinAdjacentLists(pair);
    tr.apply(Step::replaceBlocks(parent, index - 1, index + 1, std::move(pair)));
}

// Removes the leaf block at `path` and any container that it leaves empty.
void removeLeafBlock(Transaction& tr, NodePath path)
{
    // Climbs while the block is its container's only child, so removing it also removes the
    // container it would leave empty. A top-level block is never climbed past.
    while (path.size() > 1) {
        const NodePath parent = parentOf(path);
        const Node& container = tr.model().nodeAt(parent);
        if (container.content.size() > 1) {
            break;
        }
        path = parent;
    }
    const NodePath parent = parentOf(path);
    const Node& container = tr.model().nodeAt(parent);
    // Removing an item's first child would leave the item starting with something other than a
    // paragraph, so nothing is removed.
    if (container.type == NodeType::ListItem && path.back() == 0) {
        return; // cannot happen in a valid tree: items begin with a paragraph
    }
    tr.apply(Step::replaceBlocks(parent, path.back(), path.back() + 1, {}));
    // The removed child's index is where its former neighbours now meet.
    joinListsMeetingAt(tr, parent, path.back());
}

int unitsBefore(const Node& block, int offset)
{
    // Inline offsets count UTF-16 units. When the two units before the offset form a surrogate
    // pair both are removed, so one key never splits a character. At offset 1 only one unit is
    // read and the result is 1.
    const QString before = inl::text(block.content, std::max(0, offset - 2), offset);
    if (before.size() == 2 && before.at(1).isLowSurrogate() && before.at(0).isHighSurrogate()) {
        return 2;
    }
    return 1;
}

int unitsAfter(const Node& block, int offset)
{
    // The same check forwards: a high surrogate followed by a low one counts as 2.
    const QString after = inl::text(block.content, offset, offset + 2);
    if (after.size() == 2 && after.at(0).isHighSurrogate() && after.at(1).isLowSurrogate()) {
        return 2;
    }
    return 1;
}

// Inserts an empty paragraph at child `index` of the container at `path` and puts the cursor in it.
void insertParagraphAt(Transaction& tr, const NodePath& path, int index)
{
    tr.apply(Step::replaceBlocks(path, index, index, { Node::make(NodeType::Paragraph) }));
    tr.setSelection(Selection::cursor(tr.model().contentStart(childOf(path, index))));
}

} // namespace

void deleteTextRange(Transaction& tr, int from, int to)
{
    const DocumentModel& model = tr.model();
    const ResolvedPos a = model.resolve(from);
    const ResolvedPos b = model.resolve(to);
    // Both ends must lie in textblock text; otherwise nothing is deleted.
    if (!a.inTextblock() || !b.inTextblock()) {
        return;
    }
    // Inside one textblock a single ReplaceText is enough.
    if (a.path == b.path) {
        tr.apply(Step::replaceText(a.path, a.parentOffset, b.parentOffset, {}));
        tr.setSelection(Selection::cursor(from));
        return;
    }
    // cp becomes the length of the common path prefix, and children ia and ib of that container
    // hold the two ends.
    std::size_t cp = 0;
    while (cp < a.path.size() && cp < b.path.size() && a.path[cp] == b.path[cp]) {
        ++cp;
    }
    if (cp >= a.path.size() || cp >= b.path.size()) {
        return; // one textblock inside the other: only in a tree that reads but is broken
    }
    const NodePath container(a.path.begin(), a.path.begin() + static_cast<long>(cp));
    const int ia = a.path[cp];
    const int ib = b.path[cp];
    const Node& c = model.nodeAt(container);
    const Node& blockB = model.nodeAt(b.path);
    // The text after the deletion's end closes the joined textblock.
    const inl::Inline tail = inl::slice(blockB.content, b.parentOffset, inl::size(blockB.content));
    Remainder right = removeBefore(c.content[static_cast<std::size_t>(ib)], b.path, cp + 1);
    // The loose blocks follow the joined textblock: inside its container, or right after it when it
    // stands in the common container itself.
    const bool leftIsTextblock = a.path.size() == cp + 1;
    std::vector<Node> nodes;
    // The left branch keeps everything up to from and ends with tail. When the left textblock is
    // nested, the loose blocks go inside its container.
    nodes.push_back(truncateAfter(c.content[static_cast<std::size_t>(ia)], a.path, cp + 1, a.parentOffset,
        tail, leftIsTextblock ? std::vector<Node> {} : right.loose));
    if (leftIsTextblock) {
        nodes.insert(nodes.end(), right.loose.begin(), right.loose.end());
    }
    // Where nothing is kept of the right-hand block, the block after it now meets the joined blocks.
    int end = ib + 1;
    // Children ia..ib are replaced, and the kept remainder of the right branch follows the joined
    // blocks. If nothing is kept and the next sibling is a list of the same kind as the last new
    // block, that sibling joins the replacement so joinAdjacentLists can merge it.
    if (right.kept) {
        nodes.push_back(std::move(*right.kept));
    } else if (end < static_cast<int>(c.content.size()) && !nodes.empty()
        && sameKindLists(nodes.back(), c.content[static_cast<std::size_t>(end)])) {
        nodes.push_back(c.content[static_cast<std::size_t>(end)]);
        ++end;
    }
    // Children strictly between ia and ib never enter nodes, so they are deleted. repairBlocks
    // runs before lists are joined.
    nodes = repairBlocks(std::move(nodes));
    joinAdjacentLists(nodes);
    tr.apply(Step::replaceBlocks(container, ia, end, std::move(nodes)));
    // Nothing before from moved, so from is still the join point.
    tr.setSelection(Selection::cursor(from));
}

void deleteSelection(Transaction& tr)
{
    const Selection sel = tr.selection;
    DocumentModel& model = tr.model();
    switch (sel.kind) {
    case Selection::Kind::All: {
        std::vector<Node> fresh;
        // Under the title rule the first block keeps its type and attributes but loses its text,
        // and an empty paragraph follows it.
        if (tr.titleRule()) {
            Node title = model.doc().content.front();
            title.content.clear();
            fresh = { std::move(title), Node::make(NodeType::Paragraph) };
        } else {
            fresh = { Node::make(NodeType::Paragraph) };
        }
        tr.apply(Step::replaceBlocks({}, 0, static_cast<int>(model.doc().content.size()), std::move(fresh)));
        // Position 1 is the first content position of the first block.
        tr.setSelection(Selection::cursor(1));
        return;
    }
    case Selection::Kind::Node: {
        // A node selection's anchor lies just before the node, so the resolved index is the node's
        // child index in its parent.
        const ResolvedPos r = model.resolve(sel.anchor);
        if (r.inTextblock() || r.index >= static_cast<int>(r.parent->content.size())) {
            return;
        }
        NodePath path = r.path;
        path.push_back(r.index);
        // The title and the block below it are never removed this way.
        if (isTitle(tr, path) || isBelowTitle(tr, path)) {
            return;
        }
        removeLeafBlock(tr, path);
        // The old anchor may lie beyond the shrunken document, so it is clamped before a nearby
        // selection is searched, preferring the left.
        tr.setSelection(selectionNear(model, std::min(sel.anchor, model.size()), -1));
        return;
    }
    // A gap cursor is empty, so there is nothing to delete.
    case Selection::Kind::Gap:
        return;
    case Selection::Kind::Text:
        if (sel.anchor != sel.head) {
            deleteTextRange(tr, sel.from(), sel.to());
        }
        return;
    }
}

// Tries to leave a text cursor inside a textblock. A gap cursor gets a new empty paragraph at its
// index, a selected node is replaced by an empty paragraph, and any other selection is deleted
// first. If the cursor is still outside a textblock, the nearest selection is taken. A gap found
// there is turned into a paragraph by one more call, which takes the gap branch and stops.
void prepareCursor(Transaction& tr)
{
    const Selection sel = tr.selection;
    DocumentModel& model = tr.model();
    if (sel.kind == Selection::Kind::Gap) {
        const ResolvedPos r = model.resolve(sel.head);
        insertParagraphAt(tr, r.path, r.index);
        return;
    }
    if (sel.kind == Selection::Kind::Node) {
        const ResolvedPos r = model.resolve(sel.anchor);
        // When this fails the selection stays a node selection; callers check inTextblock
        // afterwards.
        if (!r.inTextblock() && r.index < static_cast<int>(r.parent->content.size())) {
            NodePath path = r.path;
            tr.apply(Step::replaceBlocks(path, r.index, r.index + 1, { Node::make(NodeType::Paragraph) }));
            tr.setSelection(Selection::cursor(model.contentStart(childOf(path, r.index))));
        }
        return;
    }
    deleteSelection(tr);
    if (!model.resolve(tr.selection.head).inTextblock()) {
        tr.setSelection(selectionNear(model, tr.selection.head));
        if (tr.selection.kind == Selection::Kind::Gap) {
            prepareCursor(tr);
        }
    }
}

Marks marksAtCursor(const Transaction& tr)
{
    const ResolvedPos r = tr.model().resolve(tr.selection.head);
    // Code blocks carry no marks.
    if (!r.inTextblock() || r.parent->type == NodeType::CodeBlock) {
        return 0;
    }
    // Stored marks, set by a toggle at an empty cursor, win over the marks of the surrounding
    // text.
    if (tr.storedMarks) {
        return *tr.storedMarks;
    }
    return inl::marksAt(r.parent->content, r.parentOffset);
}

NodePath insertInline(Transaction& tr, inl::Inline nodes)
{
    // Returns the textblock's path, or an empty path when nothing was inserted.
    if (!editableAround(tr)) {
        return {};
    }
    prepareCursor(tr);
    const ResolvedPos r = tr.model().resolve(tr.selection.head);
    if (!r.inTextblock()) {
        return {};
    }
    // The nodes are converted for the target block's type before their size is taken, so the
    // cursor lands after what was actually inserted.
    nodes = inlineFor(r.parent->type, nodes);
    const int size = inl::size(nodes);
    const NodePath path = r.path;
    // Taken before the step; text before the insertion point does not move, so pos + size is the
    // end of the insertion.
    const int pos = r.pos;
    tr.apply(Step::replaceText(path, r.parentOffset, r.parentOffset, std::move(nodes)));
    tr.setSelection(Selection::cursor(pos + size));
    return path;
}

namespace {

// What Backspace (direction -1) and Delete (+1) share before they look at the text: a selection is
// deleted; at a gap cursor the rule on that side goes. Returns the handled result when that settled
// the key, nothing when the cursor stands in a textblock's text.
std::optional<bool> deleteEntry(Transaction& tr, int direction)
{
    // false tells the caller the key was not handled; true means it was, even when nothing
    // changed.
    if (!editableAround(tr)) {
        return false;
    }
    const Selection sel = tr.selection;
    DocumentModel& model = tr.model();
    if (!sel.empty()) {
        deleteSelection(tr);
        return true;
    }
    const ResolvedPos r = model.resolve(sel.head);
    if (sel.kind == Selection::Kind::Gap) {
        // Backspace looks at the child before the gap and Delete at the child after it; only a
        // horizontal rule is removed.
        const int index = direction < 0 ? r.index - 1 : r.index;
        if (index >= 0 && index < static_cast<int>(r.parent->content.size())
            && r.parent->content[static_cast<std::size_t>(index)].type == NodeType::HorizontalRule) {
            removeLeafBlock(tr, childOf(r.path, index));
            // Delete maps the old head with assoc -1, keeping it at the left edge of the removed
            // rule, and searches rightwards. Backspace uses mapPos's default and searches
            // leftwards.
            tr.setSelection(direction < 0 ? selectionNear(model, tr.mapPos(sel.head), -1)
                                          : selectionNear(model, tr.mapPos(sel.head, -1), 1));
        }
        return true;
    }
    // A cursor outside textblocks is swallowed without a change.
    if (!r.inTextblock()) {
        return true;
    }
    return std::nullopt;
}

} // namespace

bool backspace(Transaction& tr)
{
    if (const auto settled = deleteEntry(tr, -1)) {
        return *settled;
    }
    const Selection sel = tr.selection;
    DocumentModel& model = tr.model();
    const ResolvedPos r = model.resolve(sel.head);
    const Node& block = *r.parent;
    // Backspace in an empty code block first turns it into a paragraph; the template drops the
    // language.
    if (block.type == NodeType::CodeBlock && block.content.empty()) {
        tr.apply(Step::setNode(r.path, blockTemplate(NodeType::Paragraph)));
        return true;
    }
    // Inside the text one character goes (two units for a surrogate pair), and the cursor moves
    // back by the same count.
    if (r.parentOffset > 0) {
        const int n = unitsBefore(block, r.parentOffset);
        tr.apply(Step::replaceText(r.path, r.parentOffset - n, r.parentOffset, {}));
        tr.setSelection(Selection::cursor(r.pos - n));
        return true;
    }
    // At the title's start nothing is joined into what lies before.
    if (isTitle(tr, r.path) || r.path.empty()) {
        return true;
    }
    const NodePath parentPath = parentOf(r.path);
    const Node& parent = model.nodeAt(parentPath);
    const int index = r.path.back();
    // At the start of an item's first paragraph, the item is lifted out of its list instead of
    // joined.
    if (parent.type == NodeType::ListItem && index == 0) {
        liftListItems(tr, parentOf(parentPath), parentPath.back(), parentPath.back() + 1);
        return true;
    }
    // Likewise, the first block of a quote is unwrapped.
    if (parent.type == NodeType::Blockquote && index == 0) {
        unwrapQuote(tr, parentPath, 0, 1);
        return true;
    }
    const auto prev = previousLeafBlock(model, r.path);
    if (!prev) {
        return true;
    }
    // A rule before the block is deleted instead of joined. The cursor is mapped because the
    // rule's positions vanish before it.
    if (prev->isRule) {
        removeLeafBlock(tr, prev->path);
        tr.setSelection(Selection::cursor(tr.mapPos(sel.head)));
        return true;
    }
    // Joining the block below the title into the title would make the next block the one below the
    // title. That is allowed only when that block exists and is a paragraph; otherwise the cursor
    // just moves to the end of the previous block.
    if (isBelowTitle(tr, r.path)) {
        const Node& doc = model.doc();
        if (doc.content.size() < 3 || doc.content[2].type != NodeType::Paragraph) {
            tr.setSelection(
                Selection::cursor(model.contentStart(prev->path) + contentSize(model.nodeAt(prev->path))));
            return true;
        }
    }
    // Joins by deleting from the end of the previous leaf block's text to the cursor;
    // deleteTextRange handles any nesting between the two.
    const int end = model.contentStart(prev->path) + contentSize(model.nodeAt(prev->path));
    deleteTextRange(tr, end, sel.head);
    return true;
}

bool deleteForward(Transaction& tr)
{
    if (const auto settled = deleteEntry(tr, 1)) {
        return *settled;
    }
    const Selection sel = tr.selection;
    DocumentModel& model = tr.model();
    const ResolvedPos r = model.resolve(sel.head);
    const Node& block = *r.parent;
    const int size = inl::size(block.content);
    // Before the end of the text one character goes, and the cursor position stays.
    if (r.parentOffset < size) {
        const int n = unitsAfter(block, r.parentOffset);
        tr.apply(Step::replaceText(r.path, r.parentOffset, r.parentOffset + n, {}));
        tr.setSelection(Selection::cursor(r.pos));
        return true;
    }
    const auto next = nextLeafBlock(model, r.path);
    if (!next) {
        return true;
    }
    if (next->isRule) {
        removeLeafBlock(tr, next->path);
        // The rule lies after the cursor, so the cursor's position is unchanged.
        tr.setSelection(Selection::cursor(sel.head));
        return true;
    }
    // Joining from the title into the block below follows the same guard as Backspace there.
    if (isTitle(tr, r.path) && isBelowTitle(tr, next->path)) {
        const Node& doc = model.doc();
        if (doc.content.size() < 3 || doc.content[2].type != NodeType::Paragraph) {
            return true;
        }
    }
    deleteTextRange(tr, sel.head, model.contentStart(next->path));
    return true;
}

bool deleteWord(Transaction& tr, int direction)
{
    if (!editableAround(tr)) {
        return false;
    }
    const Selection sel = tr.selection;
    const ResolvedPos r = tr.model().resolve(sel.head);
    if (!sel.empty() || sel.kind != Selection::Kind::Text || !r.inTextblock()) {
        return direction < 0 ? backspace(tr) : deleteForward(tr);
    }
    const Node& block = *r.parent;
    const int size = inl::size(block.content);
    // At either edge of the text the plain key runs, which joins with the neighbouring block.
    if ((direction < 0 && r.parentOffset == 0) || (direction > 0 && r.parentOffset == size)) {
        return direction < 0 ? backspace(tr) : deleteForward(tr); // joins with the block beside
    }
    // The same word stops as Ctrl+←/→: backwards over blanks to the start of the word before;
    // forwards over the rest of the word and the blanks after it.
    const QString text = inl::text(block.content, 0, size);
    const int to = direction < 0 ? words::previousWordStop(text, r.parentOffset)
                                 : words::nextWordStop(text, r.parentOffset);
    // Example: cursor at offset 10 with a backward stop at 4 deletes [4, 10) and puts the cursor 6
    // positions back. Forwards, a equals the offset and the cursor stays.
    const int a = std::min(r.parentOffset, to);
    const int b = std::max(r.parentOffset, to);
    tr.apply(Step::replaceText(r.path, a, b, {}));
    tr.setSelection(Selection::cursor(r.pos - (r.parentOffset - a)));
    return true;
}

bool markActive(const DocumentModel& model, const Selection& sel, Mark mark)
{
    // True only when at least one non-code textblock in the range can carry the mark and each such
    // part carries it throughout. An eligible part without full coverage answers false at once,
    // and a range with nothing eligible gives false.
    bool eligible = false;
    for (const NodePath& path : textblocksBetween(model, sel.from(), sel.to())) {
        const Node& block = model.nodeAt(path);
        if (block.type == NodeType::CodeBlock) {
            continue;
        }
        const int start = model.contentStart(path);
        const int size = inl::size(block.content);
        // The selection is clamped into each block's content, so blocks cut by the selection count
        // only their selected part.
        const inl::MarkCoverage c = inl::coverage(block.content, std::clamp(sel.from() - start, 0, size),
            std::clamp(sel.to() - start, 0, size), mark);
        if (c.eligible && !c.everywhere) {
            return false;
        }
        eligible = eligible || c.eligible;
    }
    return eligible;
}

Marks activeMarks(const DocumentModel& model, const Selection& sel, std::optional<Marks> storedMarks)
{
    // At a cursor the answer matches marksAtCursor, but with the given stored marks.
    if (sel.empty()) {
        const ResolvedPos r = model.resolve(sel.head);
        if (!r.inTextblock() || r.parent->type == NodeType::CodeBlock) {
            return 0;
        }
        return storedMarks ? *storedMarks : inl::marksAt(r.parent->content, r.parentOffset);
    }
    Marks result = 0;
    // Marks are single bits, and each of the kMarkCount bits is tested over the selection.
    for (int bit = 0; bit < kMarkCount; ++bit) {
        const Mark mark = static_cast<Mark>(1 << bit);
        if (markActive(model, sel, mark)) {
            result |= mark;
        }
    }
    return result;
}

bool toggleMark(Transaction& tr, Mark mark)
{
    if (!editableAround(tr)) {
        return false;
    }
    const Selection sel = tr.selection;
    DocumentModel& model = tr.model();
    // A gap cursor has no text to mark; the key still counts as handled.
    if (sel.kind == Selection::Kind::Gap) {
        return true;
    }
    if (sel.empty()) {
        const ResolvedPos r = model.resolve(sel.head);
        if (!r.inTextblock() || r.parent->type == NodeType::CodeBlock) {
            return true;
        }
        Marks current = marksAtCursor(tr);
        // At a cursor only the stored marks change: a present mark is removed, an added code mark
        // replaces every other mark, and another mark is not added while code is present. Example:
        // bold and italic plus code give code alone, while code plus bold stays code.
        if (current & mark) {
            current &= static_cast<Marks>(~mark);
        } else if (mark == MarkCode) {
            current = MarkCode;
        } else if (!(current & MarkCode)) {
            current |= mark;
        }
        tr.setStoredMarks(current);
        return true;
    }
    // The same rule as the toolbar's state: active → removed everywhere, else added where it can go.
    const bool active = markActive(model, sel, mark);
    // Ranges are collected from the unchanged tree first. Mark steps never move positions, so each
    // collected path and range stays valid while the steps run.
    std::vector<std::pair<NodePath, std::pair<int, int>>> parts;
    for (const NodePath& path : textblocksBetween(model, sel.from(), sel.to())) {
        const Node& block = model.nodeAt(path);
        if (block.type == NodeType::CodeBlock) {
            continue;
        }
        const int start = model.contentStart(path);
        const int size = inl::size(block.content);
        const int a = std::clamp(sel.from() - start, 0, size);
        const int b = std::clamp(sel.to() - start, 0, size);
        if (a < b) {
            parts.push_back({ path, { a, b } });
        }
    }
    for (const auto& [path, range] : parts) {
        tr.apply(active ? Step::removeMark(path, range.first, range.second, mark)
                        : Step::addMark(path, range.first, range.second, mark));
    }
    // The selection is set again unchanged, since mark steps move no positions.
    tr.setSelection(sel);
    return true;
}

bool hardBreak(Transaction& tr)
{
    if (!editableAround(tr)) {
        return false;
    }
    const ResolvedPos r = tr.model().resolve(tr.selection.head);
    // In a code block the key leaves the block through exitCode.
    if (r.inTextblock() && r.parent->type == NodeType::CodeBlock) {
        return exitCode(tr);
    }
    // Read before inserting and stored again afterwards, so typing continues with the marks the
    // cursor had before the break.
    const Marks marks = marksAtCursor(tr);
    insertInline(tr, { Node::make(NodeType::HardBreak) });
    tr.setStoredMarks(marks);
    return true;
}

bool arrowRight(Transaction& tr)
{
    if (!editableAround(tr)) {
        return false;
    }
    const Selection sel = tr.selection;
    // Acts only at an empty text cursor at the very end of a textblock whose last inline node is
    // code-marked text; every other case returns false to the caller.
    if (sel.kind != Selection::Kind::Text || !sel.empty()) {
        return false;
    }
    const ResolvedPos r = tr.model().resolve(sel.head);
    if (!r.inTextblock() || r.parent->type == NodeType::CodeBlock || r.parent->content.empty()) {
        return false;
    }
    const Node& last = r.parent->content.back();
    if (r.parentOffset != inl::size(r.parent->content) || last.type != NodeType::Text
        || !(last.marks & MarkCode)) {
        return false;
    }
    // Appends a space node from Node::makeText after the code text and moves the cursor past it.
    // Stored marks are cleared so they do not override the marks there.
    tr.apply(
        Step::replaceText(r.path, r.parentOffset, r.parentOffset, { Node::makeText(QStringLiteral(" ")) }));
    tr.setSelection(Selection::cursor(sel.head + 1));
    tr.setStoredMarks(std::nullopt);
    return true;
}

void insertBlocks(Transaction& tr, std::vector<Node> blocks)
{
    if (blocks.empty() || !editableAround(tr)) {
        return;
    }
    prepareCursor(tr);
    DocumentModel& model = tr.model();
    const ResolvedPos r = model.resolve(tr.selection.head);
    if (!r.inTextblock()) {
        return;
    }
    const NodePath path = r.path;
    const Node& block = *r.parent;
    if (block.type == NodeType::CodeBlock) {
        // Into a code block only text goes: each block's plainText, joined by newlines.
        QString text;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            text += (i ? QStringLiteral("\n") : QString()) + plainText(blocks[i]);
        }
        if (!text.isEmpty()) {
            insertInline(tr, { Node::makeText(text) });
        }
        return;
    }
    auto mergeable = [](const Node& node) { return node.type == NodeType::Paragraph; };
    // Pasted into the empty title line, the first block's text becomes the title (a heading of any
    // level or a paragraph): the title line stays the one heading above the text. The empty paragraph
    // a new note keeps below it makes way for the pasted blocks (the title rule puts one back where
    // the block after the title is no paragraph).
    bool dropEmptyBelow = false;
    // The first pasted textblock becomes a paragraph with the same content, so it merges inline
    // into the empty title. A code block is excluded.
    if (isTitle(tr, path) && block.content.empty() && isTextblockType(blocks.front().type)
        && blocks.front().type != NodeType::CodeBlock) {
        blocks.front() = Node::make(NodeType::Paragraph, blocks.front().content);
        const Node& doc = model.doc();
        // The empty paragraph below the title is dropped only when more than one block is pasted.
        dropEmptyBelow = blocks.size() > 1 && doc.content.size() > 1
            && doc.content[1].type == NodeType::Paragraph && doc.content[1].content.empty();
    }
    if (dropEmptyBelow) {
        tr.apply(Step::replaceBlocks({}, 1, 2, {}));
    }
    // A lone paragraph is plain inline text at the cursor.
    if (blocks.size() == 1 && mergeable(blocks.front())) {
        insertInline(tr, blocks.front().content);
        return;
    }
    const NodePath parentPath = parentOf(path);
    const int index = path.back();
    const int offset = r.parentOffset;
    const int size = inl::size(block.content);
    const inl::Inline tail = inl::slice(block.content, offset, size);
    // Protected blocks (the title, the block below it and an item's first paragraph) are split and
    // filled but never replaced outright.
    const bool protectedBlock = isTitle(tr, path) || isBelowTitle(tr, path)
        || (model.nodeAt(parentPath).type == NodeType::ListItem && index == 0);
    // An empty block that may change is replaced by the pasted blocks outright.
    if (size == 0 && !protectedBlock && !mergeable(blocks.front())) {
        const int count = static_cast<int>(blocks.size());
        tr.apply(Step::replaceBlocks(parentPath, index, index + 1, std::move(blocks)));
        // The cursor goes near the end of the last pasted block, searching leftwards from the
        // position after it.
        tr.setSelection(selectionNear(model, model.childPos(parentPath, index + count), -1));
        return;
    }
    inl::Inline head;
    // A leading paragraph merges into the current block at the cursor. The next step replaces the
    // tail with it, and the tail is added back after the pasted blocks.
    if (mergeable(blocks.front())) {
        head = blocks.front().content;
        blocks.erase(blocks.begin());
    }
    tr.apply(Step::replaceText(path, offset, size, inlineFor(block.type, head)));
    bool tailMerged = false;
    // The tail joins a trailing pasted paragraph. Otherwise it gets a block of its own, of the
    // current block's type, or a paragraph when splitting the title or a heading.
    if (!blocks.empty() && mergeable(blocks.back())) {
        Node& last = blocks.back();
        last.content = inl::replace(last.content, inl::size(last.content), inl::size(last.content), tail);
        tailMerged = true;
    } else if (!tail.empty() || blocks.empty()) {
        Node rest = blockTemplate(isTitle(tr, path) || model.nodeAt(path).type == NodeType::Heading
                ? NodeType::Paragraph
                : model.nodeAt(path).type);
        rest.content = tail;
        blocks.push_back(std::move(rest));
        tailMerged = true;
    }
    const int count = static_cast<int>(blocks.size());
    const int tailSize = inl::size(tail);
    tr.apply(Step::replaceBlocks(parentPath, index + 1, index + 1, std::move(blocks)));
    if (tailMerged) {
        const NodePath last = childOf(parentPath, index + count);
        // The cursor goes just before the tail: the end of the last new block minus the tail's
        // size. Example: a last block of 12 content units ending in a 5-unit tail puts the cursor
        // 7 units into it.
        tr.setSelection(
            Selection::cursor(model.contentStart(last) + contentSize(model.nodeAt(last)) - tailSize));
    } else {
        // Without a tail block, the cursor goes near the end of the pasted blocks.
        tr.setSelection(selectionNear(model, model.childPos(parentPath, index + 1 + count), -1));
    }
}

} // namespace kavro::commands
