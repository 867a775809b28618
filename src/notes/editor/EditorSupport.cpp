/*
 * Helpers that the editing commands share over a DocumentModel and a Transaction: validators of
 * the content rules, the title rule that keeps a heading and then a paragraph at the top, and
 * searches for textblocks by path or by position range. They also find neighbouring leaf blocks
 * and valid selections, and repair subtrees that commands build. The position walks treat each
 * child as spanning nodeSize positions, with a non-leaf's content starting one position after its
 * start. replaceBlocksKeepingSelection records the selection ends as an ordinal textblock plus an
 * offset before applying its step, then finds that textblock again in the new content.
 */
#include "notes/editor/EditorSupport.h"

namespace kavro::support {
namespace {

// Each text child must be non-empty, a code block's text must carry no marks, and the code mark
// may not be combined with another mark; the only other child allowed is a hard break outside a
// code block.
bool inlineValid(const Node& block)
{
    for (const Node& child : block.content) {
        if (child.type == NodeType::Text) {
            if (child.text.isEmpty()) {
                return false;
            }
            if (block.type == NodeType::CodeBlock && child.marks != 0) {
                return false;
            }
            // A mark set holding MarkCode together with any other bit fails here.
            if ((child.marks & MarkCode) && child.marks != MarkCode) {
                return false;
            }
        } else if (child.type != NodeType::HardBreak || block.type == NodeType::CodeBlock) {
            return false;
        }
    }
    return true;
}

// Recursive check of one block. Quotes and lists must be non-empty, and each list child must be a
// ListItem that begins with a paragraph. Any type not named, including a ListItem met outside a
// list, falls to default and fails.
bool blockValid(const Node& node)
{
    switch (node.type) {
    case NodeType::Paragraph:
    case NodeType::Heading:
    case NodeType::CodeBlock:
        return inlineValid(node);
    case NodeType::HorizontalRule:
        return node.content.empty();
    case NodeType::Blockquote:
        if (node.content.empty()) {
            return false;
        }
        for (const Node& child : node.content) {
            if (!isBlockType(child.type) || !blockValid(child)) {
                return false;
            }
        }
        return true;
    case NodeType::BulletList:
    case NodeType::OrderedList:
        if (node.content.empty()) {
            return false;
        }
        for (const Node& item : node.content) {
            if (item.type != NodeType::ListItem || item.content.empty()
                || item.content.front().type != NodeType::Paragraph) {
                return false;
            }
            // Every child of the item is checked, including the leading paragraph.
            for (const Node& child : item.content) {
                if (!isBlockType(child.type) || !blockValid(child)) {
                    return false;
                }
            }
        }
        return true;
    default:
        return false;
    }
}

// A textblock counts as 1 without looking at its children; any other node sums the counts of its
// children.
int countTextblocks(const Node& node)
{
    if (isTextblockType(node.type)) {
        return 1;
    }
    int total = 0;
    for (const Node& child : node.content) {
        total += countTextblocks(child);
    }
    return total;
}

// Finds the n-th textblock (0-based) under `node`, appending the route to `path`.
bool findTextblock(const Node& node, int& n, NodePath& path)
{
    // n is passed by reference, so the countdown carries on from one subtree into the next; on a
    // miss the index pushed for that subtree is popped again.
    for (int i = 0; i < static_cast<int>(node.content.size()); ++i) {
        const Node& child = node.content[static_cast<std::size_t>(i)];
        if (isTextblockType(child.type)) {
            if (n == 0) {
                path.push_back(i);
                return true;
            }
            --n;
        } else if (!isLeafType(child.type)) {
            path.push_back(i);
            if (findTextblock(child, n, path)) {
                return true;
            }
            path.pop_back();
        }
    }
    return false;
}

// start is the position of node's content start. Each child spans [pos, end], and a child that
// merely touches [from, to] at a boundary is still entered.
void collectTextblocks(
    const Node& node, int start, int from, int to, NodePath& path, std::vector<NodePath>& out)
{
    int pos = start;
    for (int i = 0; i < static_cast<int>(node.content.size()); ++i) {
        const Node& child = node.content[static_cast<std::size_t>(i)];
        const int size = nodeSize(child);
        const int end = pos + size;
        if (end >= from && pos <= to) {
            path.push_back(i);
            if (isTextblockType(child.type)) {
                // Only the textblock's content [pos + 1, end - 1] counts. A paragraph at 0 of size
                // 5 has content 1..4, so with from = to = 5 it passes the outer test but is not
                // collected.
                if (pos + 1 <= to && end - 1 >= from) {
                    out.push_back(path);
                }
            } else if (!isLeafType(child.type)) {
                collectTextblocks(child, pos + 1, from, to, path, out);
            }
            path.pop_back();
        }
        pos = end;
        // Children further right all start beyond to.
        if (pos > to) {
            break;
        }
    }
}

// Deepest first (dir > 0) or last (dir < 0) leaf block inside a container, with its relative path.
std::optional<Neighbour> edgeLeaf(const Node& node, NodePath path, int dir)
{
    // Textblocks and rules are the leaf blocks that end the search; isRule tells the two apart.
    if (isTextblockType(node.type) || node.type == NodeType::HorizontalRule) {
        return Neighbour { path, node.type == NodeType::HorizontalRule };
    }
    const int count = static_cast<int>(node.content.size());
    // Children are tried from the near edge in direction dir; a child holding no leaf block is
    // skipped.
    for (int k = 0; k < count; ++k) {
        const int i = dir > 0 ? k : count - 1 - k;
        NodePath child = path;
        child.push_back(i);
        if (auto found = edgeLeaf(node.content[static_cast<std::size_t>(i)], child, dir)) {
            return found;
        }
    }
    return std::nullopt;
}

// Climbs from the textblock one level at a time, scanning the siblings after (dir 1) or before
// (dir -1) its index. The first sibling that holds a leaf block gives the result. For {2, 0} with
// dir -1 it scans container {2} before index 0, then doc children 1 and 0.
std::optional<Neighbour> leafBeside(const DocumentModel& model, const NodePath& textblock, int dir)
{
    NodePath path = textblock;
    while (!path.empty()) {
        const int index = path.back();
        path.pop_back();
        const Node& container = model.nodeAt(path);
        const int count = static_cast<int>(container.content.size());
        for (int i = index + dir; i >= 0 && i < count; i += dir) {
            if (auto found
                = edgeLeaf(container.content[static_cast<std::size_t>(i)], childOf(path, i), dir)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

} // namespace

bool hasTitleShape(const Node& doc)
{
    return doc.type == NodeType::Doc && doc.content.size() >= 2 && doc.content[0].type == NodeType::Heading
        && doc.content[1].type == NodeType::Paragraph;
}

// Every top-level child must be a block type that passes blockValid; an empty doc passes when
// titleRule is false.
bool followsContentRules(const Node& doc, bool titleRule)
{
    if (doc.type != NodeType::Doc) {
        return false;
    }
    if (titleRule && !hasTitleShape(doc)) {
        return false;
    }
    for (const Node& child : doc.content) {
        if (!isBlockType(child.type) || !blockValid(child)) {
            return false;
        }
    }
    return true;
}

// A model marked sound at load skips the check. Otherwise only the top-level blocks from one
// before the selection to one after must be structureSound; a select-all checks all of them.
bool editableAround(const Transaction& tr)
{
    const DocumentModel& model = tr.model();
    if (model.soundAtLoad()) {
        return true;
    }
    const Node& doc = model.doc();
    if (doc.type != NodeType::Doc) {
        return false;
    }
    const int count = static_cast<int>(doc.content.size());
    int first = 0;
    int last = count - 1;
    const Selection sel = tr.selection;
    if (sel.kind != Selection::Kind::All) {
        // Between top-level blocks `index` is the block after the position; the one before is
        // covered by the neighbour on that side.
        auto top = [&](int pos) {
            const ResolvedPos r = model.resolve(pos);
            return r.path.empty() ? r.index : r.path[0];
        };
        // With a cursor inside top block 3 this gives first = 2 and last = 4; at a position
        // between blocks 2 and 3, top() returns 3 as well.
        first = top(sel.from()) - 1;
        last = top(sel.to()) + 1;
    }
    // The bounds are clamped to the doc, and an empty doc passes because the loop does not run.
    for (int i = std::max(first, 0); i <= std::min(last, count - 1); ++i) {
        if (!structureSound(doc.content[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    return true;
}

std::optional<BlockRange> selectedBlockRange(const DocumentModel& model, const Selection& sel)
{
    if (sel.kind == Selection::Kind::Gap) {
        return std::nullopt;
    }
    ResolvedPos a = model.resolve(sel.from());
    ResolvedPos b = model.resolve(sel.to());
    // A select-all is narrowed to the content starts of the first and last textblocks, so the
    // range spans every top-level textblock container.
    if (sel.kind == Selection::Kind::All) {
        const auto all = textblocksBetween(model, 0, model.size());
        if (all.empty()) {
            return std::nullopt;
        }
        a = model.resolve(model.contentStart(all.front()));
        b = model.resolve(model.contentStart(all.back()));
    }
    // Both ends must lie inside textblocks; a gap cursor or a rule selection yields no range.
    if (!a.inTextblock() || !b.inTextblock() || a.path.empty() || b.path.empty()) {
        return std::nullopt;
    }
    if (a.path == b.path) {
        return BlockRange { parentOf(a.path), a.path.back(), a.path.back() + 1 };
    }
    // cp is the length of the common path prefix. For a = {1, 0, 0} and b = {1, 2, 0}, cp = 1 and
    // the range is children [0, 3) of {1}.
    std::size_t cp = 0;
    while (cp < a.path.size() && cp < b.path.size() && a.path[cp] == b.path[cp]) {
        ++cp;
    }
    if (cp >= a.path.size() || cp >= b.path.size()) {
        return std::nullopt; // one textblock inside the other: only in a tree that reads but is broken
    }
    return BlockRange { NodePath(a.path.begin(), a.path.begin() + static_cast<long>(cp)), a.path[cp],
        b.path[cp] + 1 };
}

std::vector<NodePath> selectedTextblocks(const DocumentModel& model, const Selection& sel)
{
    if (sel.kind == Selection::Kind::Gap) {
        return {};
    }
    return textblocksBetween(model, sel.from(), sel.to());
}

std::optional<NodePath> innermostAncestor(const DocumentModel& model, const NodePath& path, NodeType type)
{
    // Tries the prefixes from longest to shortest, stopping at length 1, so neither the node
    // itself nor the doc is returned. For {0, 2, 1} it checks {0, 2} and then {0}.
    for (std::size_t d = path.size(); d-- > 1;) {
        NodePath prefix(path.begin(), path.begin() + static_cast<long>(d));
        if (model.nodeAt(prefix).type == type) {
            return prefix;
        }
    }
    return std::nullopt;
}

bool isTitle(const Transaction& tr, const NodePath& path)
{
    // Only top-level index 0 is the title, and only while the transaction applies the title rule.
    return tr.titleRule() && path.size() == 1 && path[0] == 0;
}

bool isBelowTitle(const Transaction& tr, const NodePath& path)
{
    return tr.titleRule() && path.size() == 1 && path[0] == 1;
}

// Textblocks and leaves are kept as they are without inspecting their content. Containers drop
// each child that fails, so removal cascades: a quote holding only an empty list also returns
// false.
bool repairBlock(Node& node)
{
    if (isTextblockType(node.type) || isLeafType(node.type)) {
        return true;
    }
    std::vector<Node> kept;
    kept.reserve(node.content.size());
    for (Node& child : node.content) {
        if (repairBlock(child)) {
            kept.push_back(std::move(child));
        }
    }
    node.content = std::move(kept);
    if (node.content.empty()) {
        return false;
    }
    if (node.type == NodeType::ListItem && node.content.front().type != NodeType::Paragraph) {
        // The list item's content keeps its existing blocks after the inserted empty paragraph.
        node.content.insert(node.content.begin(), Node::make(NodeType::Paragraph));
    }
    return true;
}

std::vector<Node> repairBlocks(std::vector<Node> nodes)
{
    std::vector<Node> out;
    for (Node& node : nodes) {
        if (repairBlock(node)) {
            out.push_back(std::move(node));
        }
    }
    return out;
}

void enforceTitleRule(Transaction& tr)
{
    if (!tr.titleRule()) {
        return;
    }
    const Node& doc = tr.doc();
    // An empty doc gets a level-1 heading and an empty paragraph in one step.
    if (doc.content.empty()) {
        tr.apply(Step::replaceBlocks({}, 0, 0, { Node::heading(1), Node::make(NodeType::Paragraph) }));
        return;
    }
    if (doc.content[0].type != NodeType::Heading) {
        // A first textblock becomes the heading in place; any other first block gets a new heading
        // inserted before it.
        if (isTextblockType(doc.content[0].type)) {
            if (doc.content[0].type == NodeType::CodeBlock) {
                // Code block text is first replaced over its full inline size by its converted
                // form, before the type changes.
                Step s = Step::replaceText(
                    { 0 }, 0, inl::size(doc.content[0].content), inl::fromCode(doc.content[0].content));
                tr.apply(s);
            }
            tr.apply(Step::setNode({ 0 }, blockTemplate(NodeType::Heading)));
        } else {
            tr.apply(Step::replaceBlocks({}, 0, 0, { Node::heading(1) }));
        }
    }
    // Reads tr.doc() again so that it sees the steps just applied; replacing [1, 1) inserts an
    // empty paragraph without removing the block at index 1.
    if (tr.doc().content.size() < 2 || tr.doc().content[1].type != NodeType::Paragraph) {
        tr.apply(Step::replaceBlocks({}, 1, 1, { Node::make(NodeType::Paragraph) }));
    }
}

std::vector<NodePath> textblocksBetween(const DocumentModel& model, int from, int to)
{
    std::vector<NodePath> out;
    NodePath path;
    // Skip whole top-level blocks before `from` using the cached sizes.
    const ResolvedPos r = model.resolve(from);
    // The walk starts at the top-level block that holds from; when from lies between blocks, index
    // gives the block after it.
    const int firstTop = r.path.empty() ? r.index : r.path[0];
    const Node& doc = model.doc();
    int pos = model.childPos({}, firstTop);
    for (int i = firstTop; i < static_cast<int>(doc.content.size()) && pos <= to; ++i) {
        const Node& child = doc.content[static_cast<std::size_t>(i)];
        const int end = pos + nodeSize(child);
        path.push_back(i);
        if (isTextblockType(child.type)) {
            // Same content-overlap test as collectTextblocks, applied at the top level.
            if (pos + 1 <= to && end - 1 >= from) {
                out.push_back(path);
            }
        } else if (!isLeafType(child.type)) {
            collectTextblocks(child, pos + 1, from, to, path, out);
        }
        path.pop_back();
        pos = end;
    }
    return out;
}

std::optional<Neighbour> previousLeafBlock(const DocumentModel& model, const NodePath& textblock)
{
    return leafBeside(model, textblock, -1);
}

std::optional<Neighbour> nextLeafBlock(const DocumentModel& model, const NodePath& textblock)
{
    return leafBeside(model, textblock, 1);
}

bool isValidGap(const DocumentModel& model, int pos)
{
    const ResolvedPos r = model.resolve(pos);
    // A gap cursor is never valid inside a textblock or directly inside a list.
    if (r.inTextblock() || isListType(r.parent->type)) {
        return false;
    }
    const auto& content = r.parent->content;
    const int count = static_cast<int>(content.size());
    const bool ruleBefore
        = r.index > 0 && content[static_cast<std::size_t>(r.index - 1)].type == NodeType::HorizontalRule;
    const bool ruleAfter
        = r.index < count && content[static_cast<std::size_t>(r.index)].type == NodeType::HorizontalRule;
    const bool openBefore = r.index == 0 || ruleBefore;
    const bool openAfter = r.index == count || ruleAfter;
    // Each side must be a rule or the container's edge, and at least one side must be a rule. In
    // [paragraph, rule, paragraph] index 1 fails because a paragraph lies before it; between two
    // rules, or before a rule at index 0, passes.
    return (ruleBefore || ruleAfter) && openBefore && openAfter;
}

Selection selectionNear(const DocumentModel& model, int pos, int dir)
{
    // Positions outside the doc are clamped first.
    pos = std::clamp(pos, 0, model.size());
    const ResolvedPos r = model.resolve(pos);
    if (r.inTextblock()) {
        // Never between the two halves of a character outside the Basic Multilingual Plane.
        const QString around = inl::text(r.parent->content, r.parentOffset - 1, r.parentOffset + 1);
        if (r.parentOffset > 0 && around.size() == 2 && around.at(0).isHighSurrogate()
            && around.at(1).isLowSurrogate()) {
            // Steps one position past the pair in the direction dir, so the cursor is never left
            // between its two halves.
            return Selection::cursor(dir > 0 ? pos + 1 : pos - 1);
        }
        return Selection::cursor(pos);
    }
    if (isValidGap(model, pos)) {
        return Selection::gap(pos);
    }
    // Walk to the nearest textblock edge in the preferred direction, then the other.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int d = attempt == 0 ? dir : -dir;
        // Searches [pos, size] going forward or [0, pos] going back, and takes the textblock
        // nearest to pos.
        const auto found = textblocksBetween(model, d > 0 ? pos : 0, d > 0 ? model.size() : pos);
        if (!found.empty()) {
            const NodePath& path = d > 0 ? found.front() : found.back();
            const int start = model.contentStart(path);
            // Going back, the cursor lands at the end of that textblock's content.
            return Selection::cursor(d > 0 ? start : start + contentSize(model.nodeAt(path)));
        }
    }
    // Reached only when the tree holds no textblock on either side.
    return Selection::gap(0);
}

Selection validSelection(const DocumentModel& model, const Selection& sel)
{
    const int size = model.size();
    switch (sel.kind) {
    case Selection::Kind::All:
        // A select-all is rebuilt for the current size.
        return Selection::all(size);
    case Selection::Kind::Gap:
        if (isValidGap(model, sel.head)) {
            return Selection::gap(std::clamp(sel.head, 0, size));
        }
        return selectionNear(model, sel.head);
    case Selection::Kind::Node: {
        const int pos = std::clamp(sel.anchor, 0, size);
        const ResolvedPos r = model.resolve(pos);
        // Only a rule is selected as a node; anything else is reached through its text.
        if (!r.inTextblock() && r.index < static_cast<int>(r.parent->content.size())
            && r.parent->content[static_cast<std::size_t>(r.index)].type == NodeType::HorizontalRule) {
            // A rule occupies one position, so the node selection spans [pos, pos + 1].
            return Selection::node(pos, pos + 1);
        }
        return selectionNear(model, pos);
    }
    case Selection::Kind::Text:
        break;
    }
    // Each end is resolved on its own; outside a textblock, or at a surrogate pair, the head looks
    // backward first and the anchor forward first.
    const Selection head = selectionNear(model, sel.head, -1);
    const Selection anchor = selectionNear(model, sel.anchor, 1);
    if (head.kind != Selection::Kind::Text || anchor.kind != Selection::Kind::Text) {
        // If either end cannot be a text cursor (for example it became a gap cursor), the whole
        // selection collapses to the head's result.
        return head;
    }
    return Selection::text(anchor.head, head.head);
}

void replaceBlocksKeepingSelection(
    Transaction& tr, const NodePath& path, int from, int to, std::vector<Node> nodes)
{
    const DocumentModel& model = tr.model();
    struct Anchor {
        bool inside = false;
        int ordinal = 0;
        int offset = 0;
    };
    // An end counts as inside only when it lies in a textblock under path within children [from,
    // to).
    auto locate = [&](int pos) {
        Anchor a;
        const ResolvedPos r = model.resolve(pos);
        if (!r.inTextblock() || r.path.size() <= path.size()
            || !std::equal(path.begin(), path.end(), r.path.begin())) {
            return a;
        }
        const int child = r.path[path.size()];
        if (child < from || child >= to) {
            return a;
        }
        const Node& container = model.nodeAt(path);
        int ordinal = 0;
        // ordinal counts the textblocks before the cursor's textblock within the range. These are
        // the earlier siblings in the range plus the earlier siblings at each deeper level. With
        // the range [1, 3) and a cursor in the second paragraph of a quote at child 2, ordinal =
        // textblocks in child 1 + 1.
        for (int i = from; i < child; ++i) {
            ordinal += countTextblocks(container.content[static_cast<std::size_t>(i)]);
        }
        const Node* node = &container.content[static_cast<std::size_t>(child)];
        for (std::size_t d = path.size() + 1; d < r.path.size(); ++d) {
            for (int i = 0; i < r.path[d]; ++i) {
                ordinal += countTextblocks(node->content[static_cast<std::size_t>(i)]);
            }
            node = &node->content[static_cast<std::size_t>(r.path[d])];
        }
        a.inside = true;
        a.ordinal = ordinal;
        a.offset = r.parentOffset;
        return a;
    };
    const Selection before = tr.selection;
    const Anchor anchor = locate(before.anchor);
    const Anchor head = locate(before.head);
    const int count = static_cast<int>(nodes.size());
    // Both ends are located before the step, because restore reads the tree after it.
    tr.apply(Step::replaceBlocks(path, from, to, std::move(nodes)));
    auto restore = [&](const Anchor& a, int fallback) {
        const Node& container = model.nodeAt(path);
        int n = a.ordinal;
        // Counts down n over the new children [from, from + count), matching a direct textblock or
        // one nested through findTextblock; the old offset is clamped to the new content size.
        for (int i = from; i < from + count; ++i) {
            const Node& child = container.content[static_cast<std::size_t>(i)];
            if (isTextblockType(child.type)) {
                if (n == 0) {
                    NodePath full = path;
                    full.push_back(i);
                    return model.contentStart(full) + std::min(a.offset, contentSize(child));
                }
                --n;
                continue;
            }
            const int inChild = countTextblocks(child);
            if (n < inChild) {
                NodePath rel;
                findTextblock(child, n, rel);
                NodePath full = path;
                full.push_back(i);
                full.insert(full.end(), rel.begin(), rel.end());
                return model.contentStart(full) + std::min(a.offset, contentSize(model.nodeAt(full)));
            }
            n -= inChild;
        }
        // When the replacement holds fewer textblocks than the ordinal needs, the old position is
        // mapped through the last step with bias 1.
        return tr.maps().back().map(fallback, 1);
    };
    // Positions outside the replaced range only shift; map them through this step alone.
    auto restoreOne
        = [&](const Anchor& a, int pos) { return a.inside ? restore(a, pos) : tr.maps().back().map(pos, 1); };
    const int newAnchor = restoreOne(anchor, before.anchor);
    const int newHead = restoreOne(head, before.head);
    // The result is always set as a text selection, whatever kind the earlier selection was.
    tr.setSelection(Selection::text(newAnchor, newHead));
}

inl::Inline inlineFor(NodeType target, const inl::Inline& content)
{
    // A code block target converts with toCode; any other target converts with fromCode.
    return target == NodeType::CodeBlock ? inl::toCode(content) : inl::fromCode(content);
}

} // namespace kavro::support
