#pragma once
// The note as the prompter shows it: the tree, the QTextDocument it is rendered into and the renderer's
// block map. A new tree for the note already shown is compared with the shown one top-level block by
// top-level block; only the run between the unchanged blocks at the start and at the end is rendered
// again, so a keystroke in a long script costs one block, not the whole note. A tree with nothing in
// common with the shown one (another note) is rendered in full.
//
// Reading position: show() is given the content height at the top of the view. It notes the top-level
// block there and the distance into it, and after the update reports that block's new height plus the
// same distance (keptY): blocks before the edit keep their place, blocks after it move by the height the
// edit added or removed, and inside the re-rendered run the distance from the run's start is kept. So the
// line at the top of the view stays there whether the text changes above, below or at it.
#include "host/SharedJson.h"
#include "notes/NoteDocument.h"
#include "notes/NoteRenderer.h"

#include <optional>
#include <vector>

class QTextDocument;

namespace kavro {

class PrompterDocument {
public:
    struct Update {
        bool full = false; // everything was rendered afresh (or nothing was shown before)
        int from = 0; // first top-level block of the re-rendered run
        int oldCount = 0; // blocks of the run in the tree shown before
        int newCount = 0; // blocks of the run in the new tree
        qreal keptY = 0; // where the content height given to show() went (unchanged after a full render)
        bool byEdit = false; // the value named the run it replaced: nothing was compared or hashed
        // Content heights between which the rendering changed (the run with a block of margin either
        // side); changedBottom is infinite when the text after the run moved. Not set after a full render.
        qreal changedTop = 0;
        qreal changedBottom = 0;
        bool changed() const { return full || oldCount != 0 || newCount != 0; }
    };

    explicit PrompterDocument(QTextDocument& target);

    // Shows `tree`, re-rendering only the top-level blocks that differ from the shown tree. `topY` is the
    // content height at the top of the view (the scroll offset); Update::keptY is where it went.
    Update show(Node tree, qreal topY = 0);
    // Shows a "note" value read for display (readTreeForDisplay with `emptyDocument`). When the value and
    // the one shown before are both readable docs, only the top-level blocks whose JSON differs (by a
    // hash per block) are decoded at all; the result is the same as show(readTreeForDisplay(value)).
    Update showValue(const Json& value, const Node& emptyDocument, qreal topY = 0);
    // The same for a shared value. When it says it was made from the value shown now by replacing a run
    // of blocks (SharedJson::editFrom), only that run is read and rendered, with no comparison at all;
    // otherwise as above.
    Update showValue(const SharedJson& value, const Node& emptyDocument, qreal topY = 0);
    // New style: everything is rendered afresh.
    void setStyle(const NoteRenderStyle& style);
    const NoteRenderStyle& style() const { return m_renderer.style(); }
    const Node& tree() const { return m_tree; }
    const NoteRenderer& renderer() const { return m_renderer; }

    // The run of top-level blocks that differ between two docs: equal blocks are matched from the start,
    // then from the end (never overlapping). Equal docs give an empty run.
    static Update difference(const Node& before, const Node& after);

    // The top-level block shown at a content height (document coordinates); -1 for an empty document.
    int topLevelAt(qreal y) const;

private:
    void renderAll();
    qreal topOfTopLevel(int topLevel) const;
    // The same, and the end of the text for one past the last top-level block.
    qreal startOfTopLevel(int topLevel) const;
    // Replaces the shown top-level blocks [from, from + oldCount) by `blocks` and renders that run only.
    Update replaceRun(int from, int oldCount, std::vector<Node> blocks, qreal topY);
    // The run `edit` of the shown value replaced by the blocks `value` says it put there.
    Update applyEdit(
        const SharedJson& value, const SharedJson::Edit& edit, const Node& emptyDocument, qreal topY);

    QTextDocument& m_target;
    NoteRenderer m_renderer;
    Node m_tree;
    bool m_shown = false;
    // One hash per top-level block of the last value shown by showValue(); empty when that value was not
    // a readable doc (or a tree was shown directly), which makes the next value decode in full.
    std::vector<std::size_t> m_blockHashes;
    // The shared value the shown tree was read from, block for block (set together with m_blockHashes).
    std::optional<SharedJson> m_shownValue;
};

} // namespace kavro
