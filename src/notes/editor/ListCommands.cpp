#include "notes/editor/EditorCommands.h"

namespace kavro::commands {

using namespace support;

namespace {

struct ItemRange {
    NodePath listPath;
    int from = 0;
    int to = 0;
};

// The items of the innermost list around the selection's start that the selection touches.
std::optional<ItemRange> itemRange(const Transaction& tr)
{
    const DocumentModel& model = tr.model();
    const Selection sel = tr.selection;
    if (sel.kind != Selection::Kind::Text) {
        return std::nullopt;
    }
    const ResolvedPos a = model.resolve(sel.from());
    if (!a.inTextblock()) {
        return std::nullopt;
    }
    for (int d = static_cast<int>(a.path.size()) - 1; d >= 1; --d) {
        const NodePath itemPath(a.path.begin(), a.path.begin() + d);
        if (model.nodeAt(itemPath).type != NodeType::ListItem) {
            continue;
        }
        ItemRange range{parentOf(itemPath), itemPath.back(), itemPath.back() + 1};
        const ResolvedPos b = model.resolve(sel.to());
        const std::size_t depth = range.listPath.size();
        if (b.path.size() > depth && std::equal(range.listPath.begin(), range.listPath.end(), b.path.begin())) {
            range.to = std::max(range.to, b.path[depth] + 1);
        }
        return range;
    }
    return std::nullopt;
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
    tr.apply(Step::replaceBlocks(listPath, itemIndex + 1, itemIndex + 1, {std::move(newItem)}));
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
        std::vector<Node> nodes{std::move(outerItem)};
        nodes.insert(nodes.end(), list.content.begin() + from, list.content.begin() + to);
        if (to < count) {
            Node rest = listLike(list);
            rest.start = 1;
            rest.content.assign(list.content.begin() + to, list.content.end());
            nodes.back().content.push_back(std::move(rest));
        }
        const NodePath outerList = parentOf(parentPath);
        replaceBlocksKeepingSelection(tr, outerList, parentPath.back(), parentPath.back() + 1, repairBlocks(std::move(nodes)));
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
    const auto range = itemRange(tr);
    if (!range) {
        return false;
    }
    liftListItems(tr, range->listPath, range->from, range->to);
    return true;
}

bool sinkListItem(Transaction& tr)
{
    const auto range = itemRange(tr);
    if (!range) {
        return false;
    }
    if (range->from == 0) {
        return true;   // nothing above to indent under; the key is still the list's
    }
    const Node& list = tr.model().nodeAt(range->listPath);
    Node previous = list.content[static_cast<std::size_t>(range->from - 1)];
    std::vector<Node> moving(list.content.begin() + range->from, list.content.begin() + range->to);
    if (!previous.content.empty() && previous.content.back().type == list.type) {
        Node& nested = previous.content.back();
        nested.content.insert(nested.content.end(), moving.begin(), moving.end());
    } else {
        Node nested = blockTemplate(list.type);
        nested.content = std::move(moving);
        previous.content.push_back(std::move(nested));
    }
    replaceBlocksKeepingSelection(tr, range->listPath, range->from - 1, range->to, {std::move(previous)});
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
    DocumentModel& model = tr.model();
    if (const auto range = itemRange(tr)) {
        const Node& list = model.nodeAt(range->listPath);
        if (list.type == listType) {
            liftListItems(tr, range->listPath, range->from, range->to);
        } else {
            const Selection before = tr.selection;
            tr.apply(Step::setNode(range->listPath, blockTemplate(listType)));
            tr.setSelection(before);
        }
        return true;
    }
    const Selection sel = tr.selection;
    if (sel.kind == Selection::Kind::Gap || sel.kind == Selection::Kind::Node) {
        return true;
    }
    const ResolvedPos a = model.resolve(sel.kind == Selection::Kind::All ? 1 : sel.from());
    const ResolvedPos b = model.resolve(sel.kind == Selection::Kind::All ? model.size() - 1 : sel.to());
    if (!a.inTextblock() || !b.inTextblock()) {
        return true;
    }
    NodePath path = parentOf(a.path);
    int from = a.path.back();
    int to = from + 1;
    if (a.path != b.path) {
        std::size_t cp = 0;
        while (cp < a.path.size() && cp < b.path.size() && a.path[cp] == b.path[cp]) {
            ++cp;
        }
        path.assign(a.path.begin(), a.path.begin() + static_cast<long>(cp));
        from = a.path[cp];
        to = b.path[cp] + 1;
    }
    if (path.empty() && tr.titleRule()) {
        from = std::max(from, 2);
    }
    if (from >= to || !acceptsWrapperAt(tr, path, from)) {
        return true;
    }
    wrapInList(tr, path, from, to, blockTemplate(listType));
    return true;
}

} // namespace kavro::commands
