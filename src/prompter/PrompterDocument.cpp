/*
 * Keeps a QTextDocument in step with a note tree while redrawing as little as possible. Trees are
 * compared top-level block by top-level block with difference(), plain JSON values by one hash per
 * top-level block, and shared values may name the replaced run themselves, so only changed blocks
 * are decoded. Every partial path ends in replaceRun(), which splices the run into m_tree, has the
 * renderer redraw it and reports where the view's top line went. m_blockHashes and m_shownValue
 * must describe m_tree block for block: show() clears both, and the showValue() callers set them
 * again only after it returns.
 */
#include "prompter/PrompterDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>
#include <limits>

namespace kavro {

PrompterDocument::PrompterDocument(QTextDocument& target)
    : m_target(target)
{
}

// Example: [A, B, C] to [A, X, Y, C] matches one block at each end, giving from 1, oldCount 1,
// newCount 2; [A, A] to [A] matches one at the front and leaves no room at the back, giving from
// 1, oldCount 1, newCount 0.
PrompterDocument::Update PrompterDocument::difference(const Node& before, const Node& after)
{
    const auto oldSize = static_cast<int>(before.content.size());
    const auto newSize = static_cast<int>(after.content.size());
    int prefix = 0;
    while (prefix < oldSize && prefix < newSize
        && before.content[static_cast<std::size_t>(prefix)]
            == after.content[static_cast<std::size_t>(prefix)]) {
        ++prefix;
    }
    int suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix
        && before.content[static_cast<std::size_t>(oldSize - 1 - suffix)]
            == after.content[static_cast<std::size_t>(newSize - 1 - suffix)]) {
        ++suffix;
    }
    Update update;
    update.from = prefix;
    update.oldCount = oldSize - prefix - suffix;
    update.newCount = newSize - prefix - suffix;
    return update;
}

PrompterDocument::Update PrompterDocument::show(Node tree, qreal topY)
{
    // A tree shown directly matches no JSON value, so stale hashes would mislead the next
    // showValue(); the showValue() overloads set them again after this call.
    m_blockHashes.clear();
    m_shownValue.reset();
    const bool comparable = m_shown && tree.type == NodeType::Doc && m_tree.type == NodeType::Doc;
    Update update = comparable ? difference(m_tree, tree) : Update {};
    const bool nothingInCommon = update.oldCount == static_cast<int>(m_tree.content.size())
        && update.newCount == static_cast<int>(tree.content.size());
    // When every block differs, one full render replaces a run covering the whole document. Two
    // empty docs also have nothing in common but are not changed(), so they take the branch below.
    if (!comparable || (nothingInCommon && update.changed())) {
        m_tree = std::move(tree);
        renderAll();
        return Update { true, 0, 0, static_cast<int>(m_tree.content.size()), topY };
    }
    if (!update.changed()) {
        m_tree = std::move(tree);
        update.keptY = topY;
        return update;
    }
    const auto first = tree.content.begin() + update.from;
    std::vector<Node> blocks(
        std::make_move_iterator(first), std::make_move_iterator(first + update.newCount));
    return replaceRun(update.from, update.oldCount, std::move(blocks), topY);
}

PrompterDocument::Update PrompterDocument::showValue(
    const SharedJson& value, const Node& emptyDocument, qreal topY)
{
    const std::optional<SharedJson::Edit> edit
        = m_shownValue ? value.editFrom(*m_shownValue) : std::optional<SharedJson::Edit>();
    const std::vector<SharedJson::Block>* blocks = value.blocks();
    const std::size_t shownCount = m_tree.content.size();
    // m_tree must mirror the shown value (one hash per shown block), the edit must lie within the
    // shown blocks and yield the new value's block count, and the members besides the blocks must
    // be equal. Example: 10 shown blocks and an edit at 4 replacing 1 block by 2 require 11 new
    // blocks.
    const bool applies = edit && blocks && m_shown && m_tree.type == NodeType::Doc
        && m_blockHashes.size() == shownCount && edit->from + edit->oldCount <= shownCount
        && shownCount - edit->oldCount + edit->newCount == blocks->size()
        // Every block replaced: another note as far as the reader can tell, rendered in full below.
        && !(edit->oldCount == shownCount && edit->newCount == blocks->size()) && m_shownValue->shell()
        && *m_shownValue->shell() == *value.shell();
    if (applies) {
        return applyEdit(value, *edit, emptyDocument, topY);
    }
    // This path resets m_shownValue; the value is kept only when the path left hashes, that is
    // when it read as a doc with blocks.
    Update update = showValue(value.get(), emptyDocument, topY);
    if (!m_blockHashes.empty()) {
        m_shownValue = value;
    }
    return update;
}

