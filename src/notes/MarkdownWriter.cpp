#include "notes/MarkdownWriter.h"

#include <QStringList>
#include <algorithm>

namespace kavro {

namespace {

bool isPunctuationOrSpace(QChar c)
{
    return c.isSpace() || c.isPunct() || c.isSymbol();
}

QString entity(QChar c)
{
    return QStringLiteral("&#%1;").arg(c.unicode());
}

// Whitespace that CommonMark strips at the start or end of a line (or reads as a line end).
bool isStrippedSpace(QChar c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Backslash-escapes every ASCII character that could start or end Markdown syntax here; blanks at
// the start or end of a line and line ends are written as character references so that they stay.
QString escapeText(const QString& text, bool atLineStart, bool atLineEnd)
{
    static const QString special = QStringLiteral("\\`*_[]<>#!~|&=");
    int lead = 0;
    while (atLineStart && lead < text.size() && isStrippedSpace(text[lead])) {
        ++lead;
    }
    int trail = text.size();
    while (atLineEnd && trail > lead && isStrippedSpace(text[trail - 1])) {
        --trail;
    }
    QString out;
    out.reserve(text.size() + 8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (i < lead || i >= trail || c == '\n' || c == '\r') {
            out += entity(c);
            continue;
        }
        const bool lineStart = atLineStart && i == 0;
        if (special.contains(c) || (lineStart && (c == '-' || c == '+'))) {
            out += QLatin1Char('\\');
        }
        out += c;
    }
    // "1. " or "1) " at the start of a line would open an ordered list.
    if (atLineStart && lead == 0) {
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

// A code block's info string: backslashes and ampersands escaped, edge blanks and line ends as
// character references (cmark trims the line and reads both escapes and references there).
QString infoString(const QString& language)
{
    QString out;
    for (int i = 0; i < language.size(); ++i) {
        const QChar c = language[i];
        const bool edge = i == 0 || i == language.size() - 1;
        if (c == '\n' || c == '\r' || (edge && (isStrippedSpace(c) || c.isSpace()))) {
            out += entity(c);
        } else if (c == '\\' || c == '&') {
            out += QLatin1Char('\\') + c;
        } else {
            out += c;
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
    // One blank inside each fence is taken off again, unless the text is nothing but blanks.
    const bool allBlank = std::all_of(text.begin(), text.end(), [](QChar c) { return c == ' '; });
    const bool pad = !allBlank
        && (text.startsWith('`') || text.endsWith('`') || text.startsWith(' ') || text.endsWith(' '));
    const QString space = pad ? QStringLiteral(" ") : QString();
    return fence + space + text + space + fence;
}

bool onlyHardBreaks(const Node& node)
{
    return std::all_of(node.content.begin(), node.content.end(),
        [](const Node& child) { return child.type == NodeType::HardBreak; });
}

// A list whose first item has no text on its marker's line.
bool beginsEmpty(const Node& list)
{
    if (list.content.empty() || list.content.front().content.empty()) {
        return true;
    }
    const Node& first = list.content.front().content.front();
    return first.type == NodeType::Paragraph && first.content.empty();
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
            m_lines << trimRight(
                first + hashes + QLatin1Char(' ') + inlineText(node.content, QString(), true));
            return;
        }
        case NodeType::Paragraph:
            if (onlyHardBreaks(node)) {
                // Markdown has no paragraph without text: an HTML block stands for it.
                QString html = QStringLiteral("<p>");
                for (std::size_t i = 0; i < node.content.size(); ++i) {
                    html += QStringLiteral("<br>");
                }
                m_lines << first + html + QStringLiteral("</p>");
                return;
            }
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
            // Longer than any run of the fence character in the text, wherever it stands.
            int longest = 0;
            int run = 0;
            for (const QChar c : text) {
                run = c == fenceChar ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            const QString fence(std::max(3, longest + 1), fenceChar);
            m_lines << first + fence + infoString(language);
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
                    // Only the first number counts; the others must stay within nine digits.
                    const qint64 shown = number <= 999999999 ? number : node.start;
                    marker = QString::number(shown) + (altMarker ? QLatin1Char(')') : QLatin1Char('.'));
                    ++number;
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
        NodeType previous = NodeType::Doc;
        bool afterBareMarker = false;
        bool afterHtml = false;
        for (std::size_t i = 0; i < item.content.size(); ++i) {
            const Node& child = item.content[i];
            if (i == 0) {
                const bool emptyParagraph = child.type == NodeType::Paragraph && child.content.empty();
                if (emptyParagraph
                    && (item.content.size() == 1 || item.content[1].type != NodeType::Paragraph)) {
                    // The marker alone: an item that begins with another block (on the next line)
                    // is read with an empty paragraph first.
                    m_lines << trimRight(first);
                    afterBareMarker = true;
                } else {
                    block(child, first, prefix, false);
                }
            } else {
                // Right under the item's text only a list that continues the text: an ordered
                // list starting at another number than 1 needs a blank line to be read as a list.
                // Under the bare marker a blank line would end the item.
                // Neither can an item with an empty first line (a bare marker under text is read
                // as a heading underline).
                const bool interrupts = !afterHtml && isListType(child.type) && child.type != previous
                    && (child.type == NodeType::BulletList || child.start == 1) && !beginsEmpty(child);
                if (!interrupts && !afterBareMarker) {
                    m_lines << trimRight(prefix);
                }
                block(child, prefix, prefix, isListType(child.type) && child.type == previous);
                afterBareMarker = false;
            }
            afterHtml = !afterBareMarker && child.type == NodeType::Paragraph && onlyHardBreaks(child);
            previous = child.type;
        }
    }

    QString inlineText(const std::vector<Node>& content, const QString& prefix, bool heading)
    {
        // The last unit that is written: a hard break there cannot be a backslash at a line end.
        int last = -1;
        for (int i = 0; i < static_cast<int>(content.size()); ++i) {
            if (content[i].type == NodeType::HardBreak
                || (content[i].type == NodeType::Text && !content[i].text.isEmpty())) {
                last = i;
            }
        }
        QString out;
        bool lineStart = true;
        for (int i = 0; i <= last; ++i) {
            const Node& node = content[i];
            if (node.type == NodeType::HardBreak) {
                const bool asTag = heading || i == last;
                out += asTag ? QStringLiteral("<br>") : QStringLiteral("\\\n") + prefix;
                lineStart = !asTag;
                continue;
            }
            if (node.type != NodeType::Text || node.text.isEmpty()) {
                continue;
            }
            bool lineEnd = i == last;
            for (int k = i + 1; k <= last && !lineEnd; ++k) {
                if (content[k].type == NodeType::HardBreak) {
                    lineEnd = !heading;
                    break;
                }
                if (content[k].type == NodeType::Text && !content[k].text.isEmpty()) {
                    break;
                }
            }
            out += marked(node, lineStart, lineEnd, out);
            lineStart = false;
        }
        return out;
    }

    static QString marked(const Node& node, bool lineStart, bool lineEnd, const QString& before)
    {
        if (node.marks & MarkCode) {
            return codeSpan(node.text);
        }
        QString text = escapeText(node.text, lineStart, lineEnd);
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
