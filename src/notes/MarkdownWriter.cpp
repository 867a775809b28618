#include "notes/MarkdownWriter.h"

#include <QStringList>
#include <algorithm>

namespace kavro {

namespace {

bool isPunctuationOrSpace(QChar c)
{
    return c.isSpace() || c.isPunct() || c.isSymbol();
}

// Backslash-escapes every ASCII character that could start or end Markdown syntax here.
QString escapeText(const QString& text, bool atLineStart)
{
    static const QString special = QStringLiteral("\\`*_[]<>#!~|&");
    QString out;
    out.reserve(text.size() + 8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool lineStart = atLineStart && i == 0;
        if (special.contains(c) || (lineStart && (c == '-' || c == '+' || c == '='))) {
            out += QLatin1Char('\\');
        }
        out += c;
    }
    // "1. " or "1) " at the start of a line would open an ordered list.
    if (atLineStart) {
        int digits = 0;
        while (digits < out.size() && out[digits].isDigit()) {
            ++digits;
        }
        if (digits > 0 && digits < out.size() && (out[digits] == '.' || out[digits] == ')')) {
            out.insert(digits, QLatin1Char('\\'));
        }
    }
    return out;
}

QString codeSpan(const QString& text)
{
    int longest = 0;
    int run = 0;
    for (const QChar c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(longest + 1, QLatin1Char('`'));
    const bool pad = text.startsWith('`') || text.endsWith('`') || text.startsWith(' ') || text.endsWith(' ');
    const QString space = pad ? QStringLiteral(" ") : QString();
    return fence + space + text + space + fence;
}

class Writer {
public:
    QString finish() { return m_lines.join(QLatin1Char('\n')) + QLatin1Char('\n'); }

    void blocks(const std::vector<Node>& nodes, const QString& prefix, const QString& first)
    {
        bool firstBlock = true;
        NodeType previous = NodeType::Doc;
        bool previousAlt = false;
        for (const Node& node : nodes) {
            if (node.type == NodeType::Paragraph && node.content.empty()) {
                continue; // nothing Markdown can hold
            }
            if (!firstBlock) {
                m_lines << trimRight(prefix);
            }
            // Two lists of one kind in a row would read as one: the second takes the other marker.
            const bool alt = isListType(node.type) && node.type == previous && !previousAlt;
            block(node, firstBlock ? first : prefix, prefix, alt);
            previous = node.type;
            previousAlt = alt;
            firstBlock = false;
        }
    }

private:
    static QString trimRight(QString s)
    {
        while (s.endsWith(' ')) {
            s.chop(1);
        }
        return s;
    }

    void block(const Node& node, const QString& first, const QString& prefix, bool altMarker)
    {
        switch (node.type) {
        case NodeType::Heading: {
            const QString hashes(node.displayLevel(), QLatin1Char('#'));
            // A heading is one line: its hard breaks are written as <br>.
            m_lines << first + hashes + QLatin1Char(' ') + inlineText(node.content, QString(), true);
            return;
        }
        case NodeType::Paragraph:
            m_lines << first + inlineText(node.content, prefix, false);
            return;
        case NodeType::HorizontalRule:
            m_lines << first + QStringLiteral("---");
            return;
        case NodeType::CodeBlock: {
            QString text;
            for (const Node& child : node.content) {
                text += child.type == NodeType::Text ? child.text : QStringLiteral("\n");
            }
            const QString language = node.language.value_or(QString());
            const QChar fenceChar = language.contains('`') ? QLatin1Char('~') : QLatin1Char('`');
            int longest = 0;
            for (const QString& line : text.split('\n')) {
                int run = 0;
                while (run < line.size() && line[run] == fenceChar) {
                    ++run;
                }
                longest = std::max(longest, run);
            }
            const QString fence(std::max(3, longest + 1), fenceChar);
            m_lines << first + fence + language;
            if (!text.isEmpty()) {
                for (const QString& line : text.split('\n')) {
                    m_lines << prefix + line;
                }
            }
            m_lines << prefix + fence;
            return;
        }
        case NodeType::Blockquote:
            blocks(node.content, prefix + QStringLiteral("> "), first + QStringLiteral("> "));
            return;
        case NodeType::BulletList:
        case NodeType::OrderedList: {
            const bool ordered = node.type == NodeType::OrderedList;
            qint64 number = node.start;
            bool firstItem = true;
            for (const Node& item : node.content) {
                QString marker;
                if (ordered) {
                    marker = QString::number(number++) + (altMarker ? QLatin1Char(')') : QLatin1Char('.'));
                } else {
                    marker = altMarker ? QStringLiteral("*") : QStringLiteral("-");
                }
                marker += QLatin1Char(' ');
                const QString itemPrefix = prefix + QString(marker.size(), QLatin1Char(' '));
                listItem(item, (firstItem ? first : prefix) + marker, itemPrefix);
                firstItem = false;
            }
            return;
        }
        default:
            blocks(node.content, prefix, first);
            return;
        }
    }

    // A list item stays tight: its blocks follow one another without blank lines where they can.
    void listItem(const Node& item, const QString& first, const QString& prefix)
    {
        if (item.content.empty()) {
            m_lines << trimRight(first);
            return;
        }
        bool firstBlock = true;
        NodeType previous = NodeType::Doc;
        for (const Node& child : item.content) {
            if (firstBlock && child.type == NodeType::Paragraph && child.content.empty()) {
                m_lines << trimRight(first);
            } else if (!firstBlock) {
                if (child.type == NodeType::Paragraph && child.content.empty()) {
                    continue;
                }
                // Right under the item's text only a list that continues the text: an ordered
                // list starting at another number than 1 needs a blank line to be read as a list.
                const bool interrupts = isListType(child.type) && child.type != previous
                    && (child.type == NodeType::BulletList || child.start == 1);
                if (!interrupts) {
                    m_lines << trimRight(prefix);
                }
                block(child, prefix, prefix, isListType(child.type) && child.type == previous);
            } else {
                block(child, first, prefix, false);
            }
            previous = child.type;
            firstBlock = false;
        }
    }

    QString inlineText(const std::vector<Node>& content, const QString& prefix, bool heading)
    {
        QString out;
        bool lineStart = true;
        for (std::size_t i = 0; i < content.size(); ++i) {
            const Node& node = content[i];
            if (node.type == NodeType::HardBreak) {
                out += heading ? QStringLiteral("<br>") : QStringLiteral("\\\n") + prefix;
                lineStart = !heading;
                continue;
            }
            if (node.type != NodeType::Text || node.text.isEmpty()) {
                continue;
            }
            out += marked(node, lineStart, out);
            lineStart = false;
        }
        return out;
    }

    static QString marked(const Node& node, bool lineStart, const QString& before)
    {
        if (node.marks & MarkCode) {
            return codeSpan(node.text);
        }
        QString text = escapeText(node.text, lineStart);
        const bool emphasis = node.marks & (MarkBold | MarkItalic);
        if (emphasis) {
            // `*` reads back as emphasis only when it touches a letter on the inside and does not
            // run into another `*` outside.
            const bool delimitable = !isPunctuationOrSpace(node.text.front())
                && !isPunctuationOrSpace(node.text.back()) && !before.endsWith('*');
            QString open;
            QString close;
            if (node.marks & MarkBold) {
                open += delimitable ? QStringLiteral("**") : QStringLiteral("<strong>");
                close.prepend(delimitable ? QStringLiteral("**") : QStringLiteral("</strong>"));
            }
            if (node.marks & MarkItalic) {
                open += delimitable ? QStringLiteral("*") : QStringLiteral("<em>");
                close.prepend(delimitable ? QStringLiteral("*") : QStringLiteral("</em>"));
            }
            text = open + text + close;
        }
        if (node.marks & MarkStrike) {
            text = QStringLiteral("<s>") + text + QStringLiteral("</s>");
        }
        if (node.marks & MarkHighlight) {
            text = QStringLiteral("<mark>") + text + QStringLiteral("</mark>");
        }
        return text;
    }

    QStringList m_lines;
};

} // namespace

QString MarkdownWriter::write(const Node& doc)
{
    Writer writer;
    writer.blocks(doc.content, QString(), QString());
    return writer.finish();
}

} // namespace kavro
