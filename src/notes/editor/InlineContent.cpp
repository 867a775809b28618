/*
 * Edits and reads a textblock's inline content as a flat run of units, where a text node spans its
 * length and any other node spans one position. Most functions find offsets by walking the vector
 * and adding up unitSize, so the offsets agree with document positions. replace and changeMark
 * splice pieces together through appendMerging, which joins equally marked text and drops empty
 * text; normalize applies the same merge to a whole run. The code-block conversions swap hard
 * breaks and line feeds one for one, keeping sizes.
 */
#include "notes/editor/InlineContent.h"

#include <QStringList>

namespace kavro::inl {

// Every non-text node, a hard break for example, takes one position.
int unitSize(const Node& node)
{
    return node.type == NodeType::Text ? static_cast<int>(node.text.size()) : 1;
}

int size(const Inline& content)
{
    int total = 0;
    for (const Node& node : content) {
        total += unitSize(node);
    }
    return total;
}

namespace {
// Calls fn(unit, a, b) for every unit overlapping [from, to); [a, b) is the overlapping part in the
// unit's own offsets (a text's characters; 0..1 for a hard break).
template <typename Fn> void forEachUnitIn(const Inline& content, int from, int to, Fn&& fn)
{
    // The walk stops once a unit reaches `to`, and only overlapping units are passed on, so an
    // empty range visits none.
    int pos = 0;
    for (const Node& node : content) {
        const int end = pos + unitSize(node);
        if (end > from && pos < to) {
            fn(node, std::max(from, pos) - pos, std::min(to, end) - pos);
        }
        pos = end;
        if (pos >= to) {
            break;
        }
    }
}
} // namespace

Inline slice(const Inline& content, int from, int to)
{
    Inline out;
    // Overlapping units are copied whole and text is trimmed to the overlap; e.g. "hello" with
    // from 1 and to 3 yields "el".
    forEachUnitIn(content, from, to, [&](const Node& node, int a, int b) {
        out.push_back(node);
        if (node.type == NodeType::Text) {
            out.back().text = node.text.mid(a, b - a);
        }
    });
    return out;
}

namespace {
void appendMerging(Inline& out, Node node)
{
    // Empty text takes no position, so it is dropped rather than kept as a boundary.
    if (node.type == NodeType::Text && node.text.isEmpty()) {
        return;
    }
    // Only the last output node is compared, so merging happens only where nodes are appended side
    // by side.
    if (node.type == NodeType::Text && !out.empty() && out.back().type == NodeType::Text
        && out.back().marks == node.marks) {
        out.back().text += node.text;
        return;
    }
    out.push_back(std::move(node));
}
} // namespace

Inline replace(const Inline& content, int from, int to, const Inline& insert)
{
    Inline out;
    // Room for both runs plus one unit split in two.
    out.reserve(content.size() + insert.size() + 1);
    int pos = 0;
    std::size_t i = 0;
    // Untouched units before the seam.
    for (; i < content.size(); ++i) {
        const int end = pos + unitSize(content[i]);
        if (end > from) {
            break;
        }
        out.push_back(content[i]);
        pos = end;
    }
    // The unit that straddles `from`, cut.
    Inline middle;
    // When `from` falls inside a text unit, only its head is kept, and the last kept unit moves
    // into `middle` so it can merge with the head or the insert; e.g. "abcdef" with from 2 keeps
    // "ab".
    if (i < content.size() && content[i].type == NodeType::Text && pos < from) {
        Node head = content[i];
        head.text = content[i].text.left(from - pos);
        if (!out.empty()) {
            appendMerging(middle, out.back());
            out.pop_back();
        }
        appendMerging(middle, std::move(head));
    } else if (!out.empty()) {
        appendMerging(middle, out.back());
        out.pop_back();
    }
    for (const Node& node : insert) {
        appendMerging(middle, node);
    }
    // Skip to `to` and keep the tail of the unit that straddles it.
    std::size_t j = i;
    int posJ = pos;
    for (; j < content.size(); ++j) {
        const int end = posJ + unitSize(content[j]);
        if (end > to) {
            break;
        }
        posJ = end;
    }
    // The first unit reaching past `to` keeps only its tail and goes through appendMerging to join
    // the insert's end; e.g. "abcdef" starting at 0 with to 4 keeps "ef".
    if (j < content.size()) {
        Node tail = content[j];
        if (tail.type == NodeType::Text && posJ < to) {
            tail.text = tail.text.mid(to - posJ);
        }
        appendMerging(middle, std::move(tail));
        ++j;
    }
    for (Node& node : middle) {
        out.push_back(std::move(node));
    }
    // Units after the tail are copied unmerged, keeping their exact boundaries.
    for (; j < content.size(); ++j) {
        out.push_back(content[j]);
    }
    return out;
}

void normalize(Inline& content)
{
    Inline out;
    out.reserve(content.size());
    for (Node& node : content) {
        appendMerging(out, std::move(node));
    }
    content = std::move(out);
}

Marks marksAt(const Inline& content, int offset)
{
    // Empty content carries no marks.
    if (content.empty()) {
        return 0;
    }
    // At offset 0 no unit stands before the offset, so the first unit decides.
    if (offset <= 0) {
        return content.front().type == NodeType::Text ? content.front().marks : 0;
    }
    int pos = 0;
    for (const Node& node : content) {
        const int end = pos + unitSize(node);
        // The first unit ending at or after the offset is the one before it; with "ab" then "cd",
        // offset 2 returns the marks of "ab".
        if (end >= offset) {
            return node.type == NodeType::Text ? node.marks : 0;
        }
        pos = end;
    }
    // Offsets past the end take the last unit's marks.
    return content.back().type == NodeType::Text ? content.back().marks : 0;
}

QString text(const Inline& content, int from, int to)
{
    QString out;
    forEachUnitIn(content, from, to, [&](const Node& node, int a, int b) {
        if (node.type == NodeType::Text) {
            out += QStringView(node.text).mid(a, b - a);
        } else {
            // Each non-text unit reads as the single kBreakChar, so string indexes stay equal to
            // offsets.
            out += kBreakChar;
        }
    });
    return out;
}

Inline changeMark(const Inline& content, int from, int to, Mark mark, bool add)
{
    // Only the slice is changed and then spliced back, so its seams merge with equally marked
    // neighbours.
    Inline middle = slice(content, from, to);
    for (Node& node : middle) {
        if (node.type != NodeType::Text) {
            continue;
        }
        // Removing clears only this mark's bits; adding code overwrites all marks, and any other
        // mark skips code text.
        if (!add) {
            node.marks &= static_cast<Marks>(~mark);
        } else if (mark == MarkCode) {
            node.marks = MarkCode;
        } else if (!(node.marks & MarkCode)) {
            node.marks |= mark;
        }
    }
    return replace(content, from, to, middle);
}

MarkCoverage coverage(const Inline& content, int from, int to, Mark mark)
{
    MarkCoverage out;
    forEachUnitIn(content, from, to, [&](const Node& node, int, int) {
        // Non-text units, and code text for any mark but code, are not eligible and leave
        // everywhere unchanged.
        if (node.type != NodeType::Text || (mark != MarkCode && (node.marks & MarkCode))) {
            return;
        }
        out.eligible = true;
        // everywhere starts true, so a range with no eligible text reports everywhere true and
        // eligible false.
        out.everywhere = out.everywhere && (node.marks & mark);
    });
    return out;
}

Inline toCode(const Inline& content)
{
    Inline out;
    for (const Node& node : content) {
        // Each unit becomes unmarked text and a non-text unit a single line feed, so sizes match;
        // consecutive pieces merge into one node.
        appendMerging(out, Node::makeText(node.type == NodeType::Text ? node.text : QStringLiteral("\n")));
    }
    return out;
}

Inline fromCode(const Inline& content)
{
    Inline out;
    for (const Node& node : content) {
        if (node.type != NodeType::Text) {
            out.push_back(node);
            continue;
        }
        // n line feeds give n+1 pieces with a hard break between each, so "a\nb" becomes a, break,
        // b, three units like its three characters; empty pieces are dropped by appendMerging.
        const QStringList lines = node.text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                out.push_back(Node::make(NodeType::HardBreak));
            }
            appendMerging(out, Node::makeText(lines[i], node.marks));
        }
    }
    return out;
}

Inline fromPlain(const QString& text, Marks marks)
{
    // Wrapped as one text node so fromCode turns its line feeds into hard breaks and every piece
    // keeps `marks`.
    return fromCode(Inline { Node::makeText(text, marks) });
}

} // namespace kavro::inl
