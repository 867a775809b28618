#include "notes/editor/EditorCommands.h"

namespace kavro::commands {

using namespace support;

namespace {

// A run of neighbouring items of one list.
struct ItemGroup {
    NodePath listPath;
    int from = 0;
    int to = 0;
};

// The items a list command acts on: for every selected textblock its innermost item, leaving out
// items inside another selected item (they move with it), grouped into runs of neighbouring items
// in document order. `outside` tells whether a selected textblock stands in no list at all.
std::vector<ItemGroup> selectedItemGroups(const Transaction& tr, bool& outside)
{
    outside = false;
    const DocumentModel& model = tr.model();
    const Selection sel = tr.selection;
    std::vector<NodePath> items;
    if (sel.kind != Selection::Kind::Text && sel.kind != Selection::Kind::All) {
        return {};
    }
    for (const NodePath& textblock : selectedTextblocks(model, sel)) {
        const auto item = innermostAncestor(model, textblock, NodeType::ListItem);
        if (!item) {
            outside = true;
            continue;
        }
        if (std::find(items.begin(), items.end(), *item) == items.end()) {
            items.push_back(*item);
        }
    }
    // An item inside another selected item moves with it (its head may come before or after the
    // nested item's text, so this is decided once all are known).
    auto inside = [&](const NodePath& item) {
        return std::any_of(items.begin(), items.end(), [&](const NodePath& other) {
            return other.size() < item.size() && std::equal(other.begin(), other.end(), item.begin());
        });
    };
    std::vector<NodePath> top;
    for (const NodePath& item : items) {
        if (!inside(item)) {
            top.push_back(item);
        }
    }
    std::sort(top.begin(), top.end());
    items = std::move(top);
    std::vector<ItemGroup> groups;
    for (const NodePath& item : items) {
        const NodePath list = parentOf(item);
        if (!groups.empty() && groups.back().listPath == list && groups.back().to == item.back()) {
            ++groups.back().to;
        } else {
            groups.push_back({ list, item.back(), item.back() + 1 });
        }
    }
    return groups;
}

Node listLike(const Node& list)
{
    return blockTemplate(list.type, 1, list.start);
}

} // namespace

void splitListItem(Transaction& tr, const NodePath& textblock, int offset)
{
    DocumentModel& model = tr.model();
    const NodePath itemPath = parentOf(textblock);
    const NodePath listPath = parentOf(itemPath);
    const int c = textblock.back();
    const int itemIndex = itemPath.back();
    const Node& item = model.nodeAt(itemPath);
    const Node& block = model.nodeAt(textblock);
    const int size = inl::size(block.content);
    Node newItem = blockTemplate(NodeType::ListItem);
    Node first = blockTemplate(NodeType::Paragraph);
    first.content = inlineFor(NodeType::Paragraph, inl::slice(block.content, offset, size));
    newItem.content.push_back(std::move(first));
    newItem.content.insert(newItem.content.end(), item.content.begin() + c + 1, item.content.end());
    const int count = static_cast<int>(item.content.size());
    tr.apply(Step::replaceText(textblock, offset, size, {}));
    if (c + 1 < count) {
        tr.apply(Step::replaceBlocks(itemPath, c + 1, count, {}));
    }
    tr.apply(Step::replaceBlocks(listPath, itemIndex + 1, itemIndex + 1, { std::move(newItem) }));
    NodePath target = childOf(listPath, itemIndex + 1);
    target.push_back(0);
    tr.setSelection(Selection::cursor(model.contentStart(target)));
}

void liftListItems(Transaction& tr, const NodePath& listPath, int from, int to)
{
    DocumentModel& model = tr.model();
    const Node list = model.nodeAt(listPath);
    const NodePath parentPath = parentOf(listPath);
    const int listIndex = listPath.back();
    const Node& parent = model.nodeAt(parentPath);
    const int count = static_cast<int>(list.content.size());
    if (parent.type == NodeType::ListItem) {
        // Nested: the items become items of the outer list, right after the item that held them; the
        // items that followed them stay nested, now under the last lifted item.
        Node outerItem = parent;
        Node inner = list;
        inner.content.resize(static_cast<std::size_t>(from));
        if (inner.content.empty()) {
            outerItem.content.erase(outerItem.content.begin() + listIndex);
        } else {
            outerItem.content[static_cast<std::size_t>(listIndex)] = std::move(inner);
        }
        std::vector<Node> nodes { std::move(outerItem) };
        nodes.insert(nodes.end(), list.content.begin() + from, list.content.begin() + to);
        if (to < count) {
            Node rest = listLike(list);
            rest.start = 1;
            rest.content.assign(list.content.begin() + to, list.content.end());
            nodes.back().content.push_back(std::move(rest));
        }
        const NodePath outerList = parentOf(parentPath);
        replaceBlocksKeepingSelection(
            tr, outerList, parentPath.back(), parentPath.back() + 1, repairBlocks(std::move(nodes)));
        return;
    }
    std::vector<Node> nodes;
    if (from > 0) {
        Node head = listLike(list);
        head.content.assign(list.content.begin(), list.content.begin() + from);
        nodes.push_back(std::move(head));
    }
    for (int i = from; i < to; ++i) {
        const Node& item = list.content[static_cast<std::size_t>(i)];
        nodes.insert(nodes.end(), item.content.begin(), item.content.end());
    }
    if (to < count) {
        Node rest = listLike(list);
        rest.start = list.type == NodeType::OrderedList ? list.start + to : 1;
        rest.content.assign(list.content.begin() + to, list.content.end());
        nodes.push_back(std::move(rest));
    }
    replaceBlocksKeepingSelection(tr, parentPath, listIndex, listIndex + 1, repairBlocks(std::move(nodes)));
}

bool liftListItem(Transaction& tr)
{
    if (!editableAround(tr)) {
        return false;
    }
    bool outside = false;
    const std::vector<ItemGroup> groups = selectedItemGroups(tr, outside);
    if (groups.empty()) {
        return false;
    }
    // Later groups first: lifting them leaves the paths of earlier ones as they were.
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        liftListItems(tr, it->listPath, it->from, it->to);
    }
    return true;
}

