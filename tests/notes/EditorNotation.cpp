/*
 * Converts between the test notation and an editor tree with its selection, and drives an editor
 * from key scripts. Parser reads the text once with a character index and builds nodes
 * recursively. While it reads, a running model position counts one step for each block opening and
 * closing, each hr or br, and each text character, so selection and gap markers become model
 * positions. Printer walks a tree with the same counting and writes markers back where its
 * position matches the selection. A parse error keeps its first message and stops the block and
 * inline loops, so a failed parse still returns the partial tree.
 */
#include "EditorNotation.h"

#include "notes/editor/DocumentModel.h"

#include <QStringList>
#include <map>

namespace kavro::test {

namespace {

// Recursive-descent reader over m_text; its positions and markers are never reset, so one instance
// parses one string.
class Parser {
public:
    explicit Parser(const QString& text)
        : m_text(text)
    {
    }

    // Returns the tree, the first error and a selection chosen from the markers seen; a text that
    // does not start with doc (after an optional all:) yields only the error.
    NotatedDoc parse()
    {
        NotatedDoc out;
        skipBlanks();
        // all: is tested before ident is called, because ident would stop at the colon.
        if (m_text.mid(m_pos).startsWith(QStringLiteral("all:"))) {
            m_all = true;
            m_pos += 4;
        }
        const QString name = ident();
        if (name != QStringLiteral("doc")) {
            out.error = QStringLiteral("expected doc");
            return out;
        }
        // The doc node itself adds nothing to m_cursor, so its first child opens at position 0.
        Node doc = Node::make(NodeType::Doc);
        expect('(');
        blockList(doc, ')');
        expect(')');
        out.doc = std::move(doc);
        out.error = m_error;
        // all: wins over gap, and gap wins over the | and ^ markers; a | with no ^ passes the head
        // for both positions, e.g. p("ab|") gives 3 for both (the opening takes 0 to 1, two
        // characters take it to 3).
        if (m_all) {
            out.selection = Selection::all(contentSize(out.doc));
        } else if (m_gap >= 0) {
            out.selection = Selection::gap(m_gap);
        } else if (m_head >= 0) {
            out.selection = Selection::text(m_anchor >= 0 ? m_anchor : m_head, m_head);
        } else {
            // With no markers the cursor is position 1, one step past the first block's opening.
            out.selection = Selection::cursor(1);
        }
        return out;
    }

private:
    // Only the first failure is kept, tagged with its character index, e.g. "expected ) at 12".
    void fail(const QString& why)
    {
        if (m_error.isEmpty()) {
            m_error = why + QStringLiteral(" at ") + QString::number(m_pos);
        }
    }
    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace()) {
            ++m_pos;
        }
    }
    // Skips blanks first so that callers see the next significant character; at the end of the
    // text it returns a null QChar, which every loop treats as a stop.
    QChar peek()
    {
        skipBlanks();
        return m_pos < m_text.size() ? m_text.at(m_pos) : QChar();
    }
    // On a mismatch it records the failure and does not advance, so m_pos stays on the unexpected
    // character.
    void expect(char c)
    {
        if (peek() != QLatin1Char(c)) {
            fail(QStringLiteral("expected ") + QLatin1Char(c));
            return;
        }
        ++m_pos;
    }
    // Reads letters and digits only; punctuation at the start yields an empty string, which
    // blockList reports as a missing block.
    QString ident()
    {
        skipBlanks();
        const int start = m_pos;
        while (m_pos < m_text.size() && (m_text.at(m_pos).isLetterOrNumber())) {
            ++m_pos;
        }
        return m_text.mid(start, m_pos - start);
    }
    // Reads a string argument such as the codeLang language; a backslash keeps the next character
    // as it is, without the \n translation that text() applies.
    QString quoted()
    {
        expect('"');
        QString out;
        while (m_pos < m_text.size() && m_text.at(m_pos) != QLatin1Char('"')) {
            if (m_text.at(m_pos) == QLatin1Char('\\') && m_pos + 1 < m_text.size()) {
                ++m_pos;
            }
            out += m_text.at(m_pos++);
        }
        expect('"');
        return out;
    }
    // Accepts digits and minus signs in any order; toLongLong yields 0 for an empty or malformed
    // run such as "1-2".
    qint64 number()
    {
        skipBlanks();
        const int start = m_pos;
        while (
            m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == QLatin1Char('-'))) {
            ++m_pos;
        }
        return m_text.mid(start, m_pos - start).toLongLong();
    }
    // Consumes an optional comma between items and reports whether another item follows; a comma
    // directly before close is accepted as trailing.
    bool more(char close)
    {
        const QChar c = peek();
        if (c == QLatin1Char(',')) {
            ++m_pos;
            return peek() != QLatin1Char(close);
        }
        return c != QLatin1Char(close) && !c.isNull();
    }

    // Blocks inside a container; m_cursor is the position of the next child.
    void blockList(Node& parent, char close)
    {
        // Stops at close, at the end of the text, or once any error has been recorded.
        while (peek() != QLatin1Char(close) && !peek().isNull() && m_error.isEmpty()) {
            const QString name = ident();
            if (name.isEmpty()) {
                fail(QStringLiteral("expected a block"));
                return;
            }
            // gap creates no node and only records the position between the blocks, e.g.
            // doc(p("a"), gap) records 3.
            if (name == QStringLiteral("gap")) {
                m_gap = m_cursor;
            } else {
                parent.content.push_back(block(name));
            }
            more(close);
        }
    }

    // Builds one block whose name has already been read and advances m_cursor past its whole
    // extent.
    Node block(const QString& name)
    {
        // A leaf block takes a single position and has no parentheses.
        if (name == QStringLiteral("hr")) {
            m_cursor += 1;
            return Node::make(NodeType::HorizontalRule);
        }
        Node node;
        if (name == QStringLiteral("p")) {
            node = Node::make(NodeType::Paragraph);
        } else if (name.size() == 2 && name.at(0) == QLatin1Char('h') && name.at(1).isDigit()) {
            node = Node::heading(name.at(1).digitValue());
        } else if (name == QStringLiteral("h")) {
            expect('(');
            node = Node::heading(number());
            more(')');
            return textblockBody(std::move(node), true);
        } else if (name == QStringLiteral("code")) {
            node = Node::make(NodeType::CodeBlock);
        } else if (name == QStringLiteral("codeLang")) {
            node = Node::make(NodeType::CodeBlock);
            expect('(');
            node.language = quoted();
            more(')');
            return textblockBody(std::move(node), true);
        } else if (name == QStringLiteral("bq")) {
            node = Node::make(NodeType::Blockquote);
        } else if (name == QStringLiteral("ul")) {
            node = Node::make(NodeType::BulletList);
        } else if (name == QStringLiteral("ol")) {
            node = Node::make(NodeType::OrderedList);
        } else if (name == QStringLiteral("li")) {
            node = Node::make(NodeType::ListItem);
        } else {
            // A placeholder paragraph satisfies the return type, and the recorded error ends the
            // enclosing loops.
            fail(QStringLiteral("unknown block ") + name);
            return Node::make(NodeType::Paragraph);
        }
        // Textblocks hold inline content; every other type goes on to hold a block list.
        if (isTextblockType(node.type)) {
            expect('(');
            return textblockBody(std::move(node), true);
        }
        expect('(');
        // This counts the container's opening; the +1 after its children counts its closing.
        m_cursor += 1;
        // Only a leading digit introduces a start number, as in ol(3, li(p("x"))).
        if (node.type == NodeType::OrderedList && peek().isDigit()) {
            node.start = number();
            more(')');
        }
        blockList(node, ')');
        expect(')');
        m_cursor += 1;
        return node;
    }

    // After the opening parenthesis (and any leading arguments) of a textblock.
    Node textblockBody(Node node, bool)
    {
        m_cursor += 1;
        inlineList(node, 0, ')');
        expect(')');
        m_cursor += 1;
        // Markers split one quoted string into several text nodes, e.g. "ab|cd" gives "ab" and
        // "cd", and adjacent strings such as "a", "b" also arrive separately; merging leaves one
        // node per run of equal marks.
        normalizeTexts(node.content);
        return node;
    }

    // Reads inline items and gives the text inside the union of all enclosing mark wrappers, e.g.
    // b(i("x")) gives x both the bold and the italic mark.
    void inlineList(Node& block, Marks marks, char close)
    {
        while (peek() != QLatin1Char(close) && !peek().isNull() && m_error.isEmpty()) {
            const QChar c = peek();
            if (c == QLatin1Char('"')) {
                text(block, marks);
            } else {
                const QString name = ident();
                if (name == QStringLiteral("br")) {
                    block.content.push_back(Node::make(NodeType::HardBreak));
                    m_cursor += 1;
                } else {
                    Marks add = 0;
                    if (name == QStringLiteral("b")) {
                        add = MarkBold;
                    } else if (name == QStringLiteral("c")) {
                        add = MarkCode;
                    } else if (name == QStringLiteral("i")) {
                        add = MarkItalic;
                    } else if (name == QStringLiteral("s")) {
                        add = MarkStrike;
                    } else if (name == QStringLiteral("hl")) {
                        add = MarkHighlight;
                    } else {
                        fail(QStringLiteral("unknown inline ") + name);
                        return;
                    }
                    expect('(');
                    inlineList(block, static_cast<Marks>(marks | add), ')');
                    expect(')');
                }
            }
            more(close);
        }
    }

    // Reads one quoted string into text nodes carrying the current marks, counting one position
    // per character and storing the position reached at each | (head) or ^ (anchor).
    void text(Node& block, Marks marks)
    {
        expect('"');
        QString out;
        while (m_pos < m_text.size() && m_text.at(m_pos) != QLatin1Char('"')) {
            QChar c = m_text.at(m_pos);
            // \n becomes a newline; any other escaped character, \| and \^ included, is taken
            // literally.
            if (c == QLatin1Char('\\') && m_pos + 1 < m_text.size()) {
                const QChar next = m_text.at(m_pos + 1);
                out += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
                m_pos += 2;
                continue;
            }
            // Text read so far is flushed first so that m_cursor is exact, e.g. in p("a^bc|") the
            // anchor is 2 and the head is 4.
            if (c == QLatin1Char('|') || c == QLatin1Char('^')) {
                if (!out.isEmpty()) {
                    block.content.push_back(Node::makeText(out, marks));
                    m_cursor += static_cast<int>(out.size());
                    out.clear();
                }
                (c == QLatin1Char('|') ? m_head : m_anchor) = m_cursor;
                ++m_pos;
                continue;
            }
            out += c;
            ++m_pos;
        }
        if (!out.isEmpty()) {
            block.content.push_back(Node::makeText(out, marks));
            m_cursor += static_cast<int>(out.size());
        }
        expect('"');
    }

    // Merges neighbouring text nodes whose marks are equal; other nodes and differently marked
    // text stay separate and in their order.
    static void normalizeTexts(std::vector<Node>& content)
    {
        std::vector<Node> out;
        for (Node& node : content) {
            if (node.type == NodeType::Text && !out.empty() && out.back().type == NodeType::Text
                && out.back().marks == node.marks) {
                out.back().text += node.text;
            } else {
                out.push_back(std::move(node));
            }
        }
        content = std::move(out);
    }

    QString m_text;
    // Index of the next unread character in m_text.
    int m_pos = 0;
    // Model position reached so far; the selection and gap markers copy it.
    int m_cursor = 0;
    // -1 until the marker is read; a later marker of the same kind overwrites an earlier one.
    int m_head = -1;
    int m_anchor = -1;
    int m_gap = -1;
    bool m_all = false;
    QString m_error;
};

