#pragma once
// Note trees of a chosen size for the benchmarks: a title heading, then Chinese prose as a script has
// it: headings, paragraphs with bold and highlighted runs and line breaks, ordered lists, quotes and a
// code block, repeated until the body holds at least the asked number of characters.
#include "notes/NoteDocument.h"

#include <QString>
#include <cstddef>

namespace kavro::bench {

inline Node scriptTree(int characters)
{
    const QString sentence = QString::fromUtf8("提词器在录屏或直播时只给自己看，成片里不会出现。");
    Node doc = Node::make(NodeType::Doc);
    doc.content.push_back(Node::heading(1, { Node::makeText(QStringLiteral("Kavro提词器 讲稿")) }));
    qint64 count = 0;
    int i = 0;
    while (count < characters) {
        Node block;
        switch (i % 6) {
        case 0:
            block = Node::heading(2, { Node::makeText(sentence.left(10)) });
            break;
        case 1:
        case 2:
            block = Node::make(NodeType::Paragraph,
                { Node::makeText(sentence + sentence), Node::makeText(sentence, MarkBold),
                    Node::make(NodeType::HardBreak), Node::makeText(sentence, MarkHighlight) });
            break;
        case 3: {
            Node item = Node::make(
                NodeType::ListItem, { Node::make(NodeType::Paragraph, { Node::makeText(sentence) }) });
            block = Node::make(NodeType::OrderedList, { item, item, item });
            block.start = i;
            break;
        }
        case 4:
            block = Node::make(NodeType::Blockquote,
                { Node::make(NodeType::Paragraph, { Node::makeText(sentence, MarkItalic) }) });
            break;
        default:
            block = Node::make(
                NodeType::CodeBlock, { Node::makeText(QStringLiteral("int x = 1;\n  return x;")) });
            break;
        }
        count += characterCount(block);
        doc.content.push_back(std::move(block));
        ++i;
    }
    return doc;
}

// The top-level index of a plain paragraph near the middle of the tree (where the benchmarks type).
inline int middleParagraph(const Node& doc)
{
    const int size = static_cast<int>(doc.content.size());
    for (int i = size / 2; i < size; ++i) {
        if (doc.content[static_cast<std::size_t>(i)].type == NodeType::Paragraph) {
            return i;
        }
    }
    return size - 1;
}

} // namespace kavro::bench
