#include "notes/editor/EditorCommands.h"

namespace kavro::commands {

using namespace support;

namespace {

struct BlockRange {
    NodePath path;
    int from = 0;
    int to = 0;
};

// The sibling range of blocks that the selection touches, at the level of the innermost container
// that holds both ends.
std::optional<BlockRange> blockRange(const Transaction& tr)
{
    const DocumentModel& model = tr.model();
    const Selection sel = tr.selection;
    if (sel.kind == Selection::Kind::Gap) {
        return std::nullopt;
    }
    const ResolvedPos a = model.resolve(sel.kind == Selection::Kind::All ? 1 : sel.from());
    const ResolvedPos b = model.resolve(sel.kind == Selection::Kind::All ? model.size() - 1 : sel.to());
    if (!a.inTextblock() || !b.inTextblock()) {
        return std::nullopt;
    }
    if (a.path == b.path) {
        return BlockRange{parentOf(a.path), a.path.back(), a.path.back() + 1};
    }
    std::size_t cp = 0;
    while (cp < a.path.size() && cp < b.path.size() && a.path[cp] == b.path[cp]) {
        ++cp;
    }
    return BlockRange{NodePath(a.path.begin(), a.path.begin() + static_cast<long>(cp)), a.path[cp], b.path[cp] + 1};
}

std::optional<NodePath> headTextblock(const Transaction& tr)
{
    const ResolvedPos r = tr.model().resolve(tr.selection.kind == Selection::Kind::All ? 1 : tr.selection.head);
    if (!r.inTextblock()) {
        return std::nullopt;
    }
    return r.path;
}

std::vector<NodePath> selectedTextblocks(const Transaction& tr)
{
    const Selection sel = tr.selection;
    if (sel.kind == Selection::Kind::Gap) {
        return {};
    }
    return textblocksBetween(tr.model(), sel.from(), sel.to());
}

} // namespace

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

bool setTextblockType(Transaction& tr, const Node& target)
{
    const Selection before = tr.selection;
    for (const NodePath& path : selectedTextblocks(tr)) {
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
        if (node.type == target.type && node.level == target.level && node.language == target.language) {
            continue;
        }
        if ((node.type == NodeType::CodeBlock) != (target.type == NodeType::CodeBlock)) {
            Step convert;
            convert.kind = Step::Kind::SetText;
            convert.path = path;
            convert.nodes = inlineFor(target.type, node.content);   // same size: positions stay
            tr.apply(convert);
        }
        tr.apply(Step::setNode(path, target));
    }
    tr.setSelection(before);
    return true;
}

bool setParagraph(Transaction& tr)
{
    return setTextblockType(tr, blockTemplate(NodeType::Paragraph));
}

bool toggleHeading(Transaction& tr, int level)
{
    const auto head = headTextblock(tr);
    if (!head) {
        return true;
    }
    const Node& node = tr.model().nodeAt(*head);
    if (node.type == NodeType::Heading && node.displayLevel() == level) {
        return setParagraph(tr);
    }
    return setTextblockType(tr, blockTemplate(NodeType::Heading, level));
}

bool toggleCodeBlock(Transaction& tr)
{
    const auto head = headTextblock(tr);
    if (!head) {
        return true;
    }
    if (tr.model().nodeAt(*head).type == NodeType::CodeBlock) {
        return setParagraph(tr);
    }
    return setTextblockType(tr, blockTemplate(NodeType::CodeBlock));
}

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
    const DocumentModel& model = tr.model();
    const auto range = blockRange(tr);
    if (!range) {
        return true;
    }
    // Inside a quote: lift the touched children of the innermost quote out of it.
    const ResolvedPos from = model.resolve(tr.selection.kind == Selection::Kind::All ? 1 : tr.selection.from());
    for (int d = static_cast<int>(from.path.size()) - 1; d >= 1; --d) {
        const NodePath quotePath(from.path.begin(), from.path.begin() + d);
        if (model.nodeAt(quotePath).type != NodeType::Blockquote) {
            continue;
        }
        const int i = from.path[static_cast<std::size_t>(d)];
        int j = i;
        const ResolvedPos to = model.resolve(tr.selection.to());
        if (to.path.size() > static_cast<std::size_t>(d) && std::equal(quotePath.begin(), quotePath.end(), to.path.begin())) {
            j = to.path[static_cast<std::size_t>(d)];
        }
        unwrapQuote(tr, quotePath, i, j + 1);
        return true;
    }
    BlockRange r = *range;
    // Climb out of lists and out of a list item's first paragraph, where a quote cannot stand.
    while (!r.path.empty()) {
        const Node& container = model.nodeAt(r.path);
        if (isListType(container.type) || (container.type == NodeType::ListItem && r.from == 0)) {
            const int index = r.path.back();
            r.path.pop_back();
            r = BlockRange{r.path, index, index + 1};
            continue;
        }
        break;
    }
    if (r.path.empty() && tr.titleRule()) {
        r.from = std::max(r.from, 2);
    }
    if (r.from >= r.to || !acceptsWrapperAt(tr, r.path, r.from)) {
        return true;
    }
    tr.apply(Step::wrap(r.path, r.from, r.to, blockTemplate(NodeType::Blockquote)));
    return true;
}

