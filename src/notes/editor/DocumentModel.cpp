/*
 * Maps a node tree onto integer positions and back. nodeSize and contentSize give each node's
 * width, structureSound checks the shape of one block, and DocumentModel holds the doc with a
 * cache of its top-level block sizes and their sum. resolve walks from the doc down to the node
 * containing a position, using the cache at the top and recomputed sizes below. posBefore and
 * childPos go the other way, from a path to a position. After steps change the doc's children they
 * must call topChanged or topSpliced, or every position derived from the cache goes stale.
 */
#include "notes/editor/DocumentModel.h"

#include <algorithm>

namespace kavro {

// Recursive with contentSize: a paragraph holding "ab" and a hard break is 2 + 2 + 1 = 5, and an
// empty paragraph is 2.
int nodeSize(const Node& node)
{
    switch (node.type) {
    case NodeType::Text:
        return static_cast<int>(node.text.size());
    case NodeType::HardBreak:
    case NodeType::HorizontalRule:
        return 1;
    default:
        return 2 + contentSize(node);
    }
}

int contentSize(const Node& node)
{
    int total = 0;
    for (const Node& child : node.content) {
        total += nodeSize(child);
    }
    return total;
}

bool structureSound(const Node& block)
{
    switch (block.type) {
    case NodeType::Paragraph:
    case NodeType::Heading:
    case NodeType::CodeBlock:
        return std::all_of(block.content.begin(), block.content.end(), [](const Node& child) {
            return child.type == NodeType::Text || child.type == NodeType::HardBreak;
        });
    case NodeType::HorizontalRule:
        return block.content.empty();
    case NodeType::Blockquote:
        return !block.content.empty()
            && std::all_of(block.content.begin(), block.content.end(), structureSound);
    case NodeType::BulletList:
    case NodeType::OrderedList:
        return !block.content.empty()
            && std::all_of(block.content.begin(), block.content.end(), [](const Node& item) {
                   return item.type == NodeType::ListItem && !item.content.empty()
                       && item.content.front().type == NodeType::Paragraph
                       && std::all_of(item.content.begin(), item.content.end(), structureSound);
               });
    default:
        return false; // doc, listItem and inline nodes do not stand where a block stands
    }
}

DocumentModel::DocumentModel(Node doc)
    : m_doc(std::move(doc))
{
    // Filled in child order, so m_topSizes[i] matches content[i] and m_size is their sum.
    // Soundness is checked only here.
    m_topSizes.reserve(m_doc.content.size());
    for (const Node& child : m_doc.content) {
        m_topSizes.push_back(nodeSize(child));
        m_size += m_topSizes.back();
    }
    m_soundAtLoad = m_doc.type == NodeType::Doc
        && std::all_of(m_doc.content.begin(), m_doc.content.end(), structureSound);
}

// Out-of-range positions are clamped. On a doc of paragraphs "ab" (size 4) and "c" (size 3),
// resolve(5) passes the first (end 4), descends into the second with starts [0, 5] and stops at
// the textblock with parentOffset 0. resolve(4) instead stops at the doc with index 1.
ResolvedPos DocumentModel::resolve(int pos) const
{
    ResolvedPos r;
    pos = std::clamp(pos, 0, size());
    r.pos = pos;
    r.starts.push_back(0);
    const Node* node = &m_doc;
    int start = 0;
    bool top = true;
    while (true) {
        // Inside a textblock positions count characters, so the walk ends and `index` stays 0.
        if (isTextblockType(node->type)) {
            break;
        }
        int offset = start;
        int index = 0;
        const int count = static_cast<int>(node->content.size());
        if (top) {
            // Every command resolves a position or two, so in a long note this scan is what Enter or a
            // typed character costs beyond its own block: skip whole runs of blocks that end at or before
            // `pos` eight at a time (a sum the compiler keeps in registers), then go on one by one below.
            // Sizes are at least 1, so the run never steps over the block that starts at `pos`.
            const int* sizes = m_topSizes.data();
            while (index + 8 <= count) {
                const int run = sizes[index] + sizes[index + 1] + sizes[index + 2] + sizes[index + 3]
                    + sizes[index + 4] + sizes[index + 5] + sizes[index + 6] + sizes[index + 7];
                if (offset + run > pos) {
                    break;
                }
                offset += run;
                index += 8;
            }
        }
        bool descended = false;
        for (; index < count; ++index) {
            const Node& child = node->content[static_cast<std::size_t>(index)];
            // Only the doc's children are cached; deeper levels recompute, which stays inside the
            // one block entered.
            const int childSize = top ? m_topSizes[static_cast<std::size_t>(index)] : nodeSize(child);
            const int end = offset + childSize;
            // A position equal to a child's start is the gap before it and stays in the container.
            if (pos == offset) {
                break;
            }
            if (pos < end) {
                if (isLeafType(child.type)) {
                    break; // cannot happen for a block container; keep the boundary before it
                }
                r.path.push_back(index);
                // Skip the child's opening boundary.
                start = offset + 1;
                r.starts.push_back(start);
                node = &child;
                descended = true;
                break;
            }
            offset = end;
        }
        top = false;
        if (!descended) {
            // If the loop ran out, index equals count: pos is at the end of the container's
            // content.
            r.index = index;
            break;
        }
    }
    r.parent = node;
    r.parentOffset = pos - start;
    return r;
}

const Node& DocumentModel::nodeAt(const NodePath& path) const
{
    const Node* node = &m_doc;
    for (int i : path) {
        node = &node->content[static_cast<std::size_t>(i)];
    }
    return *node;
}

Node& DocumentModel::mutableNodeAt(const NodePath& path)
{
    Node* node = &m_doc;
    for (int i : path) {
        node = &node->content[static_cast<std::size_t>(i)];
    }
    return *node;
}

// Indices are not range-checked. For path [1, 2] this is block 0's cached size, plus 1 for block
// 1's opening boundary, plus the sizes of its children 0 and 1.
int DocumentModel::posBefore(const NodePath& path) const
{
    if (path.empty()) {
        return 0;
    }
    int pos = 0;
    for (int i = 0; i < path[0]; ++i) {
        pos += m_topSizes[static_cast<std::size_t>(i)];
    }
    const Node* node = &m_doc.content[static_cast<std::size_t>(path[0])];
    for (std::size_t d = 1; d < path.size(); ++d) {
        pos += 1;
        for (int i = 0; i < path[d]; ++i) {
            pos += nodeSize(node->content[static_cast<std::size_t>(i)]);
        }
        node = &node->content[static_cast<std::size_t>(path[d])];
    }
    return pos;
}

// `index` may equal the child count, naming the end of the content.
int DocumentModel::childPos(const NodePath& path, int index) const
{
    if (path.empty()) {
        int pos = 0;
        for (int i = 0; i < index; ++i) {
            pos += m_topSizes[static_cast<std::size_t>(i)];
        }
        return pos;
    }
    const Node& node = nodeAt(path);
    int pos = contentStart(path);
    for (int i = 0; i < index; ++i) {
        pos += nodeSize(node.content[static_cast<std::size_t>(i)]);
    }
    return pos;
}

// Old size is subtracted before the new one is stored, keeping m_size the sum.
void DocumentModel::topChanged(int index)
{
    int& size = m_topSizes[static_cast<std::size_t>(index)];
    m_size -= size;
    size = nodeSize(m_doc.content[static_cast<std::size_t>(index)]);
    m_size += size;
}

// Expects m_doc.content already spliced: the sizes of the inserted children are read from the
// current tree at from..from+inserted-1.
void DocumentModel::topSpliced(int from, int removed, int inserted)
{
    auto it = m_topSizes.begin() + from;
    for (auto r = it; r != it + removed; ++r) {
        m_size -= *r;
    }
    it = m_topSizes.erase(it, it + removed);
    std::vector<int> sizes;
    sizes.reserve(static_cast<std::size_t>(inserted));
    for (int i = from; i < from + inserted; ++i) {
        sizes.push_back(nodeSize(m_doc.content[static_cast<std::size_t>(i)]));
        m_size += sizes.back();
    }
    // erase returned the gap's position, so the new sizes land where the old ones were.
    m_topSizes.insert(it, sizes.begin(), sizes.end());
}

} // namespace kavro