bool sinkListItem(Transaction& tr)
{
    if (!editableAround(tr)) {
        return false;
    }
    bool outside = false;
    const std::vector<ItemGroup> groups = selectedItemGroups(tr, outside);
    if (groups.empty()) {
        return false;
    }
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
        if (it->from == 0) {
            continue; // nothing above to indent under; the key is still the list's
        }
        const Node& list = tr.model().nodeAt(it->listPath);
        Node previous = list.content[static_cast<std::size_t>(it->from - 1)];
        std::vector<Node> moving(list.content.begin() + it->from, list.content.begin() + it->to);
        if (!previous.content.empty() && previous.content.back().type == list.type) {
            Node& nested = previous.content.back();
            nested.content.insert(nested.content.end(), moving.begin(), moving.end());
        } else {
            Node nested = blockTemplate(list.type);
            nested.content = std::move(moving);
            previous.content.push_back(std::move(nested));
        }
        replaceBlocksKeepingSelection(tr, it->listPath, it->from - 1, it->to, { std::move(previous) });
    }
    return true;
}

bool wrapInList(Transaction& tr, const NodePath& path, int from, int to, const Node& listTemplate)
{
    const Node& container = tr.model().nodeAt(path);
    for (int i = from; i < to; ++i) {
        if (!isTextblockType(container.content[static_cast<std::size_t>(i)].type)) {
            return false;
        }
    }
    for (int i = from; i < to; ++i) {
        const NodePath child = childOf(path, i);
        const Node& node = tr.model().nodeAt(child);
        if (node.type == NodeType::CodeBlock) {
            Step convert;
            convert.kind = Step::Kind::SetText;
            convert.path = child;
            convert.nodes = inl::fromCode(node.content);
            tr.apply(convert);
        }
        if (tr.model().nodeAt(child).type != NodeType::Paragraph) {
            tr.apply(Step::setNode(child, blockTemplate(NodeType::Paragraph)));
        }
    }
    for (int i = to - 1; i >= from; --i) {
        tr.apply(Step::wrap(path, i, i + 1, blockTemplate(NodeType::ListItem)));
    }
    tr.apply(Step::wrap(path, from, to, listTemplate));
    return true;
}

bool toggleList(Transaction& tr, NodeType listType)
{
    if (!editableAround(tr)) {
        return false;
    }
    DocumentModel& model = tr.model();
    bool outside = false;
    const std::vector<ItemGroup> groups = selectedItemGroups(tr, outside);
    if (!groups.empty() && !outside) {
        // Only list items selected: out of the list when all are of this kind, else every list
        // holding them changes kind.
        const bool sameKind = std::all_of(groups.begin(), groups.end(),
            [&](const ItemGroup& g) { return model.nodeAt(g.listPath).type == listType; });
        if (sameKind) {
            for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
                liftListItems(tr, it->listPath, it->from, it->to);
            }
            return true;
        }
        const Selection before = tr.selection;
        for (const ItemGroup& g : groups) {
            if (model.nodeAt(g.listPath).type != listType) {
                tr.apply(Step::setNode(g.listPath, blockTemplate(listType)));
            }
        }
        tr.setSelection(before);
        return true;
    }
    const auto range = selectedBlockRange(model, tr.selection);
    if (!range) {
        return false;
    }
    const NodePath path = range->path;
    int from = range->from;
    const int to = range->to;
    if (path.empty() && tr.titleRule()) {
        from = std::max(from, 2);
    }
    if (from >= to) {
        return true; // only the title lines: they stay as they are
    }
    if (!acceptsWrapperAt(tr, path, from)) {
        return false;
    }
    const Node& container = model.nodeAt(path);
    const auto first = container.content.begin() + from;
    const auto last = container.content.begin() + to;
    if (std::all_of(first, last, [](const Node& n) { return isTextblockType(n.type); })) {
        return wrapInList(tr, path, from, to, blockTemplate(listType));
    }
    if (std::all_of(first, last, [&](const Node& n) { return n.type == listType; })) {
        // Every block is already a list of this kind (the title lines left out): all out of it.
        std::vector<Node> nodes;
        for (auto it = first; it != last; ++it) {
            for (const Node& item : it->content) {
                nodes.insert(nodes.end(), item.content.begin(), item.content.end());
            }
        }
        replaceBlocksKeepingSelection(tr, path, from, to, repairBlocks(std::move(nodes)));
        return true;
    }
    // Paragraphs and lists mixed: one list holding the paragraphs as items and the lists' items.
    // A quote or a rule cannot become an item, so such a range is refused.
    Node list = blockTemplate(listType, 1, first->type == listType ? first->start : 1);
    for (auto it = first; it != last; ++it) {
        if (isListType(it->type)) {
            list.content.insert(list.content.end(), it->content.begin(), it->content.end());
        } else if (isTextblockType(it->type)) {
            Node paragraph = blockTemplate(NodeType::Paragraph);
            paragraph.content = inlineFor(NodeType::Paragraph, it->content);
            Node item = blockTemplate(NodeType::ListItem);
            item.content.push_back(std::move(paragraph));
            list.content.push_back(std::move(item));
        } else {
            return false;
        }
    }
    replaceBlocksKeepingSelection(tr, path, from, to, { std::move(list) });
    return true;
}

} // namespace kavro::commands
