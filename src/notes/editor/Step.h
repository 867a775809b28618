#pragma once
// Every change of the tree is a sequence of steps. Applying a step yields its exact inverse (so undo
// restores node boundaries and attributes byte for byte) and a StepMap that carries positions from the
// tree before the step to the tree after it.
#include "notes/editor/DocumentModel.h"
#include "notes/editor/InlineContent.h"

#include <vector>

namespace kavro {

// One changed range: `oldSize` positions from `start` became `newSize` positions.
struct MapRange {
    int start = 0;
    int oldSize = 0;
    int newSize = 0;
};

class StepMap {
public:
    StepMap() = default;
    explicit StepMap(std::vector<MapRange> ranges)
        : m_ranges(std::move(ranges))
    {
    }
    // assoc < 0 keeps a position at the left edge of an insertion, > 0 moves it past the insertion.
    int map(int pos, int assoc = 1) const;
    StepMap inverted() const;
    const std::vector<MapRange>& ranges() const { return m_ranges; }

private:
    std::vector<MapRange> m_ranges; // sorted, in the coordinates before the step
};

struct Step {
    enum class Kind {
        ReplaceText, // inline units [from, to) of the textblock at `path` become `nodes`
        SetText, // the whole inline content of the textblock becomes `nodes` (inverse of the above)
        AddMark, // `mark` added over inline [from, to)
        RemoveMark, // `mark` removed over inline [from, to)
        ReplaceBlocks, // children [from, to) of the container at `path` become `nodes`
        SetNode, // type and attributes of the node at `path` become those of nodes[0]
        Wrap, // children [from, to) of the container at `path` move into nodes[0] (no content)
        Lift, // child `from` of the container at `path` is replaced by its children
    };
    Kind kind = Kind::ReplaceText;
    NodePath path;
    int from = 0;
    int to = 0;
    std::vector<Node> nodes;
    Mark mark = MarkBold;
    StepMap explicitMap; // SetText only: the map to report

    static Step replaceText(NodePath path, int from, int to, inl::Inline nodes);
    static Step addMark(NodePath path, int from, int to, Mark mark);
    static Step removeMark(NodePath path, int from, int to, Mark mark);
    static Step replaceBlocks(NodePath path, int from, int to, std::vector<Node> nodes);
    static Step setNode(NodePath path, const Node& typeAndAttrs);
    static Step wrap(NodePath path, int from, int to, const Node& wrapper);
    static Step lift(NodePath path, int index);
};

struct StepResult {
    Step inverse;
    StepMap map;
    int touchFrom = 0; // changed range in the coordinates after the step
    int touchTo = 0;
    qint64 countDelta = 0; // change of the character count
};

// Applies a step that fits the tree (the caller guarantees the indices exist).
StepResult applyStep(DocumentModel& model, const Step& step);

// A block node with only its type and attributes set; every attribute not of that type at its default,
// so a node that changed type carries nothing stale into the written JSON.
Node blockTemplate(
    NodeType type, qint64 level = 1, qint64 start = 1, std::optional<QString> language = std::nullopt);

} // namespace kavro
