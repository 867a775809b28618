#pragma once
// The note's rich-text tree and its three storage layers:
//   storage text  = JSON text of {title, content}            (what the server keeps in a record)
//   document text = JSON text of the tree, or `""` (empty)   (the body's `content`)
//   tree          = Node (doc → blocks → inline text with marks)
// The tree must round-trip exactly (unknown heading levels, list starts, codeBlock language), so it is
// our own structure rather than a QTextDocument.
#include "host/Json.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace kavro {

enum class NodeType : std::uint8_t {
    Doc,
    Paragraph,
    Heading,
    Blockquote,
    BulletList,
    OrderedList,
    ListItem,
    CodeBlock,
    HorizontalRule,
    HardBreak,
    Text,
};

// Marks as bits; the bit order is the fixed order in which a text node lists them.
enum Mark : std::uint8_t {
    MarkBold = 1 << 0,
    MarkCode = 1 << 1,
    MarkItalic = 1 << 2,
    MarkStrike = 1 << 3,
    MarkHighlight = 1 << 4,
};
using Marks = std::uint8_t;
inline constexpr int kMarkCount = 5;

const char* nodeTypeName(NodeType type);
std::optional<NodeType> nodeTypeFromName(const std::string& name);
const char* markName(Mark mark);
std::optional<Mark> markFromName(const std::string& name);

bool isBlockType(NodeType type); // paragraph, heading, blockquote, lists, codeBlock, horizontalRule
bool isTextblockType(NodeType type); // holds inline content: paragraph, heading, codeBlock
bool isLeafType(NodeType type); // horizontalRule, hardBreak, text
bool isListType(NodeType type);

struct Node {
    NodeType type = NodeType::Paragraph;
    // Attributes, meaningful only for the node types that define them; kept as stored so that a value
    // outside the usual range (heading level 9) is written back unchanged.
    qint64 level = 1; // heading
    qint64 start = 1; // orderedList
    std::optional<QString> language; // codeBlock; nullopt is JSON null
    Marks marks = 0; // text
    QString text; // text, never empty in a valid tree
    std::vector<Node> content;

    bool operator==(const Node& other) const = default;

    // The heading level a view shows: outside 1..6 it is shown as 1.
    int displayLevel() const { return level >= 1 && level <= 6 ? static_cast<int>(level) : 1; }

    static Node makeText(const QString& text, Marks marks = 0);
    static Node make(NodeType type, std::vector<Node> content = {});
    static Node heading(qint64 level, std::vector<Node> content = {});
};

using NoteDocument = Node;

// How deep a tree may nest (the doc is level 0, a text node of a top-level paragraph level 2). A
// deeper tree is unreadable: reading, writing and showing a tree recurse once per level, and the
// editor never builds anything near this. Every reader of outside input (imports, pastes) keeps
// what it builds within it.
inline constexpr int kMaxTreeDepth = 200;
// The deepest level of `node`'s subtree, counted without recursion (0 for a node without children).
int treeDepth(const Node& node);

// The built-in tree shown by the prompter while no note is current.
NoteDocument defaultNoteDocument();
// An empty document as the editor builds it: an empty title heading and an empty paragraph.
NoteDocument emptyEditorDocument();
// An empty document as the prompter shows it: one empty paragraph.
NoteDocument emptyDisplayDocument();

// Tree ⇄ JSON. encodeTree writes members in the order type, attrs, content, marks, text.
Json encodeTree(const Node& node);
// Reading for display: nullopt when the value is unreadable (unknown node or mark type, a text node
// without a non-empty string `text`, `content`/`marks` that is not an array). Unknown attributes are
// dropped, missing ones take their defaults. Content rules are not enforced.
std::optional<Node> decodeTree(const Json& value);
// What a view shows for the value of a "note" entry or a decoded document text: the empty string,
// null and unreadable values read as `emptyDocument`.
Node readTreeForDisplay(const Json& value, const Node& emptyDocument);

// Document text: encode a tree; decode to a NoteDocument (as JSON object) or the empty string. A text
// that is not JSON at all decodes to the empty string (the note then opens empty, see docs).
QString encodeDocumentText(const Node& doc);
Json decodeDocumentText(const QString& documentText);
inline const QString kEmptyDocumentText = QStringLiteral("\"\"");

// Storage text (the NoteBody): {"title":…, "content":…}.
struct NoteBody {
    QString title;
    QString content; // document text
    Json extra = Json::object(); // further members of the stored object, laid over the list entry
};
inline const QString kUntitled = QStringLiteral("未命名");
QString encodeStorageText(const QString& title, const QString& documentText);
NoteBody decodeStorageText(const QString& storageText); // never fails

// Title rule: the first block's first child when it is a text node, else "未命名".
QString titleOf(const Node& doc);
// Character count: UTF-16 units of every text node, plus 1 per hardBreak and horizontalRule.
qint64 characterCount(const Node& node);
// Plain text of a subtree: hard breaks become line feeds.
QString plainText(const Node& node);

} // namespace kavro
