/*
 * Maps the note tree to and from its JSON form and derives plain facts from it: title, depth,
 * character count and plain text. Saved text nests twice: encodeStorageText wraps the title and
 * the document text (encodeDocumentText of the tree) in one JSON object. Reading reverses this:
 * decodeStorageText, then decodeDocumentText, then readTreeForDisplay, which falls back to a given
 * empty document for empty or undecodable input. Decoding is strict: one malformed node anywhere
 * rejects the whole tree rather than keeping part of it.
 */
#include "notes/NoteDocument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace kavro {
namespace {

struct TypeInfo {
    NodeType type;
    const char* name;
};
// nodeTypeName indexes this table by the enum's value, so the entries must stay in NodeType's
// order.
constexpr std::array<TypeInfo, 11> kTypes { {
    { NodeType::Doc, "doc" },
    { NodeType::Paragraph, "paragraph" },
    { NodeType::Heading, "heading" },
    { NodeType::Blockquote, "blockquote" },
    { NodeType::BulletList, "bulletList" },
    { NodeType::OrderedList, "orderedList" },
    { NodeType::ListItem, "listItem" },
    { NodeType::CodeBlock, "codeBlock" },
    { NodeType::HorizontalRule, "horizontalRule" },
    { NodeType::HardBreak, "hardBreak" },
    { NodeType::Text, "text" },
} };

// Bit i of a Marks value stands for name i here; encodeTree, markName and markFromName all rely on
// this pairing.
constexpr std::array<const char*, kMarkCount> kMarkNames { "bold", "code", "italic", "strike", "highlight" };

// An integer attribute as stored; a value that is not an integral number takes the default.
qint64 integerAttr(const Json& attrs, const char* name, qint64 fallback)
{
    if (!attrs.is_object()) {
        return fallback;
    }
    auto it = attrs.find(name);
    if (it == attrs.end()) {
        return fallback;
    }
    // An unsigned value above qint64's maximum would wrap if read as signed, so it takes the
    // fallback instead.
    if (it->is_number_integer()) {
        if (it->is_number_unsigned()
            && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max())) {
            return fallback;
        }
        return it->get<qint64>();
    }
    // A float counts only when it is finite, whole and below 9e15 in size, where a double still
    // holds every integer exactly: 2.0 reads as 2, while 2.5 or infinity take the fallback.
    if (it->is_number_float()) {
        double v = it->get<double>();
        if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 9.0e15) {
            return static_cast<qint64>(v);
        }
    }
    return fallback;
}

// The root is decoded at depth 0, so a tree reads only while no node lies deeper than
// kMaxTreeDepth levels below it.
std::optional<Node> decodeNode(const Json& value, int depth)
{
    // Deeply nested input cannot come from the editor; refuse it rather than overflow the stack.
    if (depth > kMaxTreeDepth || !value.is_object()) {
        return std::nullopt;
    }
    auto typeIt = value.find("type");
    if (typeIt == value.end() || !typeIt->is_string()) {
        return std::nullopt;
    }
    auto type = nodeTypeFromName(typeIt->get<std::string>());
    if (!type) {
        return std::nullopt;
    }
    Node node;
    node.type = *type;
    // A missing attrs key is read as null, and integerAttr turns a non-object into the fallback,
    // so a heading without attrs becomes level 1.
    const Json attrs = value.contains("attrs") ? value.at("attrs") : Json();
    switch (node.type) {
    case NodeType::Heading:
        node.level = integerAttr(attrs, "level", 1);
        break;
    case NodeType::OrderedList:
        node.start = integerAttr(attrs, "start", 1);
        break;
    case NodeType::CodeBlock:
        if (attrs.is_object() && attrs.contains("language") && attrs.at("language").is_string()) {
            node.language = QString::fromStdString(attrs.at("language").get<std::string>());
        }
        break;
    default:
        break;
    }

    if (auto it = value.find("content"); it != value.end()) {
        // Content must be an array even on a leaf, but a leaf's children are then ignored rather
        // than decoded.
        if (!it->is_array()) {
            return std::nullopt;
        }
        if (!isLeafType(node.type)) {
            node.content.reserve(it->size());
            for (const Json& child : *it) {
                auto decoded = decodeNode(child, depth + 1);
                // A child that fails to decode fails its whole parent, and so the whole tree.
                if (!decoded) {
                    return std::nullopt;
                }
                node.content.push_back(std::move(*decoded));
            }
        }
    }
    if (auto it = value.find("marks"); it != value.end()) {
        if (!it->is_array()) {
            return std::nullopt;
        }
        // Every mark is checked on every node type, but only text keeps its marks; a repeated mark
        // simply sets the same bit again.
        for (const Json& mark : *it) {
            if (!mark.is_object() || !mark.contains("type") || !mark.at("type").is_string()) {
                return std::nullopt;
            }
            auto m = markFromName(mark.at("type").get<std::string>());
            if (!m) {
                return std::nullopt;
            }
            if (node.type == NodeType::Text) {
                node.marks |= *m;
            }
        }
    }
    if (node.type == NodeType::Text) {
        auto it = value.find("text");
        // A text node with an empty or missing text is refused, so a decoded text node always
        // holds at least one character.
        if (it == value.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
            return std::nullopt;
        }
        node.text = QString::fromStdString(it->get<std::string>());
    }
    return node;
}

} // namespace