// Inverse of the escapes text() accepts: a newline becomes \n, and the four characters that have
// meaning inside quotes get a backslash.
QString escapeText(const QString& text)
{
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('|')
            || c == QLatin1Char('^')) {
            out += QLatin1Char('\\');
        }
        out += c;
    }
    return out;
}

// Writes canonical notation, counting positions the same way Parser does so that selection
// positions land on the same characters.
class Printer {
public:
    Printer(const Selection& sel)
        : m_sel(sel)
    {
    }

    QString print(const Node& doc)
    {
        QString out
            = m_sel.kind == Selection::Kind::All ? QStringLiteral("all:doc(") : QStringLiteral("doc(");
        int pos = 0;
        children(doc, pos, out);
        out += QLatin1Char(')');
        return out;
    }

private:
    // Only text selections print markers, and ^ is left out of an empty range, so a collapsed
    // selection prints as a bare |.
    QString markersAt(int pos) const
    {
        if (m_sel.kind != Selection::Kind::Text) {
            return {};
        }
        QString out;
        if (m_sel.anchor != m_sel.head && m_sel.anchor == pos) {
            out += QLatin1Char('^');
        }
        if (m_sel.head == pos) {
            out += QLatin1Char('|');
        }
        return out;
    }

    // Separates children with commas and writes gap wherever a gap selection's head equals the
    // position between two children, including before the first and after the last.
    void children(const Node& node, int& pos, QString& out)
    {
        bool first = true;
        auto sep = [&] {
            if (!first) {
                out += QStringLiteral(", ");
            }
            first = false;
        };
        for (const Node& child : node.content) {
            if (m_sel.kind == Selection::Kind::Gap && m_sel.head == pos) {
                sep();
                out += QStringLiteral("gap");
            }
            sep();
            block(child, pos, out);
        }
        if (m_sel.kind == Selection::Kind::Gap && m_sel.head == pos) {
            sep();
            out += QStringLiteral("gap");
        }
    }