bool exitCode(Transaction& tr)
{
    const ResolvedPos r = tr.model().resolve(tr.selection.head);
    if (!r.inTextblock() || r.parent->type != NodeType::CodeBlock) {
        return false;
    }
    const NodePath parentPath = parentOf(r.path);
    const int index = r.path.back() + 1;
    tr.apply(Step::replaceBlocks(parentPath, index, index, {Node::make(NodeType::Paragraph)}));
    tr.setSelection(Selection::cursor(tr.model().contentStart(childOf(parentPath, index))));
    return true;
}

bool enter(Transaction& tr)
{
    DocumentModel& model = tr.model();
    Selection sel = tr.selection;
    if (sel.kind == Selection::Kind::Node) {
        const ResolvedPos r = model.resolve(sel.anchor);
        if (!r.inTextblock()) {
            tr.apply(Step::replaceBlocks(r.path, r.index + 1, r.index + 1, {Node::make(NodeType::Paragraph)}));
            tr.setSelection(Selection::cursor(model.contentStart(childOf(r.path, r.index + 1))));
        }
        return true;
    }
    if (sel.kind == Selection::Kind::Gap) {
        prepareCursor(tr);
        return true;
    }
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
        if (offset == size && tr.selection.empty() && inl::text(block.content, 0, size).endsWith(QStringLiteral("\n\n"))) {
            tr.apply(Step::replaceText(path, size - 2, size, {}));
            tr.apply(Step::replaceBlocks(parentPath, index + 1, index + 1, {Node::make(NodeType::Paragraph)}));
            tr.setSelection(Selection::cursor(model.contentStart(childOf(parentPath, index + 1))));
            return true;
        }
        tr.apply(Step::replaceText(path, offset, offset, {Node::makeText(QStringLiteral("\n"))}));
        tr.setSelection(Selection::cursor(r.pos + 1));
        return true;
    }
    if (parent.type == NodeType::ListItem) {
        if (size == 0 && index == 0) {
            liftListItems(tr, parentOf(parentPath), parentPath.back(), parentPath.back() + 1);
        } else {
            splitListItem(tr, path, offset);
        }
        return true;
    }
    if (size == 0 && parent.type == NodeType::Blockquote) {
        unwrapQuote(tr, parentPath, index, index + 1);
        return true;
    }
    Node rest;
    if (isTitle(tr, path) || (block.type == NodeType::Heading && offset == size)) {
        rest = blockTemplate(NodeType::Paragraph);
    } else {
        rest = block;
        rest.content.clear();
    }
    rest.content = inl::slice(block.content, offset, size);
    tr.apply(Step::replaceText(path, offset, size, {}));
    tr.apply(Step::replaceBlocks(parentPath, index + 1, index + 1, {std::move(rest)}));
    tr.setSelection(Selection::cursor(model.contentStart(childOf(parentPath, index + 1))));
    return true;
}

bool arrowDown(Transaction& tr)
{
    const Selection sel = tr.selection;
    if (sel.kind != Selection::Kind::Text || !sel.empty()) {
        return false;
    }
    const ResolvedPos r = tr.model().resolve(sel.head);
    if (!r.inTextblock() || r.parent->type != NodeType::CodeBlock || r.path.size() != 1
        || r.path[0] != static_cast<int>(tr.doc().content.size()) - 1 || r.parentOffset != inl::size(r.parent->content)) {
        return false;
    }
    return exitCode(tr);
}

} // namespace kavro::commands
