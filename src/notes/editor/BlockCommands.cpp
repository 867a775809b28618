/*
 * Editing commands that change blocks: paragraph, heading and code block types, quoting and
 * unquoting, Enter, and leaving a code block. Each command works on a Transaction: it checks
 * editableAround(), changes the document only through tr.apply(Step...), and then sets or restores
 * the selection. A false return means the command did not handle the input. Several commands
 * return true without any change when the selection holds no textblock. With the title rule, the
 * document's first two top-level blocks are kept out of quotes.
 */
#include "notes/editor/EditorCommands.h"
#include "notes/editor/InputRules.h"

namespace kavro::commands {

using namespace support;

namespace {

// For a select-all selection this resolves position 1, the start of the first top-level block's
// content; otherwise it resolves the head. The result is the textblock's path, or nullopt when
// that position is not inside a textblock.
std::optional<NodePath> headTextblock(const Transaction& tr)
{
    const ResolvedPos r
        = tr.model().resolve(tr.selection.kind == Selection::Kind::All ? 1 : tr.selection.head);
    if (!r.inTextblock()) {
        return std::nullopt;
    }
    return r.path;
}

// Whether a textblock of `node` (starting at `start`) that is not inside a quote of its own overlaps
// [from, to].
bool touchesOutsideQuotes(const Node& node, int start, int from, int to)
{
    // A textblock starting at `start` holds content from start + 1 to start + size - 1. Example:
    // at 10 with size 5 it covers 11..14, so a range [14, 20] overlaps it.
    if (isTextblockType(node.type)) {
        return start + 1 <= to && start + nodeSize(node) - 1 >= from;
    }
    // Recursion stops at a nested quote, so its text never counts for an outer quote.
    if (node.type == NodeType::Blockquote || isLeafType(node.type)) {
        return false;
    }
    int pos = start + 1;
    for (const Node& child : node.content) {
        if (touchesOutsideQuotes(child, pos, from, to)) {
            return true;
        }
        pos += nodeSize(child);
    }
    return false;
}

// `node` (starting at `start`) with every part that holds selected text lifted out of its innermost
// quote: a quote splits around the children it loses; other containers are rebuilt around their
// children.
std::vector<Node> unquoteSelected(const Node& node, int start, int from, int to)
{
    if (isTextblockType(node.type) || isLeafType(node.type)) {
        return { node };
    }
    const bool quote = node.type == NodeType::Blockquote;
    std::vector<Node> out;
    // `run` collects consecutive children that stay inside this container. For a quote, each run
    // that closes becomes its own copy of the quote.
    Node run = node;
    run.content.clear();
    auto closeRun = [&] {
        if (!run.content.empty()) {
            out.push_back(run);
            run.content.clear();
        }
    };
    int pos = start + 1;
    for (const Node& child : node.content) {
        const std::vector<Node> rebuilt = unquoteSelected(child, pos, from, to);
        // In a quote, a direct non-quote child that holds selected text leaves the quote and
        // breaks the run. Example: quote [p1, p2, p3] with only p2 selected gives [quote[p1], p2,
        // quote[p3]]. A child that is a quote stays in the run, and the recursion lifts its own
        // selected parts.
        if (quote && child.type != NodeType::Blockquote && touchesOutsideQuotes(child, pos, from, to)) {
            closeRun();
            out.insert(out.end(), rebuilt.begin(), rebuilt.end());
        } else {
            run.content.insert(run.content.end(), rebuilt.begin(), rebuilt.end());
        }
        pos += nodeSize(child);
    }
    if (quote) {
        closeRun();
    } else {
        // A container that is not a quote stays a single copy of itself, holding all of its
        // rebuilt children.
        out.push_back(std::move(run));
    }
    return out;
}

} // namespace

// Decides whether a wrapper may be inserted at child `index` of the container at `path`. The
// document accepts any index except 0 and 1 under the title rule, a quote accepts any index, and a
// list item accepts any index but 0. All other containers refuse.
bool acceptsWrapperAt(const Transaction& tr, const NodePath& path, int index)
{
    const Node& container = tr.model().nodeAt(path);
    switch (container.type) {
    case NodeType::Doc:
        return !tr.titleRule() || index >= 2;
    case NodeType::Blockquote:
        return true;
    case NodeType::ListItem:
        return index >= 1;
    default:
        return false;
    }
}

// Paths are collected once before the loop. They stay valid because neither step changes a node's
// size. Title lines may only become headings, blocks below the title are skipped, and a list
// item's first textblock may only become a paragraph.
bool setTextblockType(Transaction& tr, const Node& target)
{
    if (!editableAround(tr)) {
        return false;
    }
    const Selection before = tr.selection;
    for (const NodePath& path : selectedTextblocks(tr.model(), tr.selection)) {
        const Node& node = tr.model().nodeAt(path);
        if (isTitle(tr, path) && target.type != NodeType::Heading) {
            continue;
        }
        if (isBelowTitle(tr, path)) {
            continue;
        }
        const NodeType parentType = tr.model().nodeAt(parentOf(path)).type;
        if (parentType == NodeType::ListItem && path.back() == 0 && target.type != NodeType::Paragraph) {
            continue;
        }
        // A block that already has the target's type, level and language gets no step.
        if (node.type == target.type && node.level == target.level && node.language == target.language) {
            continue;
        }
        if ((node.type == NodeType::CodeBlock) != (target.type == NodeType::CodeBlock)) {
            Step convert;
            convert.kind = Step::Kind::SetText;
            convert.path = path;
            convert.nodes = inlineFor(target.type, node.content); // same size: positions stay
            tr.apply(convert);
        }
        tr.apply(Step::setNode(path, target));
    }
    // The selection is put back because the positions did not move.
    tr.setSelection(before);
    return true;
}

bool setParagraph(Transaction& tr)
{
    return setTextblockType(tr, blockTemplate(NodeType::Paragraph));
}

bool toggleHeading(Transaction& tr, int level)
{
    if (!editableAround(tr)) {
        return false;
    }
    const auto head = headTextblock(tr);
    if (!head) {
        return true;
    }
    const Node& node = tr.model().nodeAt(*head);
    // The decision rests on the head's textblock only, and it compares displayLevel(). The same
    // level switches the selection back to paragraphs.
    if (node.type == NodeType::Heading && node.displayLevel() == level) {
        return setParagraph(tr);
    }
    return setTextblockType(tr, blockTemplate(NodeType::Heading, level));
}

bool toggleCodeBlock(Transaction& tr)
{
    if (!editableAround(tr)) {
        return false;
    }
    const auto head = headTextblock(tr);
    if (!head) {
        return true;
    }
    if (tr.model().nodeAt(*head).type == NodeType::CodeBlock) {
        return setParagraph(tr);
    }
    return setTextblockType(tr, blockTemplate(NodeType::CodeBlock));
}

// Lifts children [from, to) of the quote at quotePath into its parent. The whole range is a plain
// lift step. Otherwise the quote splits, e.g. 4 children with from 1 and to 2 gives [quote[c0],
// c1, quote[c2, c3]].
void unwrapQuote(Transaction& tr, const NodePath& quotePath, int from, int to)
{
    const Node quote = tr.model().nodeAt(quotePath);
    const NodePath parentPath = parentOf(quotePath);
    const int index = quotePath.back();
    const int count = static_cast<int>(quote.content.size());
    if (from == 0 && to == count) {
        tr.apply(Step::lift(parentPath, index));
        return;
    }
    std::vector<Node> nodes;
    if (from > 0) {
        Node head = blockTemplate(NodeType::Blockquote);
        head.content.assign(quote.content.begin(), quote.content.begin() + from);
        nodes.push_back(std::move(head));
    }
    nodes.insert(nodes.end(), quote.content.begin() + from, quote.content.begin() + to);
    if (to < count) {
        Node rest = blockTemplate(NodeType::Blockquote);
        rest.content.assign(quote.content.begin() + to, quote.content.end());
        nodes.push_back(std::move(rest));
    }
    replaceBlocksKeepingSelection(tr, parentPath, index, index + 1, std::move(nodes));
}

bool toggleBlockquote(Transaction& tr)
{
    if (!editableAround(tr)) {
        return false;
    }
    const DocumentModel& model = tr.model();
    const std::vector<NodePath> textblocks = selectedTextblocks(model, tr.selection);
    if (textblocks.empty()) {
        return false;
    }
    // Every selected textblock in a quote: lift each one level, out of its innermost quote. The
    // top-level blocks the selection spans are rebuilt at once, so nested quotes need no bookkeeping.
    const bool allQuoted = std::all_of(textblocks.begin(), textblocks.end(), [&](const NodePath& path) {
        return innermostAncestor(model, path, NodeType::Blockquote).has_value();
    });
    if (allQuoted) {
        // Only the top-level blocks from the first selected textblock's block to the last one's
        // are rebuilt.
        const int first = textblocks.front()[0];
        const int last = textblocks.back()[0];
        const Selection sel = tr.selection;
        // A select-all selection counts as the whole range, 0 to the document size.
        const int from = sel.kind == Selection::Kind::All ? 0 : sel.from();
        const int to = sel.kind == Selection::Kind::All ? model.size() : sel.to();
        std::vector<Node> nodes;
        for (int i = first; i <= last; ++i) {
            const std::vector<Node> part = unquoteSelected(
                model.doc().content[static_cast<std::size_t>(i)], model.childPos({}, i), from, to);
            nodes.insert(nodes.end(), part.begin(), part.end());
        }
        replaceBlocksKeepingSelection(tr, {}, first, last + 1, std::move(nodes));
        return true;
    }
    const auto range = selectedBlockRange(model, tr.selection);
    if (!range) {
        return false;
    }
    BlockRange r = *range;
    // Climb out of lists and out of a list item's first paragraph, where a quote cannot stand.
    while (!r.path.empty()) {
        const Node& container = model.nodeAt(r.path);
        if (isListType(container.type) || (container.type == NodeType::ListItem && r.from == 0)) {
            const int index = r.path.back();
            r.path.pop_back();
            // The range becomes the container itself, as a one-block range in its parent, and the
            // climb checks again from there.
            r = BlockRange { r.path, index, index + 1 };
            continue;
        }
        break;
    }
    if (r.path.empty() && tr.titleRule()) {
        // Example: a top-level range 0..3 becomes 2..3; a range 0..2 becomes empty and is left
        // unchanged below.
        r.from = std::max(r.from, 2);
    }
    if (r.from >= r.to) {
        return true; // only the title lines: they stay as they are
    }
    if (!acceptsWrapperAt(tr, r.path, r.from)) {
        return false;
    }
    const Node& container = model.nodeAt(r.path);
    const auto first = container.content.begin() + r.from;
    const auto last = container.content.begin() + r.to;
    // With no quote in the range, the blocks are wrapped in a single step.
    if (std::none_of(first, last, [](const Node& n) { return n.type == NodeType::Blockquote; })) {
        tr.apply(Step::wrap(r.path, r.from, r.to, blockTemplate(NodeType::Blockquote)));
        return true;
    }
    // Quotes inside the range merge into the new one instead of nesting.
    Node quote = blockTemplate(NodeType::Blockquote);
    for (auto it = first; it != last; ++it) {
        if (it->type == NodeType::Blockquote) {
            quote.content.insert(quote.content.end(), it->content.begin(), it->content.end());
        } else {
            quote.content.push_back(*it);
        }
    }
    replaceBlocksKeepingSelection(tr, r.path, r.from, r.to, { std::move(quote) });
    return true;
}

// Inserts an empty paragraph right after the code block that holds the head and puts the cursor in
// it; the code text is not changed.
bool exitCode(Transaction& tr)
{
    const ResolvedPos r = tr.model().resolve(tr.selection.head);
    if (!r.inTextblock() || r.parent->type != NodeType::CodeBlock) {
        return false;
    }
    const NodePath parentPath = parentOf(r.path);
    const int index = r.path.back() + 1;
    tr.apply(Step::replaceBlocks(parentPath, index, index, { Node::make(NodeType::Paragraph) }));
    tr.setSelection(Selection::cursor(tr.model().contentStart(childOf(parentPath, index))));
    return true;
}

bool enter(Transaction& tr)
{
    if (!editableAround(tr)) {
        return false;
    }
    // The code-fence input rule is tried before any other Enter handling.
    if (rules::codeFenceOnEnter(tr)) {
        return true;
    }
    DocumentModel& model = tr.model();
    Selection sel = tr.selection;
    // With a node selected, a paragraph is added after the node and the cursor moves into it; a
    // node inside a textblock is left as it is.
    if (sel.kind == Selection::Kind::Node) {
        const ResolvedPos r = model.resolve(sel.anchor);
        if (!r.inTextblock()) {
            tr.apply(
                Step::replaceBlocks(r.path, r.index + 1, r.index + 1, { Node::make(NodeType::Paragraph) }));
            tr.setSelection(Selection::cursor(model.contentStart(childOf(r.path, r.index + 1))));
        }
        return true;
    }
    if (sel.kind == Selection::Kind::Gap) {
        prepareCursor(tr);
        return true;
    }
    // A range is deleted first, and Enter then acts at the collapsed cursor.
    if (!sel.empty()) {
        deleteSelection(tr);
    }
    const ResolvedPos r = model.resolve(tr.selection.head);
    if (!r.inTextblock()) {
        return true;
    }
    const Node& block = *r.parent;
    const NodePath path = r.path;
    const int offset = r.parentOffset;
    const int size = inl::size(block.content);
    const NodePath parentPath = parentOf(path);
    const Node& parent = model.nodeAt(parentPath);
    const int index = path.back();

    if (block.type == NodeType::CodeBlock) {
        // Enter at the end of text that already ends in two newlines leaves the code block.
        // Example: "a\n\n" at offset 3 becomes "a", followed by a new empty paragraph.
        if (offset == size && tr.selection.empty()
            && inl::text(block.content, 0, size).endsWith(QStringLiteral("\n\n"))) {
            tr.apply(Step::replaceText(path, size - 2, size, {}));
            tr.apply(
                Step::replaceBlocks(parentPath, index + 1, index + 1, { Node::make(NodeType::Paragraph) }));
            tr.setSelection(Selection::cursor(model.contentStart(childOf(parentPath, index + 1))));
            return true;
        }
        tr.apply(Step::replaceText(path, offset, offset, { Node::makeText(QStringLiteral("\n")) }));
        // The cursor goes just after the inserted newline.
        tr.setSelection(Selection::cursor(r.pos + 1));
        return true;
    }
    if (parent.type == NodeType::ListItem) {
        // Enter in an empty first textblock of a list item lifts the item out of its list;
        // otherwise the item splits at the cursor.
        if (size == 0 && index == 0) {
            liftListItems(tr, parentOf(parentPath), parentPath.back(), parentPath.back() + 1);
        } else {
            splitListItem(tr, path, offset);
        }
        return true;
    }
    // An empty textblock in a quote is moved out of the quote.
    if (size == 0 && parent.type == NodeType::Blockquote) {
        unwrapQuote(tr, parentPath, index, index + 1);
        return true;
    }
    Node rest;
    // A title line, or a heading split at its end, continues as a paragraph. Otherwise the new
    // block copies this block's type and attributes.
    if (isTitle(tr, path) || (block.type == NodeType::Heading && offset == size)) {
        rest = blockTemplate(NodeType::Paragraph);
    } else {
        rest = block;
        rest.content.clear();
    }
    rest.content = inl::slice(block.content, offset, size);
    // The text after the cursor is cut from this block first and then inserted as the next
    // sibling, so this block keeps only the text before the cursor.
    tr.apply(Step::replaceText(path, offset, size, {}));
    tr.apply(Step::replaceBlocks(parentPath, index + 1, index + 1, { std::move(rest) }));
    tr.setSelection(Selection::cursor(model.contentStart(childOf(parentPath, index + 1))));
    return true;
}

// Down arrow leaves the code block through exitCode() only when the cursor is an empty text cursor
// at the very end of the last top-level block and that block is a code block. Everywhere else it
// returns false.
bool arrowDown(Transaction& tr)
{
    if (!editableAround(tr)) {
        return false;
    }
    const Selection sel = tr.selection;
    if (sel.kind != Selection::Kind::Text || !sel.empty()) {
        return false;
    }
    const ResolvedPos r = tr.model().resolve(sel.head);
    if (!r.inTextblock() || r.parent->type != NodeType::CodeBlock || r.path.size() != 1
        || r.path[0] != static_cast<int>(tr.doc().content.size()) - 1
        || r.parentOffset != inl::size(r.parent->content)) {
        return false;
    }
    return exitCode(tr);
}

} // namespace kavro::commands