PrompterDocument::Update PrompterDocument::applyEdit(
    const SharedJson& value, const SharedJson::Edit& edit, const Node& emptyDocument, qreal topY)
{
    const std::vector<SharedJson::Block>& blocks = *value.blocks();
    std::vector<Node> nodes;
    std::vector<std::size_t> hashes;
    nodes.reserve(edit.newCount);
    hashes.reserve(edit.newCount);
    for (std::size_t i = edit.from; i < edit.from + edit.newCount; ++i) {
        const Json& block = *blocks[i];
        // Read inside a doc of its own, so the nesting limit counts from the same root as a whole read.
        const Json single { { "type", "doc" }, { "content", Json::array({ block }) } };
        auto decoded = decodeTree(single);
        // A decode that fails or gives other than one block ends in show(emptyDocument), which
        // also clears m_blockHashes and m_shownValue, so the next value is read in full.
        if (!decoded || decoded->content.size() != 1) {
            // One unreadable block makes the whole value unreadable.
            return show(emptyDocument, topY);
        }
        nodes.push_back(std::move(decoded->content.front()));
        hashes.push_back(std::hash<Json> {}(block));
    }
    Update update
        = replaceRun(static_cast<int>(edit.from), static_cast<int>(edit.oldCount), std::move(nodes), topY);
    // The hashes are spliced exactly as replaceRun() spliced m_tree.content, keeping one per shown
    // block; they hash the raw block JSON as the plain JSON overload does, so either overload can
    // compare against them next.
    const auto first = m_blockHashes.begin() + static_cast<std::ptrdiff_t>(edit.from);
    m_blockHashes.erase(first, first + static_cast<std::ptrdiff_t>(edit.oldCount));
    m_blockHashes.insert(
        m_blockHashes.begin() + static_cast<std::ptrdiff_t>(edit.from), hashes.begin(), hashes.end());
    m_shownValue = value;
    update.byEdit = true;
    return update;
}

PrompterDocument::Update PrompterDocument::showValue(const Json& value, const Node& emptyDocument, qreal topY)
{
    m_shownValue.reset();
    // The incremental path needs both values to be docs whose root alone reads fine; then the tree is
    // readable exactly when every block is, and the unchanged blocks were read before.
    const auto contentIt = value.is_object() ? value.find("content") : value.end();
    const bool docValue = value.is_object() && contentIt != value.end() && contentIt->is_array()
        && value.contains("type") && value.at("type") == Json("doc");
    std::vector<std::size_t> hashes;
    if (docValue) {
        // The shell is the value without its blocks; unless it decodes as a doc root, hashes stay
        // empty and the value is read in full.
        Json shell = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (it.key() != "content") {
                shell[it.key()] = it.value();
            }
        }
        const auto root = decodeTree(shell);
        if (root && root->type == NodeType::Doc) {
            hashes.reserve(contentIt->size());
            for (const Json& block : *contentIt) {
                hashes.push_back(std::hash<Json> {}(block));
            }
        }
    }
    if (hashes.empty() || m_blockHashes.empty() || !m_shown || m_tree.type != NodeType::Doc) {
        Node tree = readTreeForDisplay(value, emptyDocument);
        // An empty block array gives no hashes, and a tree equal to emptyDocument from non-empty
        // blocks is taken as a failed read; in both cases m_blockHashes stays empty after show().
        const bool readable = !hashes.empty() && !(tree == emptyDocument && !contentIt->empty());
        Update update = show(std::move(tree), topY);
        if (readable) {
            m_blockHashes = std::move(hashes);
        }
        return update;
    }
    const auto oldSize = static_cast<int>(m_blockHashes.size());
    const auto newSize = static_cast<int>(hashes.size());
    int prefix = 0;
    // The same front and back match as difference(), on hashes: blocks with equal hashes count as
    // unchanged and are not decoded again.
    while (prefix < oldSize && prefix < newSize && m_blockHashes[prefix] == hashes[prefix]) {
        ++prefix;
    }
    int suffix = 0;
    while (suffix < oldSize - prefix && suffix < newSize - prefix
        && m_blockHashes[oldSize - 1 - suffix] == hashes[newSize - 1 - suffix]) {
        ++suffix;
    }
    const int oldCount = oldSize - prefix - suffix;
    const int newCount = newSize - prefix - suffix;
    if (oldCount == oldSize && newCount == newSize && (oldCount != 0 || newCount != 0)) {
        // Nothing in common: another note, read and rendered in full.
        m_blockHashes.clear();
        return showValue(value, emptyDocument, topY);
    }
    std::vector<Node> blocks;
    blocks.reserve(static_cast<std::size_t>(newCount));
    for (int i = prefix; i < prefix + newCount; ++i) {
        // Read inside a doc of its own, so the nesting limit counts from the same root as a whole read.
        const Json single { { "type", "doc" },
            { "content", Json::array({ (*contentIt)[static_cast<std::size_t>(i)] }) } };
        auto decoded = decodeTree(single);
        if (!decoded || decoded->content.size() != 1) {
            // One unreadable block makes the whole value unreadable.
            m_blockHashes.clear();
            return show(emptyDocument, topY);
        }
        blocks.push_back(std::move(decoded->content.front()));
    }
    Update update = replaceRun(prefix, oldCount, std::move(blocks), topY);
    m_blockHashes = std::move(hashes);
    return update;
}

