/*
 * Keeps a QTextDocument rendered from the editor's model and maps positions between the two.
 * setStyle and renderAll rebuild everything through the NoteRenderer. apply picks the smallest
 * re-render an EditorChange allows: one textblock first, then the changed top-level range, and it
 * records how many QTextBlocks were rebuilt. toView and toModel read the renderer's block list,
 * which pairs QTextBlock numbers with model paths, so they match the model only once the target
 * has been rendered from it.
 */
#include "notes/editor/EditorViewDocument.h"

#include "notes/editor/RichTextEditor.h"

#include <QTextBlock>
#include <QTextDocument>

namespace kavro {

// Holds references only, so the editor and the target must outlive this object; nothing is
// rendered here, only by setStyle, renderAll or apply.
EditorViewDocument::EditorViewDocument(const RichTextEditor& editor, QTextDocument& target)
    : m_editor(editor)
    , m_target(target)
{
}

void EditorViewDocument::setStyle(const NoteRenderStyle& style)
{
    // Every block depends on the style, so the whole document is rendered again after it changes.
    m_renderer.setStyle(style);
    renderAll();
}

void EditorViewDocument::renderAll()
{
    m_renderer.render(m_editor.document(), m_target);
    // A full render counts every QTextBlock as rebuilt.
    m_lastRendered = m_target.blockCount();
}

bool EditorViewDocument::apply(const EditorChange& change)
{
    const Node& doc = m_editor.document();
    // A reload is never patched in place; the whole document is rendered again.
    if (change.reload) {
        renderAll();
        return true;
    }
    if (change.insideTextblock) {
        // A change confined to one textblock re-renders only that QTextBlock, but only when the
        // renderer knows its number (not negative) and accepts the re-render; otherwise the
        // top-level path below handles it.
        const int number = m_renderer.blockNumberForPath(change.textblock);
        if (number >= 0
            && m_renderer.rerenderBlock(m_target, number, m_editor.model().nodeAt(change.textblock))) {
            // Exactly one block was rebuilt, and false tells the caller the rendering was not
            // redone as a whole.
            m_lastRendered = 1;
            return false;
        }
    }
    // Replaces the rendering of topOldCount top-level nodes from topFrom with topNewCount new
    // ones; when the renderer reports true, apply also returns true and counts every block.
    if (m_renderer.rerenderTopLevel(m_target, doc, change.topFrom, change.topOldCount, change.topNewCount)) {
        m_lastRendered = m_target.blockCount();
        return true;
    }
    // The rebuilt blocks run from the first block of node topFrom to the first block after the new
    // nodes; e.g. topFrom 2 and topNewCount 1 count only the blocks of top-level node 2.
    const int first = m_renderer.lowerBoundBlock({ change.topFrom });
    const int end = m_renderer.lowerBoundBlock({ change.topFrom + change.topNewCount });
    m_lastRendered = end - first;
    return false;
}

int EditorViewDocument::toView(int modelPos) const
{
    const DocumentModel& model = m_editor.model();
    // Clamping pins out-of-range positions to the document's ends.
    const ResolvedPos r = model.resolve(std::clamp(modelPos, 0, model.size()));
    const auto& blocks = m_renderer.blocks();
    if (r.inTextblock()) {
        const int number = m_renderer.blockNumberForPath(r.path);
        if (number >= 0) {
            const QTextBlock block = m_target.findBlockByNumber(number);
            // length() includes the block separator, so length() - 1 caps the offset at the end of
            // the block's text.
            return block.position() + std::min(r.parentOffset, block.length() - 1);
        }
    }
    // Between blocks: the rendered block of the node that follows, or the end of the one before.
    std::vector<int> path = r.path;
    // The child index at the position is appended so the lower bound finds the first rendered
    // block at or after that child.
    path.push_back(r.index);
    const int number = m_renderer.lowerBoundBlock(path);
    // When no block follows, the position maps to the end of the last block's text.
    if (number < static_cast<int>(blocks.size())) {
        return m_target.findBlockByNumber(number).position();
    }
    const QTextBlock last = m_target.lastBlock();
    return last.position() + last.length() - 1;
}

EditorViewDocument::ModelPoint EditorViewDocument::toModel(int viewPos) const
{
    const DocumentModel& model = m_editor.model();
    ModelPoint point;
    // characterCount() includes the document's final separator, so the clamp keeps viewPos on a
    // real character.
    const QTextBlock block = m_target.findBlock(std::clamp(viewPos, 0, m_target.characterCount() - 1));
    const auto& blocks = m_renderer.blocks();
    const int number = block.blockNumber();
    // A QTextBlock with no renderer entry has no model node, so the point is reported outside text
    // with pos 0.
    if (number < 0 || number >= static_cast<int>(blocks.size())) {
        point.inText = false;
        return point;
    }
    const std::vector<int>& path = blocks[static_cast<std::size_t>(number)].path;
    const Node* node = &model.doc();
    // The stored path is walked from the root and checked at each level; any index out of range
    // ends the walk with an outside-text point.
    for (int index : path) {
        if (index < 0 || index >= static_cast<int>(node->content.size())) {
            point.inText = false;
            return point;
        }
        node = &node->content[static_cast<std::size_t>(index)];
    }
    // An empty path names the document itself, which has no text of its own.
    if (path.empty()) {
        point.inText = false;
        return point;
    }
    if (isTextblockType(node->type)) {
        // A QTextBlock offset equals the inline offset, capped at the node's content size.
        point.pos = model.contentStart(path) + std::min(viewPos - block.position(), contentSize(*node));
        return point;
    }
    point.inText = false;
    // Non-text nodes map to the position before them; a rule also records both edges so the caller
    // can put the cursor on either side.
    point.pos = model.posBefore(path);
    if (node->type == NodeType::HorizontalRule) {
        point.onRule = true;
        point.ruleBefore = point.pos;
        point.ruleAfter = point.pos + 1;
    } else if (!isLeafType(node->type)) {
        // A non-leaf container maps to the start of its content instead.
        point.pos = model.contentStart(path);
    }
    return point;
}

} // namespace kavro
