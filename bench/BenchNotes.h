#pragma once
// The notes every benchmark works on, built in one place:
//   scriptTree     a script of a chosen size: a title heading, then Chinese prose as a script has it
//                  (headings, paragraphs with bold and highlighted runs and line breaks, ordered lists,
//                  quotes, a code block), repeated until the body holds at least that many characters;
//   longNote       the editor's plain case: a title line and 100-character paragraphs of mixed Chinese
//                  and Latin until the note holds about that many characters;
//   shortNote      a title heading over one paragraph, as the entries of a long notes list;
//   storedText     a note as the server keeps it (the "content" of a list entry), and listReply, the
//                  server's answer carrying a page of such entries.
#include "host/Json.h"
#include "notes/NoteDocument.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <string>
#include <vector>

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

// A title line "Title" and paragraphs of 100 characters until the note holds about `characters`;
// `lines` (when given) receives the text of every block, for a plain text field to hold the same.
inline Node longNote(int characters, QStringList* lines = nullptr)
{
    Node doc = emptyEditorDocument();
    doc.content[0].content.push_back(Node::makeText(QStringLiteral("Title")));
    if (lines) {
        *lines << QStringLiteral("Title");
    }
    const QString sentence
        = QStringLiteral("大家好，欢迎来到今天的直播。This line is part of a long script ");
    QString line;
    while (line.size() < 100) {
        line += sentence;
    }
    line.truncate(100);
    int total = 5;
    bool first = true;
    while (total < characters) {
        Node p = Node::make(NodeType::Paragraph, { Node::makeText(line) });
        if (first) {
            doc.content[1] = std::move(p);
            first = false;
        } else {
            doc.content.push_back(std::move(p));
        }
        if (lines) {
            *lines << line;
        }
        total += static_cast<int>(line.size());
    }
    return doc;
}

inline Node shortNote(const QString& title, const QString& body)
{
    return Node::make(NodeType::Doc,
        { Node::heading(1, { Node::makeText(title) }),
            Node::make(NodeType::Paragraph, { Node::makeText(body) }) });
}

inline std::string storedText(const QString& title, const Node& doc)
{
    return encodeStorageText(title, encodeDocumentText(doc)).toStdString();
}

inline std::string storedText(const Node& doc)
{
    return storedText(titleOf(doc), doc);
}

// A successful "list_content" answer holding `items` ({"id", "content"} objects) of `total` notes.
inline Json listReply(Json items, qint64 total)
{
    return Json { { "code", 0 }, { "total_count", total }, { "items", std::move(items) } };
}

} // namespace kavro::bench
