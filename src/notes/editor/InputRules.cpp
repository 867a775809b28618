/*
 * Runs the rules that fire after typing or pasting. runInputRules reads the block's text up to the
 * cursor into a window and tries block patterns, then mark delimiters, then typographic
 * replacements, stopping at the first that edits the transaction. codeFenceOnEnter reuses the
 * code-fence rule for Enter, and applyPasteMarkRules applies the same mark patterns anywhere in
 * pasted text. The pattern lists are compiled once into function-local statics. Each edit is a
 * Transaction step on the block's path, and cursor positions are set as the model's content start
 * plus an inline offset.
 */
#include "notes/editor/InputRules.h"

#include "notes/editor/EditorCommands.h"

#include <QRegularExpression>

namespace kavro::rules {

using namespace support;

namespace {

// What counts as a blank before an opening delimiter or quote: any white space, including the
// no-break space and the ideographic space of Chinese text.
const QString kBlank = QStringLiteral("[\\s\\x{00A0}\\x{3000}]");
// Opening brackets of any kind, full-width ones of Chinese text included.
const QString kOpeningBrackets = QStringLiteral("{\\[(<\\x{FF08}\\x{3010}\\x{300C}\\x{300E}\\x{300A}\\x{3008}"
                                                "\\x{3014}\\x{FF3B}\\x{FF5B}\\x{3016}");

// Chinese text has no blanks between words: a Han character or a Chinese punctuation mark (full-width
// forms, the ideographic comma and full stop, corner and angle brackets, curly quotes, the em dash and
// the ellipsis) stands where a blank would. ASCII letters and digits still block the rules.
const QString kCjk
    = QStringLiteral("\\p{Han}\\x{3001}-\\x{303F}\\x{FF01}-\\x{FF0F}\\x{FF1A}-\\x{FF20}"
                     "\\x{FF3B}-\\x{FF40}\\x{FF5B}-\\x{FF65}\\x{2018}-\\x{201F}\\x{2014}\\x{2026}\\x{00B7}");
// What may stand right before an opening mark delimiter.
const QString kMarkBoundary = QStringLiteral("[\\s\\x{00A0}\\x{3000}") + kCjk + QStringLiteral("]");

// One mark pattern compiled two ways; in both, group 1 captures the run with its delimiters.
struct MarkRule {
    QRegularExpression typed; // anchored at the cursor
    QRegularExpression pasted; // anywhere in a text run
    int delimiter; // length of each delimiter
    Mark mark;
};

const std::vector<MarkRule>& markRules()
{
    // Opening delimiter at the start or after a blank; enclosed text not empty and free of the
    // delimiter character. Longer delimiters first so that ** is bold, not two italics.
    static const std::vector<MarkRule> rules = [] {
        // The typed form needs the run to end the window and consumes the boundary character
        // outside group 1; the pasted form checks the boundary with a lookbehind so it can match
        // anywhere.
        auto rule = [](const QString& open, const QString& inner, Mark mark) {
            const QString body = QRegularExpression::escape(open) + QStringLiteral("(") + inner
                + QStringLiteral(")") + QRegularExpression::escape(open);
            return MarkRule { QRegularExpression(QStringLiteral("(?:^|") + kMarkBoundary
                                  + QStringLiteral(")(") + body + QStringLiteral(")$")),
                QRegularExpression(QStringLiteral("(?:^|(?<=") + kMarkBoundary + QStringLiteral("))(") + body
                    + QStringLiteral(")")),
                static_cast<int>(open.size()), mark };
        };
        // Each body excludes its own delimiter character, and the highlight body also excludes the
        // tilde.
        return std::vector<MarkRule> {
            rule(QStringLiteral("**"), QStringLiteral("[^*]+"), MarkBold),
            rule(QStringLiteral("__"), QStringLiteral("[^_]+"), MarkBold),
            rule(QStringLiteral("~~"), QStringLiteral("[^~]+"), MarkStrike),
            rule(QStringLiteral("=="), QStringLiteral("[^=~]+"), MarkHighlight),
            rule(QStringLiteral("*"), QStringLiteral("[^*]+"), MarkItalic),
            rule(QStringLiteral("_"), QStringLiteral("[^_]+"), MarkItalic),
            rule(QStringLiteral("`"), QStringLiteral("[^`]+"), MarkCode),
        };
    }();
    return rules;
}

// A pattern ending at the cursor and its replacement; typographic tries them in list order and
// uses the first that fires.
struct Replacement {
    QRegularExpression pattern; // group 1, when present, is the part replaced
    QString with;
    // Fires only when no quote of this kind is open before it (`with` opens, `closing` closes): after
    // a Han character a quote may open or close a quotation, so the quotes before it decide.
    QChar closing = QChar();
};

const std::vector<Replacement>& replacements()
{
    static const std::vector<Replacement> list = [] {
        // r leaves `closing` null, so the open-quotation check never applies to these entries.
        auto r = [](const char* pattern, const char* with) {
            return Replacement { QRegularExpression(QString::fromUtf8(pattern)), QString::fromUtf8(with) };
        };
        // A straight quote opens after the window start, a blank, an opening bracket or another
        // quote; after Chinese text it opens only when no quotation of its kind is open.
        const QString opener = QStringLiteral("(?:^|") + kBlank + QStringLiteral("|[") + kOpeningBrackets
            + QStringLiteral("'\"\u2018\u201C])");
        const QString cjkOpener = QStringLiteral("[") + kCjk + QStringLiteral("]");
        // Order decides: each opening form comes before its bare quote pattern, so a quote that no
        // opening form accepts is replaced by the closing entry. The fraction patterns refuse a
        // digit before them, so "11/2" is kept, and for the product pattern only group 1, the * or
        // x, is replaced, e.g. just the x in "3 x 4".
        return std::vector<Replacement> {
            r("--$", "\u2014"),
            r("\\.\\.\\.$", "\u2026"),
            Replacement { QRegularExpression(opener + QStringLiteral("(\")$")), QStringLiteral("\u201C") },
            Replacement { QRegularExpression(cjkOpener + QStringLiteral("(\")$")), QStringLiteral("\u201C"),
                QChar(0x201D) },
            r("\"$", "\u201D"),
            Replacement { QRegularExpression(opener + QStringLiteral("(')$")), QStringLiteral("\u2018") },
            Replacement { QRegularExpression(cjkOpener + QStringLiteral("(')$")), QStringLiteral("\u2018"),
                QChar(0x2019) },
            r("'$", "\u2019"),
            r("<-$", "\u2190"),
            r("->$", "\u2192"),
            r("\\(c\\)$", "\u00A9"),
            r("\\(tm\\)$", "\u2122"),
            r("\\(sm\\)$", "\u2120"),
            r("\\(r\\)$", "\u00AE"),
            r("(?<!\\d)1/2$", "\u00BD"),
            r("\\+/-$", "\u00B1"),
            r("!=$", "\u2260"),
            r("<<$", "\u00AB"),
            r(">>$", "\u00BB"),
            Replacement { QRegularExpression(QStringLiteral("\\d+") + kBlank + QStringLiteral("?([*x])")
                              + kBlank + QStringLiteral("?\\d+$")),
                QStringLiteral("\u00D7") },
            r("\\^2$", "\u00B2"),
            r("\\^3$", "\u00B3"),
            r("(?<!\\d)1/4$", "\u00BC"),
            r("(?<!\\d)3/4$", "\u00BE"),
        };
    }();
    return list;
}

// The code fence: three backticks or tildes and a lowercase language, then a space or a line feed,
// as the whole text before the cursor. `window` is that text; `offset` how much of it is in the block.
bool codeFence(Transaction& tr, const NodePath& path, const QString& window, int offset)
{
    // Group 1 captures the lowercase language; the fence must be the whole window, ending in a
    // space, a line feed or kBreakChar.
    static const QRegularExpression code(QStringLiteral("^(?:```|~~~)([a-z]*)[ \\n\\x{FFFC}]$"));
    const auto m = code.match(window);
    if (!m.hasMatch()) {
        return false;
    }
    DocumentModel& model = tr.model();
    const Node& block = model.nodeAt(path);
    const NodePath parentPath = parentOf(path);
    // The first child of a list item, a code block, the title and the block below the title keep
    // their form.
    const bool firstInItem = model.nodeAt(parentPath).type == NodeType::ListItem && path.back() == 0;
    if (firstInItem || block.type == NodeType::CodeBlock || isTitle(tr, path) || isBelowTitle(tr, path)) {
        return false;
    }
    // The fence text is removed, then the rest is converted with toCode before the type changes,
    // so hard breaks become line feeds at the same positions.
    tr.apply(Step::replaceText(path, 0, offset, {}));
    tr.setSelection(Selection::cursor(model.contentStart(path)));
    Step convert;
    convert.kind = Step::Kind::SetText;
    convert.path = path;
    convert.nodes = inl::toCode(model.nodeAt(path).content);
    tr.apply(convert);
    const QString language = m.captured(1);
    tr.apply(Step::setNode(path,
        blockTemplate(NodeType::CodeBlock, 1, 1,
            language.isEmpty() ? std::nullopt : std::optional<QString>(language))));
    return true;
}

bool blockRules(Transaction& tr, const NodePath& path, const QString& window, int windowStart, int offset)
{
    // Block patterns must be the whole text before the cursor, so a window cut off by kLookBack
    // never matches.
    if (windowStart != 0) {
        return false;
    }
    DocumentModel& model = tr.model();
    const Node& block = model.nodeAt(path);
    const NodePath parentPath = parentOf(path);
    const int index = path.back();
    const bool firstInItem = model.nodeAt(parentPath).type == NodeType::ListItem && index == 0;
    const bool below = isBelowTitle(tr, path);
    const int start = model.contentStart(path);
    // Deletes the typed pattern, the first `offset` units of the block, and puts the cursor at the
    // start of its content.
    auto removePattern = [&] {
        tr.apply(Step::replaceText(path, 0, offset, {}));
        tr.setSelection(Selection::cursor(start));
    };

    static const QRegularExpression heading(QStringLiteral("^(#{1,6}) $"));
    static const QRegularExpression quote(QStringLiteral("^\\s*> $"));
    static const QRegularExpression bullet(QStringLiteral("^\\s*([-+*]) $"));
    static const QRegularExpression ordered(QStringLiteral("^(\\d+)\\. $"));
    static const QRegularExpression rule(QString::fromUtf8("^(?:---|\u2014-|___ |\\*\\*\\* )$"));

    // The heading check comes before the title test, so only the block below the title and the
    // first child of a list item stop it; "### " gives level 3 from the captured length.
    if (auto m = heading.match(window); m.hasMatch()) {
        if (below || firstInItem || (block.type != NodeType::Paragraph && block.type != NodeType::Heading)) {
            return false;
        }
        removePattern();
        tr.apply(Step::setNode(path, blockTemplate(NodeType::Heading, m.capturedLength(1))));
        return true;
    }
    if (isTitle(tr, path) || below) {
        return false;
    }
    // Quote and list patterns need a paragraph whose parent accepts a wrapper at this index.
    const bool wrappable = !firstInItem && commands::acceptsWrapperAt(tr, parentPath, index)
        && block.type == NodeType::Paragraph;
    if (quote.match(window).hasMatch()) {
        if (!wrappable) {
            return false;
        }
        removePattern();
        tr.apply(Step::wrap(parentPath, index, index + 1, blockTemplate(NodeType::Blockquote)));
        // The wrapper opens one level before the paragraph, so the cursor moves one position
        // inward.
        tr.setSelection(Selection::cursor(start + 1));
        return true;
    }
    if (bullet.match(window).hasMatch()) {
        if (!wrappable) {
            return false;
        }
        removePattern();
        // The selection removePattern set is marked unset before the list is built.
        tr.selectionSet = false;
        commands::wrapInList(tr, parentPath, index, index + 1, blockTemplate(NodeType::BulletList));
        return true;
    }
    if (auto m = ordered.match(window); m.hasMatch()) {
        bool ok = false;
        const qint64 number = m.captured(1).toLongLong(&ok);
        // Digits that do not parse as a 64-bit number, or give more than 999999999999, are
        // refused.
        if (!wrappable || !ok || number > 999999999999LL) {
            return false;
        }
        removePattern();
        const Node& parent = model.nodeAt(parentPath);
        if (index > 0) {
            const Node& previous = parent.content[static_cast<std::size_t>(index - 1)];
            // A paragraph right after an ordered list joins it when its number is the list's next
            // one; e.g. a list starting at 3 with two items continues with "5. ".
            if (previous.type == NodeType::OrderedList
                && previous.start + static_cast<qint64>(previous.content.size()) == number) {
                Node joined = previous;
                Node item = blockTemplate(NodeType::ListItem);
                item.content.push_back(model.nodeAt(path));
                joined.content.push_back(std::move(item));
                // The list and the paragraph, index - 1 to index + 1, are replaced by the joined
                // list in one step.
                replaceBlocksKeepingSelection(tr, parentPath, index - 1, index + 1, { std::move(joined) });
                return true;
            }
        }
        tr.selectionSet = false;
        commands::wrapInList(
            tr, parentPath, index, index + 1, blockTemplate(NodeType::OrderedList, 1, number));
        return true;
    }
    if (codeFence(tr, path, window, offset)) {
        return true;
    }
    // "---" is matched both as typed and as the character the "--" replacement leaves followed by
    // "-"; underscores and asterisks need a trailing space.
    if (rule.match(window).hasMatch()) {
        // A rule needs only a parent that accepts a wrapper here, not a paragraph.
        if (firstInItem || !commands::acceptsWrapperAt(tr, parentPath, index)) {
            return false;
        }
        removePattern();
        // The rule goes in before the block, which moves to index + 1, where the cursor is placed.
        tr.apply(Step::replaceBlocks(parentPath, index, index, { Node::make(NodeType::HorizontalRule) }));
        tr.setSelection(Selection::cursor(model.contentStart(childOf(parentPath, index + 1))));
        return true;
    }
    return false;
}

bool markRule(Transaction& tr, const NodePath& path, const QString& window, int windowStart)
{
    for (const MarkRule& rule : markRules()) {
        const auto m = rule.typed.match(window);
        if (!m.hasMatch()) {
            continue;
        }
        // Match positions are window-relative, so windowStart turns them into inline offsets.
        const int from = windowStart + static_cast<int>(m.capturedStart(1));
        const int to = windowStart + static_cast<int>(m.capturedEnd(1));
        const int d = rule.delimiter;
        // The closing delimiter goes first so earlier offsets stay valid, then the mark, then the
        // opening delimiter; e.g. "a **b**" with windowStart 0 gives from 2 and to 7, deletes
        // 5..7, marks 4..5 and deletes 2..4.
        tr.apply(Step::replaceText(path, to - d, to, {}));
        tr.apply(Step::addMark(path, from + d, to - d, rule.mark));
        tr.apply(Step::replaceText(path, from, from + d, {}));
        // Two delimiters are gone, so the cursor is 2 * d before `to`; 3 in that example.
        const int cursor = to - 2 * d;
        tr.setSelection(Selection::cursor(tr.model().contentStart(path) + cursor));
        const Marks marks = inl::marksAt(tr.model().nodeAt(path).content, cursor);
        // The stored marks drop the rule's mark so the next typed text does not continue the run.
        tr.setStoredMarks(static_cast<Marks>(marks & ~rule.mark));
        return true;
    }
    return false;
}

bool typographic(Transaction& tr, const NodePath& path, const QString& window, int windowStart)
{
    for (const Replacement& r : replacements()) {
        const auto m = r.pattern.match(window);
        if (!m.hasMatch()) {
            continue;
        }
        // A quote that may close fires as an opener only when no opener of its kind is left
        // unclosed: when the last opener comes after the last closing quote, this entry is skipped
        // and a later one closes the quotation.
        if (!r.closing.isNull()) {
            const qsizetype open = window.lastIndexOf(r.with.at(0), window.size() - 1);
            if (open >= 0 && window.lastIndexOf(r.closing, window.size() - 1) < open) {
                continue; // a quotation is open: this quote closes it
            }
        }
        // Patterns with a group replace only group 1; the others replace the whole match.
        const int group = m.lastCapturedIndex() >= 1 ? 1 : 0;
        const int from = windowStart + static_cast<int>(m.capturedStart(group));
        const int to = windowStart + static_cast<int>(m.capturedEnd(group));
        const inl::Inline& content = tr.model().nodeAt(path).content;
        // marksAt at from + 1 gives the marks of the first replaced unit, so the replacement keeps
        // its text's marks.
        const Marks marks = inl::marksAt(content, from + 1);
        const int end = windowStart + static_cast<int>(window.size());
        tr.apply(Step::replaceText(path, from, to, { Node::makeText(r.with, marks) }));
        // The cursor keeps its distance to the window end, corrected by the change in length; e.g.
        // "..." replaced by one character moves it back two.
        const int cursor = end - (to - from) + static_cast<int>(r.with.size());
        tr.setSelection(Selection::cursor(tr.model().contentStart(path) + cursor));
        return true;
    }
    return false;
}

void markRuns(const Node& text, inl::Inline& out)
{
    // Code text is kept as it is, delimiters included.
    if (text.marks & MarkCode) {
        out.push_back(text);
        return;
    }
    const MarkRule* best = nullptr;
    QRegularExpressionMatch bestMatch;
    for (const MarkRule& rule : markRules()) {
        const auto m = rule.pasted.match(text.text);
        // The match starting earliest wins; on a tie the earlier rule in the list keeps it, so
        // "**" beats "*".
        if (m.hasMatch() && (!best || m.capturedStart(1) < bestMatch.capturedStart(1))) {
            best = &rule;
            bestMatch = m;
        }
    }
    if (!best) {
        out.push_back(text);
        return;
    }
    const int from = static_cast<int>(bestMatch.capturedStart(1));
    const int to = static_cast<int>(bestMatch.capturedEnd(1));
    const int d = best->delimiter;
    if (from > 0) {
        // Text before the run keeps its marks, while the inner text and the text after it are
        // scanned again, so nested and later runs are found too.
        out.push_back(Node::makeText(text.text.left(from), text.marks));
    }
    const Marks inner
        = best->mark == MarkCode ? Marks(MarkCode) : static_cast<Marks>(text.marks | best->mark);
    markRuns(Node::makeText(text.text.mid(from + d, to - from - 2 * d), inner), out);
    if (to < text.text.size()) {
        markRuns(Node::makeText(text.text.mid(to), text.marks), out);
    }
}

} // namespace

bool runInputRules(Transaction& tr, const NodePath& path, int offset)
{
    const Node& block = tr.model().nodeAt(path);
    if (block.type == NodeType::CodeBlock) {
        return false;
    }
    // windowStart is above 0 when the text before the cursor is longer than kLookBack, and then no
    // block rule fires.
    const int windowStart = std::max(0, offset - kLookBack);
    const QString window = inl::text(block.content, windowStart, offset);
    // The checks short-circuit, so at most one rule edits the transaction.
    bool fired = blockRules(tr, path, window, windowStart, offset) || markRule(tr, path, window, windowStart)
        || typographic(tr, path, window, windowStart);
    if (fired) {
        tr.inputRule = true;
    }
    return fired;
}

bool codeFenceOnEnter(Transaction& tr)
{
    const Selection sel = tr.selection;
    // Only a collapsed text cursor qualifies.
    if (sel.kind != Selection::Kind::Text || !sel.empty()) {
        return false;
    }
    const ResolvedPos r = tr.model().resolve(sel.head);
    // An offset below 3 cannot hold a fence, and one past kLookBack is beyond what typing would
    // read.
    if (!r.inTextblock() || r.path.empty() || r.parent->type == NodeType::CodeBlock
        || r.parentOffset > kLookBack || r.parentOffset < 3) {
        return false;
    }
    // Only a line that begins with a fence can become a code block: most Enters stop here, before
    // the line's text is copied out and matched.
    const QString head = inl::text(r.parent->content, 0, 3);
    if (head != QLatin1String("```") && head != QLatin1String("~~~")) {
        return false;
    }
    // A fence in code-marked text stays text.
    if (inl::marksAt(r.parent->content, r.parentOffset) & MarkCode) {
        return false;
    }
    // The appended line feed stands for the Enter, so the window matches the fence pattern as a
    // typed line feed would.
    const QString window = inl::text(r.parent->content, 0, r.parentOffset) + QLatin1Char('\n');
    if (!codeFence(tr, r.path, window, r.parentOffset)) {
        return false;
    }
    tr.inputRule = true;
    return true;
}

inl::Inline applyPasteMarkRules(const inl::Inline& content)
{
    inl::Inline out;
    for (const Node& node : content) {
        if (node.type == NodeType::Text) {
            markRuns(node, out);
        } else {
            out.push_back(node);
        }
    }
    // Merges pieces left equally marked by the splits and drops empty ones.
    inl::normalize(out);
    return out;
}

} // namespace kavro::rules
