/*
 * Builds the editor tree's JSON as a shell (the root's own fields with an empty "content") plus
 * one shared block per top-level node, and remembers the last value in m_last. encode keeps the
 * previous blocks outside the changed run, encodes only the new nodes of that run, and tells the
 * new value which edit made it from the previous one. Anything that does not fit that pattern goes
 * to encodeAll, which encodes every block again. encodeAll on a root that is not a doc, or on an
 * empty doc, returns a plain value and forgets m_last, so the next encode is also a full one.
 */
#include "notes/editor/EditorJsonCache.h"

#include <QtGlobal>
#include <cstddef>

namespace kavro {

Json EditorJsonCache::shellOf(const Node& doc)
{
    // Only the root's own fields are copied, so the shell never repeats the blocks it sits around.
    Node shell;
    shell.type = doc.type;
    shell.level = doc.level;
    shell.start = doc.start;
    shell.language = doc.language;
    shell.marks = doc.marks;
    shell.text = doc.text;
    Json out = encodeTree(shell);
    // encodeTree writes "content" after "type" and "attrs", which is where a doc has nothing else.
    out["content"] = Json::array();
    return out;
}

SharedJson EditorJsonCache::encodeAll(const Node& doc)
{
    if (doc.type != NodeType::Doc || doc.content.empty()) {
        // Nothing block-built is left to reuse, so the next encode cannot take the incremental
        // path.
        m_last.reset();
        return SharedJson(encodeTree(doc));
    }
    std::vector<SharedJson::Block> blocks;
    blocks.reserve(doc.content.size());
    for (const Node& block : doc.content) {
        blocks.push_back(std::make_shared<const Json>(encodeTree(block)));
    }
    m_last = SharedJson::fromBlocks(shellOf(doc), std::move(blocks));
    return *m_last;
}

SharedJson EditorJsonCache::encode(const Node& doc, const EditorChange& change)
{
    const std::vector<SharedJson::Block>* previous = m_last ? m_last->blocks() : nullptr;
    const auto from = static_cast<std::size_t>(change.topFrom);
    const auto oldCount = static_cast<std::size_t>(change.topOldCount);
    const auto newCount = static_cast<std::size_t>(change.topNewCount);
    // The counts must agree with the tree. With 10 previous blocks and a run at 3 replacing 2
    // blocks by 4, 10 - 2 + 4 = 12 must equal the doc's block count; otherwise the change does not
    // describe this tree.
    const bool fits = previous && !change.reload && doc.type == NodeType::Doc && change.topFrom >= 0
        && change.topOldCount >= 0 && change.topNewCount >= 0 && from + oldCount <= previous->size()
        && previous->size() - oldCount + newCount == doc.content.size() && !doc.content.empty();
    if (!fits) {
        return encodeAll(doc);
    }
    Json shell = shellOf(doc);
    // A change to the root's own fields cannot be expressed as a block replacement.
    if (!(shell == *m_last->shell())) {
        return encodeAll(doc);
    }
    std::vector<SharedJson::Block> blocks;
    blocks.reserve(doc.content.size());
    // Blocks before the run are the previous value's shared pointers, not new encodings; the new
    // nodes sit at doc indexes [from, from + newCount).
    blocks.insert(blocks.end(), previous->begin(), previous->begin() + static_cast<std::ptrdiff_t>(from));
    for (std::size_t i = from; i < from + newCount; ++i) {
        blocks.push_back(std::make_shared<const Json>(encodeTree(doc.content[i])));
    }
    blocks.insert(
        blocks.end(), previous->begin() + static_cast<std::ptrdiff_t>(from + oldCount), previous->end());
    // Passing the previous value and the Edit lets the new value say it replaced [from, from +
    // oldCount) with newCount blocks.
    SharedJson value = SharedJson::fromBlocks(
        std::move(shell), std::move(blocks), &*m_last, SharedJson::Edit { from, oldCount, newCount });
    // The change's run must account for every block that differs; debug builds hold it to that.
    Q_ASSERT_X(value == encodeTree(doc), "EditorJsonCache::encode", "a changed block outside the named run");
    // Stores the result so that the next change is reckoned against this value.
    m_last = value;
    return value;
}

} // namespace kavro
