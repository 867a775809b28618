#pragma once
// What is selected: a text range (anchor, head inside textblocks; a cursor when equal), a gap cursor
// beside a horizontal rule that has no textblock on that side, one selected node, or everything.
#include <algorithm>

namespace kavro {

struct Selection {
    enum class Kind { Text, Gap, Node, All };
    Kind kind = Kind::Text;
    int anchor = 0;
    int head = 0;

    int from() const { return std::min(anchor, head); }
    int to() const { return std::max(anchor, head); }
    bool empty() const { return (kind == Kind::Text || kind == Kind::Gap) && anchor == head; }
    bool operator==(const Selection& other) const = default;

    static Selection cursor(int pos) { return { Kind::Text, pos, pos }; }
    static Selection text(int anchor, int head) { return { Kind::Text, anchor, head }; }
    static Selection gap(int pos) { return { Kind::Gap, pos, pos }; }
    // A selected node from `pos` (before it) to `end` (after it).
    static Selection node(int pos, int end) { return { Kind::Node, pos, end }; }
    static Selection all(int size) { return { Kind::All, 0, size }; }
};

} // namespace kavro