PrompterDocument::Update PrompterDocument::replaceRun(
    int from, int oldCount, std::vector<Node> blocks, qreal topY)
{
    // keptY starts as topY and stays so when nothing changed or the top line cannot be placed.
    Update update { false, from, oldCount, static_cast<int>(blocks.size()), topY };
    if (!update.changed()) {
        return update;
    }
    // Where the top line is, in terms of top-level blocks, before the edit.
    int anchor = topLevelAt(topY);
    qreal within = anchor >= 0 ? topY - topOfTopLevel(anchor) : 0;
    // A top line inside the replaced run keeps its distance from the run's start; one after the
    // run shifts by the change in block count. Example: topY 500 in block 7, whose top is 480,
    // gives within 20; replacing block 2 by three blocks makes the anchor block 9, and if that now
    // starts at 560, keptY is 580.
    if (anchor >= update.from && anchor < update.from + update.oldCount) {
        within = topY - topOfTopLevel(update.from);
        anchor = update.from;
    } else if (anchor >= update.from + update.oldCount) {
        anchor += update.newCount - update.oldCount;
    }
    // Read before the splice and render: the old start of the first block after the run, compared
    // below to see whether later text moved.
    const qreal endBefore = startOfTopLevel(from + oldCount);
    auto& content = m_tree.content;
    const auto first = content.begin() + from;
    content.erase(first, first + oldCount);
    content.insert(content.begin() + from, std::make_move_iterator(blocks.begin()),
        std::make_move_iterator(blocks.end()));
    update.full
        = m_renderer.rerenderTopLevel(m_target, m_tree, update.from, update.oldCount, update.newCount);
    if (anchor >= 0) {
        // within is negative when topY lies above the first block, which topLevelAt() reports as
        // block 0, hence the clamp at 0.
        update.keptY = std::max<qreal>(0, topOfTopLevel(anchor) + within);
    }
    if (!update.full) {
        // A block's margins and a quote's bar reach into its neighbours: one block more either side.
        update.changedTop = from > 0 ? topOfTopLevel(from - 1) : 0;
        // If the block after the run starts where it did before, the text below did not move and
        // the changed range ends one block further down; otherwise it reaches to the end.
        update.changedBottom = startOfTopLevel(from + update.newCount) == endBefore
            ? startOfTopLevel(from + update.newCount + 1)
            : std::numeric_limits<qreal>::infinity();
    }
    return update;
}

void PrompterDocument::setStyle(const NoteRenderStyle& style)
{
    m_renderer.setStyle(style);
    if (m_shown) {
        renderAll();
    }
}

void PrompterDocument::renderAll()
{
    m_renderer.render(m_tree, m_target);
    m_shown = true;
}

int PrompterDocument::topLevelAt(qreal y) const
{
    const auto& blocks = m_renderer.blocks();
    // If the renderer's block map and the document disagree in block count, paths cannot be
    // matched to text blocks, so -1 is returned as for an empty document.
    if (blocks.empty() || m_target.blockCount() != static_cast<int>(blocks.size())) {
        return -1;
    }
    const QAbstractTextDocumentLayout* layout = m_target.documentLayout();
    // Block tops grow with the block number: find the last block that starts at or above y.
    int low = 0;
    int high = static_cast<int>(blocks.size()) - 1;
    while (low < high) {
        // The middle rounds up so low advances whenever the test holds; with high == low + 1,
        // rounding down would test low again forever.
        const int middle = (low + high + 1) / 2;
        if (layout->blockBoundingRect(m_target.findBlockByNumber(middle)).top() <= y) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    const auto& path = blocks[static_cast<std::size_t>(low)].path;
    return path.empty() ? -1 : path.front();
}

qreal PrompterDocument::startOfTopLevel(int topLevel) const
{
    if (topLevel >= static_cast<int>(m_tree.content.size())) {
        return m_target.documentLayout()->documentSize().height();
    }
    return topOfTopLevel(topLevel);
}

qreal PrompterDocument::topOfTopLevel(int topLevel) const
{
    int number = m_renderer.lowerBoundBlock({ topLevel });
    // The number is capped at the last block so findBlockByNumber() gets a block that exists.
    number = std::min(number, m_target.blockCount() - 1);
    return m_target.documentLayout()->blockBoundingRect(m_target.findBlockByNumber(number)).top();
}

} // namespace kavro