const char* nodeTypeName(NodeType type)
{
    return kTypes[static_cast<std::size_t>(type)].name;
}

std::optional<NodeType> nodeTypeFromName(const std::string& name)
{
    for (const auto& info : kTypes) {
        if (name == info.name) {
            return info.type;
        }
    }
    return std::nullopt;
}

const char* markName(Mark mark)
{
    for (int i = 0; i < kMarkCount; ++i) {
        if (mark == (1 << i)) {
            return kMarkNames[static_cast<std::size_t>(i)];
        }
    }
    return "";
}

std::optional<Mark> markFromName(const std::string& name)
{
    for (int i = 0; i < kMarkCount; ++i) {
        if (name == kMarkNames[static_cast<std::size_t>(i)]) {
            return static_cast<Mark>(1 << i);
        }
    }
    return std::nullopt;
}

bool isBlockType(NodeType type)
{
    switch (type) {
    case NodeType::Paragraph:
    case NodeType::Heading:
    case NodeType::Blockquote:
    case NodeType::BulletList:
    case NodeType::OrderedList:
    case NodeType::CodeBlock:
    case NodeType::HorizontalRule:
        return true;
    default:
        return false;
    }
}

bool isTextblockType(NodeType type)
{
    return type == NodeType::Paragraph || type == NodeType::Heading || type == NodeType::CodeBlock;
}

bool isLeafType(NodeType type)
{
    return type == NodeType::HorizontalRule || type == NodeType::HardBreak || type == NodeType::Text;
}

bool isListType(NodeType type)
{
    return type == NodeType::BulletList || type == NodeType::OrderedList;
}

Node Node::makeText(const QString& text, Marks marks)
{
    Node node;
    node.type = NodeType::Text;
    node.text = text;
    node.marks = marks;
    return node;
}

Node Node::make(NodeType type, std::vector<Node> content)
{
    Node node;
    node.type = type;
    node.content = std::move(content);
    return node;
}

Node Node::heading(qint64 level, std::vector<Node> content)
{
    Node node = make(NodeType::Heading, std::move(content));
    node.level = level;
    return node;
}

NoteDocument defaultNoteDocument()
{
    return Node::make(NodeType::Doc,
        { Node::heading(1, { Node::makeText(QStringLiteral("Kavro提词器")) }),
            Node::make(NodeType::Paragraph,
                { Node::makeText(
                    QStringLiteral("Kavro提词器是一款直播录课辅助提词工具，在录屏或直播时，"
                                   "提词器内容仅自己可以查看，录制的视频成片或直播画面中不会展示。")) }) });
}

NoteDocument emptyEditorDocument()
{
    return Node::make(NodeType::Doc, { Node::heading(1), Node::make(NodeType::Paragraph) });
}

NoteDocument emptyDisplayDocument()
{
    return Node::make(NodeType::Doc, { Node::make(NodeType::Paragraph) });
}

Json encodeTree(const Node& node)
{
    Json out = Json::object();
    out["type"] = nodeTypeName(node.type);
    switch (node.type) {
    case NodeType::Heading:
        out["attrs"] = Json { { "level", node.level } };
        break;
    case NodeType::OrderedList:
        out["attrs"] = Json { { "start", node.start } };
        break;
    case NodeType::CodeBlock: {
        Json attrs = Json::object();
        // A code block always carries a language attribute: null when it has none, which
        // decodeNode reads back as no language.
        attrs["language"] = node.language ? Json(node.language->toStdString()) : Json(nullptr);
        out["attrs"] = std::move(attrs);
        break;
    }
    default:
        break;
    }
    // Empty content is left out, and decodeNode reads a missing content key as no children, so
    // both forms decode alike.
    if (!node.content.empty()) {
        Json children = Json::array();
        for (const Node& child : node.content) {
            children.push_back(encodeTree(child));
        }
        out["content"] = std::move(children);
    }
    if (node.type == NodeType::Text) {
        if (node.marks != 0) {
            Json marks = Json::array();
            // Marks are written in bit order, so one set of marks always encodes to the same
            // array.
            for (int i = 0; i < kMarkCount; ++i) {
                if (node.marks & (1 << i)) {
                    marks.push_back(Json { { "type", kMarkNames[static_cast<std::size_t>(i)] } });
                }
            }
            out["marks"] = std::move(marks);
        }
        out["text"] = node.text.toStdString();
    }
    return out;
}

