#pragma once
// The tree being edited plus what makes positions cheap: integer positions over node boundaries.
//
// Position arithmetic: a leaf (hardBreak, horizontalRule) has size 1, a text node the number of its
// UTF-16 units, any other node 2 + the sizes of its children (its opening and closing boundary). The
// doc's own boundaries are not counted: positions run from 0 to contentSize(doc). Inside a textblock
// the position counts characters; between blocks it names a gap between two children.
//
// The sizes of the doc's children are cached, so locating a top-level block costs a sum over small
// integers instead of a walk over the whole tree; everything below that is local to one block.
#include "notes/NoteDocument.h"

#include <vector>

namespace kavro {

using NodePath = std::vector<int>;

int nodeSize(const Node& node);
int contentSize(const Node& node);

// The structure the editing commands rely on, for one block: containers are not empty and hold only
// blocks (a list only items, an item beginning with a paragraph), textblocks hold only text and hard
// breaks. Marks are not looked at: a code run that also carries bold is odd but harmless.
bool structureSound(const Node& block);

struct ResolvedPos {
    int pos = 0;
    NodePath path; // child indices from the doc down to the innermost node containing pos
    std::vector<int> starts; // content start of the doc (0) and of each node on `path`
    const Node* parent = nullptr;
    int parentOffset = 0; // pos - starts.back()
    int index = 0; // for a container parent: the child that starts at or after pos

    int depth() const { return static_cast<int>(path.size()); }
    bool inTextblock() const { return parent && isTextblockType(parent->type); }
    int start() const { return starts.back(); }
    int end() const { return starts.back() + contentSize(*parent); }
};

class DocumentModel {
public:
    explicit DocumentModel(Node doc = emptyEditorDocument());

    const Node& doc() const { return m_doc; }
    int size() const { return m_size; }
    // The root was a doc and every top-level block was structurally sound when the tree was loaded.
    // Commands keep sound blocks sound and never touch unsound ones, so this holds for every later
    // state as well and lets the common case skip all checks.
    bool soundAtLoad() const { return m_soundAtLoad; }
    ResolvedPos resolve(int pos) const;

    const Node& nodeAt(const NodePath& path) const;
    Node& mutableNodeAt(const NodePath& path);
    // Position just before the node at `path` (its opening boundary); for the doc, 0.
    int posBefore(const NodePath& path) const;
    // Position where the content of the node at `path` starts.
    int contentStart(const NodePath& path) const { return path.empty() ? 0 : posBefore(path) + 1; }
    // Position of child `index` inside the container at `path`.
    int childPos(const NodePath& path, int index) const;

    // Cache upkeep, called by the steps after they changed the tree.
    void topChanged(int index);
    void topSpliced(int from, int removed, int inserted);

private:
    Node m_doc;
    std::vector<int> m_topSizes;
    int m_size = 0; // sum of m_topSizes
    bool m_soundAtLoad = true;
};

} // namespace kavro
