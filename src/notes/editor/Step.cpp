/*
 * Applies the editing steps declared in Step.h to a DocumentModel and builds the position maps
 * that go with them. Each Step factory fills only the fields its kind reads. applyStep changes the
 * tree in place and reads positions from the model before the change. It returns the inverse step,
 * the StepMap, the touched range in after-step coordinates and the character-count change.
 * Text-level steps always invert to a SetText that holds the old inline content, while block steps
 * invert to each other (ReplaceBlocks to ReplaceBlocks, SetNode to SetNode, Wrap and Lift to one
 * another). Top-level splices go to the model through topSpliced; deeper changes go through
 * topChanged on the top-level block that holds them.
 */
#include "notes/editor/Step.h"

namespace kavro {

// Walks the sorted ranges while keeping diff, the net growth of the ranges already passed, so a
// position before or between ranges moves by that sum. A position on a range's edge or inside it
// lands at that range's new start or new end. For a replaced range the left edge sticks left, the
// right edge goes right, and only interior positions follow assoc; for a pure insertion assoc
// alone decides. Example with {5, 2, 3}: 4 stays 4, 5 gives 5, 6 gives 8 (assoc 1) or 5 (assoc
// -1), 7 gives 8, and 9 gives 10.
int StepMap::map(int pos, int assoc) const
{
    int diff = 0;
    for (const MapRange& r : m_ranges) {
        const int end = r.start + r.oldSize;
        // Ranges are sorted, so once one starts after pos no later range can reach it.
        if (r.start > pos) {
            break;
        }
        if (pos <= end) {
            int side = assoc;
            if (r.oldSize > 0) {
                side = pos == r.start ? -1 : pos == end ? 1 : assoc;
            }
            return r.start + diff + (side < 0 ? 0 : r.newSize);
        }
        diff += r.newSize - r.oldSize;
    }
    return pos + diff;
}

// Builds the map that carries positions back. Each range's start is moved into after-step
// coordinates by adding the growth of the ranges before it, and its old and new sizes swap.
// Example: {{5, 0, 1}, {9, 0, 1}} from a Wrap becomes {{5, 1, 0}, {10, 1, 0}}.
StepMap StepMap::inverted() const
{
    std::vector<MapRange> out;
    int diff = 0;
    for (const MapRange& r : m_ranges) {
        out.push_back({ r.start + diff, r.newSize, r.oldSize });
        diff += r.newSize - r.oldSize;
    }
    return StepMap(std::move(out));
}

Step Step::replaceText(NodePath path, int from, int to, inl::Inline nodes)
{
    Step s;
    s.kind = Kind::ReplaceText;
    s.path = std::move(path);
    s.from = from;
    s.to = to;
    s.nodes = std::move(nodes);
    return s;
}

Step Step::addMark(NodePath path, int from, int to, Mark mark)
{
    Step s;
    s.kind = Kind::AddMark;
    s.path = std::move(path);
    s.from = from;
    s.to = to;
    s.mark = mark;
    return s;
}

Step Step::removeMark(NodePath path, int from, int to, Mark mark)
{
    // Shares addMark's field filling; only the kind differs.
    Step s = addMark(std::move(path), from, to, mark);
    s.kind = Kind::RemoveMark;
    return s;
}

Step Step::replaceBlocks(NodePath path, int from, int to, std::vector<Node> nodes)
{
    Step s;
    s.kind = Kind::ReplaceBlocks;
    s.path = std::move(path);
    s.from = from;
    s.to = to;
    s.nodes = std::move(nodes);
    return s;
}

Step Step::setNode(NodePath path, const Node& typeAndAttrs)
{
    Step s;
    s.kind = Kind::SetNode;
    s.path = std::move(path);
    Node attrs = typeAndAttrs;
    // Only type and attributes travel; dropping the content keeps the step from ever replacing
    // children.
    attrs.content.clear();
    s.nodes.push_back(std::move(attrs));
    return s;
}

Step Step::wrap(NodePath path, int from, int to, const Node& wrapper)
{
    Step s;
    s.kind = Kind::Wrap;
    s.path = std::move(path);
    s.from = from;
    s.to = to;
    Node w = wrapper;
    // The wrapper travels without children; applyStep fills it with the moved range.
    w.content.clear();
    s.nodes.push_back(std::move(w));
    return s;
}

Step Step::lift(NodePath path, int index)
{
    Step s;
    s.kind = Kind::Lift;
    s.path = std::move(path);
    // Lift reuses from/to as the one-child range [index, index+1).
    s.from = index;
    s.to = index + 1;
    return s;
}

// Each attribute is taken from the arguments only for the type that owns it and is otherwise left
// at its default. For example, a Paragraph asked for with level 3 still gets level 1.
Node blockTemplate(NodeType type, qint64 level, qint64 start, std::optional<QString> language)
{
    Node node = Node::make(type);
    node.level = type == NodeType::Heading ? level : 1;
    node.start = type == NodeType::OrderedList ? start : 1;
    node.language = type == NodeType::CodeBlock ? std::move(language) : std::nullopt;
    return node;
}

namespace {

// Sum of characterCount over the nodes, used for the count delta.
qint64 countOf(const std::vector<Node>& nodes)
{
    qint64 total = 0;
    for (const Node& node : nodes) {
        total += characterCount(node);
    }
    return total;
}

int sizeOf(const std::vector<Node>& nodes)
{
    int total = 0;
    for (const Node& node : nodes) {
        total += nodeSize(node);
    }
    return total;
}

// Marks the top-level block holding the path as changed. An empty path is the document itself,
// whose splices are reported through topSpliced instead.
void touchTop(DocumentModel& model, const NodePath& path)
{
    if (!path.empty()) {
        model.topChanged(path[0]);
    }
}

} // namespace

StepResult applyStep(DocumentModel& model, const Step& step)
{
    StepResult result;
    switch (step.kind) {
    case Step::Kind::ReplaceText:
    case Step::Kind::SetText:
    case Step::Kind::AddMark:
    case Step::Kind::RemoveMark: {
        // Read before the block changes; an inline change never moves the block's own start, so
        // this value holds in both coordinate systems.
        const int contentStart = model.contentStart(step.path);
        Node& block = model.mutableNodeAt(step.path);
        // A copy, not a reference: it becomes the inverse step's content.
        inl::Inline old = block.content;
        const int oldSize = inl::size(old);
        if (step.kind == Step::Kind::ReplaceText) {
            block.content = inl::replace(old, step.from, step.to, step.nodes);
            const int inserted = inl::size(step.nodes);
            // Example: contentStart 10 and replacing [2, 5) with 1 unit gives {12, 3, 1}. Position
            // 12 stays, 15 goes to 13, and 20 goes to 18.
            result.map = StepMap({ { contentStart + step.from, step.to - step.from, inserted } });
            result.touchFrom = contentStart + step.from;
            result.touchTo = contentStart + step.from + inserted;
            result.countDelta = countOf(step.nodes) - countOf(inl::slice(old, step.from, step.to));
        } else if (step.kind == Step::Kind::SetText) {
            block.content = step.nodes;
            // The old content alone cannot say which range changed, so the map comes with the
            // step. It is the inverted map of the step being undone.
            result.map = step.explicitMap;
            result.touchFrom = contentStart;
            result.touchTo = contentStart + inl::size(step.nodes);
            result.countDelta = countOf(step.nodes) - countOf(old);
        } else {
            // Marks change no sizes, so the map stays empty and the count delta zero.
            block.content
                = inl::changeMark(old, step.from, step.to, step.mark, step.kind == Step::Kind::AddMark);
            result.touchFrom = contentStart + step.from;
            result.touchTo = contentStart + step.to;
        }
        // Each inline step is undone by restoring the whole old content, which brings back text
        // and mark boundaries exactly. Inverting the reported map again gives the forward map back
        // when the undo is itself undone.
        Step inverse;
        inverse.kind = Step::Kind::SetText;
        inverse.path = step.path;
        inverse.nodes = std::move(old);
        inverse.explicitMap = result.map.inverted();
        Q_UNUSED(oldSize);
        result.inverse = std::move(inverse);
        touchTop(model, step.path);
        break;
    }
    case Step::Kind::ReplaceBlocks: {
        const int start = model.childPos(step.path, step.from);
        Node& container = model.mutableNodeAt(step.path);
        // Removed children are moved out before the erase so the inverse can hand them back.
        auto first = container.content.begin() + step.from;
        std::vector<Node> removed(
            std::make_move_iterator(first), std::make_move_iterator(first + (step.to - step.from)));
        container.content.erase(first, first + (step.to - step.from));
        container.content.insert(container.content.begin() + step.from, step.nodes.begin(), step.nodes.end());
        const int oldSize = sizeOf(removed);
        const int newSize = sizeOf(step.nodes);
        result.map = StepMap({ { start, oldSize, newSize } });
        result.touchFrom = start;
        result.touchTo = start + newSize;
        result.countDelta = countOf(step.nodes) - countOf(removed);
        // The inverse spans the newly inserted children. Example: children [2, 4) replaced by 3
        // nodes give an inverse that replaces [2, 5) with the 2 removed ones.
        result.inverse = Step::replaceBlocks(
            step.path, step.from, step.from + static_cast<int>(step.nodes.size()), std::move(removed));
        // Top-level splices report index, removed count and inserted count.
        if (step.path.empty()) {
            model.topSpliced(step.from, step.to - step.from, static_cast<int>(step.nodes.size()));
        } else {
            touchTop(model, step.path);
        }
        break;
    }
    case Step::Kind::SetNode: {
        // Taken before the change; SetNode keeps content and sizes, so no map is needed.
        const int start = model.posBefore(step.path);
        Node& node = model.mutableNodeAt(step.path);
        // blockTemplate resets every attribute and the next lines copy back the current ones, so
        // the inverse carries exactly this node's type and attributes without content.
        Node old = blockTemplate(node.type);
        old.type = node.type;
        old.level = node.level;
        old.start = node.start;
        old.language = node.language;
        const Node& attrs = step.nodes.front();
        node.type = attrs.type;
        node.level = attrs.level;
        node.start = attrs.start;
        node.language = attrs.language;
        result.touchFrom = start;
        result.touchTo = start + nodeSize(node);
        result.inverse = Step::setNode(step.path, old);
        touchTop(model, step.path);
        break;
    }
    case Step::Kind::Wrap: {
        // Wrapping moves no content: one opening position is inserted at a and one closing
        // position after the wrapped range, both in before-step coordinates.
        const int a = model.childPos(step.path, step.from);
        Node& container = model.mutableNodeAt(step.path);
        Node wrapper = step.nodes.front();
        auto first = container.content.begin() + step.from;
        wrapper.content.assign(
            std::make_move_iterator(first), std::make_move_iterator(first + (step.to - step.from)));
        container.content.erase(first, first + (step.to - step.from));
        const int inner = sizeOf(wrapper.content);
        container.content.insert(container.content.begin() + step.from, std::move(wrapper));
        // Example: a = 4 with wrapped children of size 6 gives {{4, 0, 1}, {10, 0, 1}}. The
        // wrapped content then sits at 5..11 and the wrapper spans 4..12.
        result.map = StepMap({ { a, 0, 1 }, { a + inner, 0, 1 } });
        result.touchFrom = a;
        result.touchTo = a + inner + 2;
        // Lifting the new wrapper at from undoes the wrap.
        result.inverse = Step::lift(step.path, step.from);
        if (step.path.empty()) {
            model.topSpliced(step.from, step.to - step.from, 1);
        } else {
            touchTop(model, step.path);
        }
        break;
    }
    case Step::Kind::Lift: {
        const int a = model.childPos(step.path, step.from);
        Node& container = model.mutableNodeAt(step.path);
        // The wrapper is moved out so its children can be spliced into its place.
        Node wrapper = std::move(container.content[static_cast<std::size_t>(step.from)]);
        container.content.erase(container.content.begin() + step.from);
        const int count = static_cast<int>(wrapper.content.size());
        const int inner = sizeOf(wrapper.content);
        container.content.insert(container.content.begin() + step.from,
            std::make_move_iterator(wrapper.content.begin()), std::make_move_iterator(wrapper.content.end()));
        // Its children were moved from; clearing them leaves only type and attributes for the
        // inverse Wrap.
        wrapper.content.clear();
        // Mirrors the Wrap map: the opening position at a and the closing one after the inner
        // content disappear. This equals the inverted map of the matching Wrap.
        result.map = StepMap({ { a, 1, 0 }, { a + 1 + inner, 1, 0 } });
        result.touchFrom = a;
        result.touchTo = a + inner;
        result.inverse = Step::wrap(step.path, step.from, step.from + count, wrapper);
        if (step.path.empty()) {
            model.topSpliced(step.from, 1, count);
        } else {
            touchTop(model, step.path);
        }
        break;
    }
    }
    return result;
}

} // namespace kavro