    // Writes one block and advances pos by its extent: 1 for hr, otherwise 1 for the opening, the
    // content, and 1 for the closing.
    void block(const Node& node, int& pos, QString& out)
    {
        switch (node.type) {
        case NodeType::HorizontalRule:
            out += QStringLiteral("hr");
            pos += 1;
            return;
        case NodeType::Paragraph:
            out += QStringLiteral("p(");
            break;
        case NodeType::Heading:
            // Levels 1 to 6 use the short form; any other stored level, e.g. 7, prints as h(7, …).
            if (node.level >= 1 && node.level <= 6) {
                out += QStringLiteral("h%1(").arg(node.level);
            } else {
                out += QStringLiteral("h(%1, ").arg(node.level);
            }
            break;
        case NodeType::CodeBlock:
            out += node.language ? QStringLiteral("codeLang(\"%1\", ").arg(escapeText(*node.language))
                                 : QStringLiteral("code(");
            break;
        case NodeType::Blockquote:
            out += QStringLiteral("bq(");
            break;
        case NodeType::BulletList:
            out += QStringLiteral("ul(");
            break;
        case NodeType::OrderedList:
            // A start of 1 is left out; any other start is written first, as in ol(3, …).
            out += node.start == 1 ? QStringLiteral("ol(") : QStringLiteral("ol(%1, ").arg(node.start);
            break;
        case NodeType::ListItem:
            out += QStringLiteral("li(");
            break;
        default:
            // Marks a node type that has no name in this notation; the parser never produces one.
            out += QStringLiteral("?(");
            break;
        }
        pos += 1;
        if (isTextblockType(node.type)) {
            inlineContent(node, pos, out);
        } else {
            children(node, pos, out);
        }
        pos += 1;
        out += QLatin1Char(')');
    }