std::optional<Node> decodeTree(const Json& value)
{
    return decodeNode(value, 0);
}

Node readTreeForDisplay(const Json& value, const Node& emptyDocument)
{
    // Both null and the empty string stand for a note without a tree; decodeDocumentText returns
    // the empty string for unparsable text.
    if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().empty())) {
        return emptyDocument;
    }
    auto tree = decodeTree(value);
    return tree ? std::move(*tree) : emptyDocument;
}

QString encodeDocumentText(const Node& doc)
{
    return dumpJsonQ(encodeTree(doc));
}

Json decodeDocumentText(const QString& documentText)
{
    auto parsed = parseJson(documentText);
    if (!parsed || (parsed->is_string() && parsed->get_ref<const std::string&>().empty())) {
        return Json("");
    }
    return std::move(*parsed);
}

QString encodeStorageText(const QString& title, const QString& documentText)
{
    Json body = Json::object();
    body["title"] = title.toStdString();
    body["content"] = documentText.toStdString();
    return dumpJsonQ(body);
}

NoteBody decodeStorageText(const QString& storageText)
{
    // Title and content keep these defaults unless the stored value is a non-empty string; every
    // other key is kept in extra as it came.
    NoteBody body { kUntitled, kEmptyDocumentText, Json::object() };
    auto parsed = parseJson(storageText);
    if (!parsed || !parsed->is_object()) {
        return body;
    }
    for (auto it = parsed->begin(); it != parsed->end(); ++it) {
        const Json& v = it.value();
        const bool usable = v.is_string() && !v.get_ref<const std::string&>().empty();
        if (it.key() == "title") {
            if (usable) {
                body.title = QString::fromStdString(v.get<std::string>());
            }
        } else if (it.key() == "content") {
            if (usable) {
                body.content = QString::fromStdString(v.get<std::string>());
            }
        } else {
            body.extra[it.key()] = v;
        }
    }
    return body;
}

// Uses an explicit stack instead of recursion, so a very deep tree cannot overflow the call stack;
// a doc holding a paragraph with text has depth 2.
int treeDepth(const Node& node)
{
    int deepest = 0;
    std::vector<std::pair<const Node*, int>> pending { { &node, 0 } };
    while (!pending.empty()) {
        const auto [current, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (const Node& child : current->content) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

QString titleOf(const Node& doc)
{
    if (!doc.content.empty()) {
        const Node& first = doc.content.front();
        // Only the first child of the first block counts: in a heading "ab" whose "b" is bold, the
        // title is "a"; a first block without leading text gives kUntitled.
        if (!first.content.empty() && first.content.front().type == NodeType::Text) {
            return first.content.front().text;
        }
    }
    return kUntitled;
}

qint64 characterCount(const Node& node)
{
    switch (node.type) {
    case NodeType::Text:
        return node.text.size();
    // A hard break or a rule counts as one character; every other container counts the sum of its
    // children.
    case NodeType::HardBreak:
    case NodeType::HorizontalRule:
        return 1;
    default:
        break;
    }
    qint64 total = 0;
    for (const Node& child : node.content) {
        total += characterCount(child);
    }
    return total;
}

QString plainText(const Node& node)
{
    switch (node.type) {
    case NodeType::Text:
        return node.text;
    case NodeType::HardBreak:
        return QStringLiteral("\n");
    default:
        break;
    }
    QString out;
    for (const Node& child : node.content) {
        // A newline is added before a block child only when text came before it: a heading "A"
        // followed by a paragraph "B" gives "A\nB", while an empty paragraph followed by "B" gives
        // just "B".
        if (!out.isEmpty() && isBlockType(child.type)) {
            out += QLatin1Char('\n');
        }
        out += plainText(child);
    }
    return out;
}

} // namespace kavro
