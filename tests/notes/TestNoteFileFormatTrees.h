/*
 * Short builders that turn nested brace lists into Node trees, so each test document reads like
 * the tree it builds. Each builder wraps one Node factory and sets the one extra field its type
 * needs, and describe prints a tree through encodeTree for failure messages.
 */
#pragma once
// Short builders for note trees in the file format tests.
#include "notes/NoteDocument.h"

#include <QString>
#include <optional>
#include <vector>

namespace kavro::filetest {

using N = std::vector<Node>;

inline Node text(const QString& t, Marks marks = 0)
{
    return Node::makeText(t, marks);
}
inline Node para(N content = {})
{
    return Node::make(NodeType::Paragraph, std::move(content));
}
inline Node heading(int level, N content)
{
    return Node::heading(level, std::move(content));
}
inline Node item(N content)
{
    return Node::make(NodeType::ListItem, std::move(content));
}
inline Node bullets(N items)
{
    return Node::make(NodeType::BulletList, std::move(items));
}
inline Node ordered(qint64 start, N items)
{
    Node list = Node::make(NodeType::OrderedList, std::move(items));
    list.start = start;
    return list;
}
inline Node quote(N content)
{
    return Node::make(NodeType::Blockquote, std::move(content));
}
inline Node code(std::optional<QString> language, const QString& body)
{
    // An empty body gives a code block with no children rather than one holding an empty text
    // node.
    Node block = Node::make(NodeType::CodeBlock, body.isEmpty() ? N {} : N { text(body) });
    block.language = std::move(language);
    return block;
}
inline Node hardBreak()
{
    return Node::make(NodeType::HardBreak);
}
inline Node rule()
{
    return Node::make(NodeType::HorizontalRule);
}
inline Node doc(N blocks)
{
    return Node::make(NodeType::Doc, std::move(blocks));
}
inline QString describe(const Node& node)
{
    return QString::fromStdString(encodeTree(node).dump());
}

} // namespace kavro::filetest