    // Bit i of marks is written as names[i], outermost first, so every mark combination prints in
    // one fixed nesting, e.g. bits 0 and 2 give b(i("…")).
    static QString wrapMarks(Marks marks, const QString& inner)
    {
        static const char* names[] = { "b", "c", "i", "s", "hl" };
        QString open;
        QString close;
        for (int i = 0; i < kMarkCount; ++i) {
            if (marks & (1 << i)) {
                open += QString::fromLatin1(names[i]) + QLatin1Char('(');
                close += QLatin1Char(')');
            }
        }
        return open + inner + close;
    }

    // Writes a textblock's inline items and places each marker exactly once: before a text's first
    // character, after each of its characters, or in an empty quoted string next to br or in an
    // empty block.
    void inlineContent(const Node& block, int& pos, QString& out)
    {
        QStringList parts;
        // An empty textblock still needs a quoted string to carry a cursor, e.g. p("|").
        if (block.content.empty()) {
            parts << QStringLiteral("\"") + markersAt(pos) + QStringLiteral("\"");
        }
        for (std::size_t k = 0; k < block.content.size(); ++k) {
            const Node& node = block.content[k];
            const bool last = k + 1 == block.content.size();
            if (node.type == NodeType::Text) {
                QString s = markersAt(pos);
                for (int i = 0; i < node.text.size(); ++i) {
                    s += escapeText(node.text.mid(i, 1));
                    ++pos;
                    // The position after a text's last character is left to the next text node's
                    // leading markers, so it is written here only when no text follows; e.g. in
                    // p(b("ab"), "c") a head at 3 prints as b("ab"), "|c".
                    if (i + 1 < node.text.size() || last || block.content[k + 1].type != NodeType::Text) {
                        s += markersAt(pos);
                    }
                }
                parts << wrapMarks(node.marks, QLatin1Char('"') + s + QLatin1Char('"'));
            } else {
                const QString before = markersAt(pos);
                // A marker before br gets its own string only when no text precedes it, because a
                // preceding text has already written it after its last character.
                if (!before.isEmpty() && (k == 0 || block.content[k - 1].type != NodeType::Text)) {
                    parts << QLatin1Char('"') + before + QLatin1Char('"');
                }
                parts << QStringLiteral("br");
                ++pos;
                // A marker after a final br needs its own empty string, e.g. p("a", br, "|").
                if (last && !markersAt(pos).isEmpty()) {
                    parts << QLatin1Char('"') + markersAt(pos) + QLatin1Char('"');
                }
            }
        }
        out += parts.join(QStringLiteral(", "));
    }

    Selection m_sel;
};

