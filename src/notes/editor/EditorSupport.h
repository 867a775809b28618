#pragma once
// Shared helpers of the editing commands: structure repair, the title-line rule, finding textblocks
// and valid selections, and keeping a cursor on its textblock across a structural replacement.
#include "notes/editor/Transaction.h"

#include <optional>

namespace kavro::support {

// Content rule check of the whole tree (`heading paragraph block*` at the top when `titleRule`).
bool followsContentRules(const Node& doc, bool titleRule);
// The doc begins with a heading followed by a paragraph: the title line rule applies to this document.
bool hasTitleShape(const Node& doc);

// Whether a command may change the tree around the selection. A note can read but break the
// structure rules (a root that is not a doc, an item directly under the doc, an empty quote…): the
// commands then refuse to work next to such a block (the top-level blocks the selection touches and
// one on either side), so they never act on a shape they were not written for. Blocks further away
// are edited as usual.
bool editableAround(const Transaction& tr);

// The sibling range of blocks the selection touches, at the level of the innermost container that
// holds both ends (a select-all reaches from the first to the last textblock).
struct BlockRange {
    NodePath path;
    int from = 0;
    int to = 0;
};
std::optional<BlockRange> selectedBlockRange(const DocumentModel& model, const Selection& sel);
// The textblocks the selection touches, in document order (none for a gap cursor).
std::vector<NodePath> selectedTextblocks(const DocumentModel& model, const Selection& sel);
// The path of the innermost ancestor of `path` of the given type (the node itself not included).
std::optional<NodePath> innermostAncestor(const DocumentModel& model, const NodePath& path, NodeType type);

bool isTitle(const Transaction& tr, const NodePath& path);
bool isBelowTitle(const Transaction& tr, const NodePath& path);

// Repairs a block subtree built by a command: empty containers vanish (returns false), a list item
// that does not begin with a paragraph gets an empty one in front.
bool repairBlock(Node& node);
std::vector<Node> repairBlocks(std::vector<Node> nodes);
// Restores `heading paragraph` at the top of the doc when the title rule applies.
void enforceTitleRule(Transaction& tr);

// Paths of the textblocks that overlap [from, to], in document order.
std::vector<NodePath> textblocksBetween(const DocumentModel& model, int from, int to);
// The nearest textblock strictly before / after the textblock at `path` in document order, and
// whether a horizontal rule lies between (then that rule's path is returned instead).
struct Neighbour {
    NodePath path;
    bool isRule = false;
};
std::optional<Neighbour> previousLeafBlock(const DocumentModel& model, const NodePath& textblock);
std::optional<Neighbour> nextLeafBlock(const DocumentModel& model, const NodePath& textblock);

// A valid selection at or near `pos`: a cursor in a textblock, or a gap cursor beside a rule.
Selection selectionNear(const DocumentModel& model, int pos, int dir = 1);
bool isValidGap(const DocumentModel& model, int pos);
// Clamps and repairs any selection so that it points at valid places of the current tree.
Selection validSelection(const DocumentModel& model, const Selection& sel);

// Replaces children [from, to) of the container at `path`, keeping the selection on the same
// textblocks (by their order inside the replaced range) when the replacement keeps them.
void replaceBlocksKeepingSelection(
    Transaction& tr, const NodePath& path, int from, int to, std::vector<Node> nodes);

// Converts inline content for a textblock of type `target`.
inl::Inline inlineFor(NodeType target, const inl::Inline& content);
// The parent path of `path` and its last index.
inline NodePath parentOf(const NodePath& path)
{
    return NodePath(path.begin(), path.end() - 1);
}
inline NodePath childOf(const NodePath& path, int index)
{
    NodePath out = path;
    out.push_back(index);
    return out;
}

} // namespace kavro::support
