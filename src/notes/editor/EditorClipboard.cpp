/*
 * Turns a document range into clipboard data. sliceBlocks resolves both ends. A range inside one
 * textblock becomes a single paragraph of its inline content. Any other range goes through
 * sliceInto, which copies every block overlapping the range, trimming textblocks and recursing
 * into containers. The resulting blocks are written to HTML by writeBlock and writeInline and to
 * plain lines by writePlain. dataFor bundles both as UTF-8 under their MIME types.
 */
#include "notes/editor/EditorClipboard.h"

#include "notes/editor/InlineContent.h"

#include <QStringList>
#include <algorithm>

namespace kavro::clipboard {
namespace {

// Keeps type, attributes, text and marks but no children, so the caller fills content with the
// sliced part.
Node shallowCopy(const Node& node)
{
    Node copy = node;
    copy.content.clear();
    return copy;
}

// `contentStart` is the position of the parent's first child; `pos` advances by each child's size
// to give its start and end.
void sliceInto(const Node& parent, int contentStart, int from, int to, std::vector<Node>& out)
{
    int pos = contentStart;
    for (const Node& child : parent.content) {
        const int start = pos;
        const int end = pos + nodeSize(child);
        pos = end;
        // Children that only touch the range at a boundary are skipped.
        if (end <= from || start >= to) {
            continue;
        }
        if (isTextblockType(child.type)) {
            const int size = contentSize(child);
            // Offsets are relative to the child's content, which begins at start + 1. For a 5-unit
            // textblock starting at 10, from 13 gives a = 2, and to 20 is clamped to b = 5.
            const int a = std::clamp(from - (start + 1), 0, size);
            const int b = std::clamp(to - (start + 1), 0, size);
            Node copy = shallowCopy(child);
            copy.content = inl::slice(child.content, a, b);
            out.push_back(std::move(copy));
        } else if (child.type == NodeType::HorizontalRule) {
            // A rule is a single position, so it is copied only when the range covers it whole.
            if (from <= start && end <= to) {
                out.push_back(child);
            }
        } else if (!isLeafType(child.type)) {
            Node copy = shallowCopy(child);
            sliceInto(child, start + 1, from, to, copy.content);
            if (!copy.content.empty()) {
                // When the range starts past an item's first paragraph, an empty paragraph is put
                // in front, so the item still begins with one as structureSound requires.
                if (copy.type == NodeType::ListItem && copy.content.front().type != NodeType::Paragraph) {
                    copy.content.insert(copy.content.begin(), Node::make(NodeType::Paragraph));
                }
                out.push_back(std::move(copy));
            }
        }
    }
}

QString escape(const QString& text)
{
    return text.toHtmlEscaped();
}

void writeInline(const Node& block, QString& out)
{
    for (const Node& node : block.content) {
        if (node.type == NodeType::HardBreak) {
            out += QStringLiteral("<br>");
            continue;
        }
        // Inline nodes other than text and hard breaks are dropped.
        if (node.type != NodeType::Text) {
            continue;
        }
        QString open;
        QString close;
        // Closing tags are prepended, so they nest in reverse: code plus bold gives
        // "<code><strong>…</strong></code>".
        const auto wrap = [&](const QString& tagOpen, const QString& tagClose) {
            open += tagOpen;
            close.prepend(tagClose);
        };
        if (node.marks & MarkCode) {
            wrap(QStringLiteral("<code>"), QStringLiteral("</code>"));
        }
        if (node.marks & MarkBold) {
            wrap(QStringLiteral("<strong>"), QStringLiteral("</strong>"));
        }
        if (node.marks & MarkItalic) {
            wrap(QStringLiteral("<em>"), QStringLiteral("</em>"));
        }
        if (node.marks & MarkStrike) {
            wrap(QStringLiteral("<s>"), QStringLiteral("</s>"));
        }
        if (node.marks & MarkHighlight) {
            wrap(QStringLiteral("<mark style=\"background-color:#ffd600\">"), QStringLiteral("</mark>"));
        }
        QString text = escape(node.text);
        // Replacing after escaping keeps the inserted tags from being escaped.
        text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        out += open + text + close;
    }
}

void writeBlock(const Node& node, QString& out)
{
    switch (node.type) {
    case NodeType::Paragraph:
        out += QStringLiteral("<p>");
        writeInline(node, out);
        out += QStringLiteral("</p>");
        return;
    case NodeType::Heading: {
        const QString tag = QStringLiteral("h%1").arg(node.displayLevel());
        out += QLatin1Char('<') + tag + QLatin1Char('>');
        writeInline(node, out);
        out += QStringLiteral("</") + tag + QLatin1Char('>');
        return;
    }
    case NodeType::CodeBlock: {
        QString text;
        for (const Node& child : node.content) {
            // Hard breaks become line feeds and the whole text is escaped once, so the marks
            // inside a code block are not written.
            text += child.type == NodeType::Text ? child.text : QStringLiteral("\n");
        }
        // The language as Markdown renderers write it, so that pasting keeps it.
        // (An empty language too, which the paste mapper reads as none and a saved page keeps.)
        const QString open = node.language
            ? QStringLiteral("<pre><code class=\"language-%1\">").arg(escape(*node.language))
            : QStringLiteral("<pre><code>");
        out += open + escape(text) + QStringLiteral("</code></pre>");
        return;
    }
    case NodeType::HorizontalRule:
        out += QStringLiteral("<hr>");
        return;
    case NodeType::Blockquote:
        out += QStringLiteral("<blockquote>");
        for (const Node& child : node.content) {
            writeBlock(child, out);
        }
        out += QStringLiteral("</blockquote>");
        return;
    case NodeType::BulletList:
    case NodeType::OrderedList: {
        const bool ordered = node.type == NodeType::OrderedList;
        // The list's start number is written, so an ordered list that does not start at 1 keeps
        // its numbering.
        out += ordered ? QStringLiteral("<ol start=\"%1\">").arg(node.start) : QStringLiteral("<ul>");
        for (const Node& item : node.content) {
            out += QStringLiteral("<li>");
            for (const Node& child : item.content) {
                writeBlock(child, out);
            }
            out += QStringLiteral("</li>");
        }
        out += ordered ? QStringLiteral("</ol>") : QStringLiteral("</ul>");
        return;
    }
    // Other nodes (a doc, a stray item) write only their children, with no element of their own.
    default:
        for (const Node& child : node.content) {
            writeBlock(child, out);
        }
        return;
    }
}

// Each textblock gives one line and each rule an empty line; containers add no lines of their own,
// so their blocks are joined by single line feeds.
void writePlain(const Node& node, QStringList& lines)
{
    if (isTextblockType(node.type)) {
        lines << plainText(node);
    } else if (node.type == NodeType::HorizontalRule) {
        lines << QString();
    } else {
        for (const Node& child : node.content) {
            writePlain(child, lines);
        }
    }
}

} // namespace

std::vector<Node> sliceBlocks(const DocumentModel& model, int from, int to)
{
    std::vector<Node> out;
    // An empty or reversed range yields no blocks, and dataFor then returns an empty map.
    if (from >= to) {
        return out;
    }
    const ResolvedPos a = model.resolve(from);
    const ResolvedPos b = model.resolve(to);
    // Both ends must be in the same textblock, which the path and textblock checks establish.
    if (a.inTextblock() && b.inTextblock() && a.path == b.path) {
        Node paragraph
            = Node::make(NodeType::Paragraph, inl::slice(a.parent->content, a.parentOffset, b.parentOffset));
        if (a.parent->type == NodeType::CodeBlock) {
            // Text copied from a code block is pasted as plain inline content through
            // inl::fromCode.
            paragraph.content = inl::fromCode(paragraph.content);
        }
        out.push_back(std::move(paragraph));
        return out;
    }
    // The doc's own boundaries are not counted, so its content starts at 0.
    sliceInto(model.doc(), 0, from, to, out);
    return out;
}

QString toHtml(const std::vector<Node>& blocks)
{
    // Blanks are text of the note: runs of them and blanks at a block's edges stay on paste.
    QString out = QStringLiteral("<html><body style=\"white-space:pre-wrap\">");
    for (const Node& block : blocks) {
        writeBlock(block, out);
    }
    return out + QStringLiteral("</body></html>");
}

QString toPlainText(const std::vector<Node>& blocks)
{
    QStringList lines;
    for (const Node& block : blocks) {
        writePlain(block, lines);
    }
    return lines.join(QLatin1Char('\n'));
}

std::map<QString, QByteArray> dataFor(const DocumentModel& model, int from, int to)
{
    const std::vector<Node> blocks = sliceBlocks(model, from, to);
    if (blocks.empty()) {
        return {};
    }
    return { { QStringLiteral("text/html"), toHtml(blocks).toUtf8() },
        { QStringLiteral("text/plain"), toPlainText(blocks).toUtf8() } };
}

} // namespace kavro::clipboard