// Maps a key name from a script to a Qt key code, or to 0 when the name is unknown.
int keyFromName(const QString& name)
{
    static const std::map<QString, int> named {
        { QStringLiteral("Enter"), Qt::Key_Return },
        { QStringLiteral("Tab"), Qt::Key_Tab },
        { QStringLiteral("Backtab"), Qt::Key_Backtab },
        { QStringLiteral("Backspace"), Qt::Key_Backspace },
        { QStringLiteral("Delete"), Qt::Key_Delete },
        { QStringLiteral("Down"), Qt::Key_Down },
        { QStringLiteral("Up"), Qt::Key_Up },
        { QStringLiteral("Left"), Qt::Key_Left },
        { QStringLiteral("Right"), Qt::Key_Right },
        { QStringLiteral("Asterisk"), Qt::Key_Asterisk },
    };
    if (auto it = named.find(name); it != named.end()) {
        return it->second;
    }
    if (name.size() == 1) {
        const QChar c = name.at(0).toUpper();
        if (c.isLetter()) {
            // Qt's letter and digit key codes run in character order, so the offset from A or 0 is
            // added; lower-case letters were upper-cased above.
            return Qt::Key_A + (c.unicode() - 'A');
        }
        if (c.isDigit()) {
            return Qt::Key_0 + (c.unicode() - '0');
        }
    }
    return 0;
}

} // namespace

NotatedDoc parseNotation(const QString& text)
{
    return Parser(text).parse();
}

QString printNotation(const Node& doc, const Selection& selection)
{
    return Printer(selection).print(doc);
}

// On a parse error the editor is left untouched; the document is loaded before the selection
// because the selection's positions refer to that document.
QString loadNotation(RichTextEditor& editor, const QString& text)
{
    NotatedDoc parsed = parseNotation(text);
    if (!parsed.error.isEmpty()) {
        return parsed.error;
    }
    editor.loadDocument(parsed.doc);
    editor.setSelection(parsed.selection);
    return {};
}

// A round trip through the parser and the printer, so notations that differ only in spacing,
// trailing commas, mark nesting order or split strings compare equal.
QString canonical(const QString& notation)
{
    const NotatedDoc parsed = parseNotation(notation);
    if (!parsed.error.isEmpty()) {
        return QStringLiteral("PARSE ERROR ") + parsed.error + QStringLiteral(" in ") + notation;
    }
    return printNotation(parsed.doc, parsed.selection);
}

// The fixed prefix spans positions 0 to 6 (h1 "T" covers 0 to 3 and p "x" covers 3 to 6), so the
// first block of rest opens at 6.
QString d(const QString& rest)
{
    return QStringLiteral("doc(h1(\"T\"), p(\"x\"), ") + rest + QStringLiteral(")");
}

// Plays tokens in order and stops at the first bad one, returning its error; tokens before it have
// already reached the editor.
QString playKeys(RichTextEditor& editor, const QString& script)
{
    int i = 0;
    while (i < script.size()) {
        const QChar c = script.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Quoted text; a backslash takes the next character literally.
            QString text;
            int end = i + 1;
            while (end < script.size() && script.at(end) != c) {
                if (script.at(end) == QLatin1Char('\\') && end + 1 < script.size()) {
                    ++end;
                }
                text += script.at(end++);
            }
            if (end >= script.size()) {
                return QStringLiteral("unterminated text");
            }
            // Double quotes make one insertText call per character, as typing does; single quotes
            // pass the whole string in one call.
            if (c == QLatin1Char('"')) {
                for (QChar ch : text) {
                    editor.insertText(QString(ch));
                }
            } else {
                editor.insertText(text);
            }
            i = end + 1;
            continue;
        }
        int end = i;
        while (end < script.size() && !script.at(end).isSpace()) {
            ++end;
        }
        // The last part is the key and every earlier part must be a modifier: Ctrl+Alt+1 gives
        // Control and Alt with Qt::Key_1, while Ctrl+ ends in an empty key name, which keyFromName
        // rejects.
        const QStringList parts = script.mid(i, end - i).split(QLatin1Char('+'));
        Qt::KeyboardModifiers mods;
        for (int k = 0; k + 1 < parts.size(); ++k) {
            if (parts[k] == QStringLiteral("Ctrl")) {
                mods |= Qt::ControlModifier;
            } else if (parts[k] == QStringLiteral("Shift")) {
                mods |= Qt::ShiftModifier;
            } else if (parts[k] == QStringLiteral("Alt")) {
                mods |= Qt::AltModifier;
            } else {
                return QStringLiteral("unknown modifier ") + parts[k];
            }
        }
        const int key = keyFromName(parts.last());
        if (!key) {
            return QStringLiteral("unknown key ") + parts.last();
        }
        editor.handleKey(key, mods);
        i = end;
    }
    return {};
}

} // namespace kavro::test
