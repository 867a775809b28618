/*
 * Implements the headless editor on top of a DocumentModel. Nearly every edit goes through run():
 * it opens a Transaction on the model and current selection, lets a command fill it (or roll it
 * back), enforces the title rule, re-validates the selection, settles the stored marks and the
 * pending input-rule undo, records history, bumps the revision, and notifies listeners. Undo and
 * redo bypass run(): they replay recorded inverses or steps into a fresh Transaction and share
 * finishHistoryMove for the bookkeeping. Listeners are called from a copied list, and any whose
 * context object is gone are skipped and pruned. m_revision ties a stored input-rule undo to the
 * exact tree it was made for.
 */
#include "notes/editor/RichTextEditor.h"

#include "notes/editor/EditorClipboard.h"
#include "notes/editor/EditorCommands.h"
#include "notes/editor/InputRules.h"
#include "notes/editor/PasteMapper.h"
#include "notes/editor/WordBreaks.h"

#include <algorithm>

namespace kavro {
namespace {

// The number of top-level children of the document, used to work out how many blocks a change
// added or removed.
int topCount(const DocumentModel& model)
{
    return static_cast<int>(model.doc().content.size());
}

// Only these four step kinds allow describeChange to report a change as confined to one textblock.
bool isInlineStep(const Step& step)
{
    return step.kind == Step::Kind::ReplaceText || step.kind == Step::Kind::SetText
        || step.kind == Step::Kind::AddMark || step.kind == Step::Kind::RemoveMark;
}

// The doc's children a range of the new tree covers: [first, last]; empty (last < first) for a range
// that is one gap between two children.
std::pair<int, int> topRange(const DocumentModel& model, int from, int to)
{
    // Inside a child (depth > 0), the first path entry is that child's top index. At depth 0 the
    // position lies between children, and index names the child after it. So `from` takes that
    // child and `to` takes the one before it. Example: both ends at depth 0 with index 2 give {2,
    // 1}, an empty range.
    const ResolvedPos a = model.resolve(from);
    const ResolvedPos b = model.resolve(to);
    const int first = a.depth() > 0 ? a.path.front() : a.index;
    const int last = b.depth() > 0 ? b.path.front() : b.index - 1;
    return { first, last };
}

EditorChange describeChange(const DocumentModel& model, const Transaction& tr, int oldSize, int oldTopCount)
{
    EditorChange change;
    change.newFrom = tr.touchFrom();
    change.newTo = tr.touchTo();
    change.oldFrom = change.newFrom;
    change.oldTo = change.newTo - (model.size() - oldSize);
    const auto [first, last] = topRange(model, change.newFrom, change.newTo);
    change.topFrom = first;
    change.topNewCount = std::max(0, last - first + 1);
    change.topOldCount = change.topNewCount - (topCount(model) - oldTopCount);
    if (change.topOldCount < 0 || change.oldTo < change.oldFrom) {
        // The touched range does not account for every block: let the view start over.
        change.reload = true;
    }
    const std::vector<Step>& steps = tr.steps();
    // False for an empty step list; true only when every step is an inline kind on the same path
    // as the first step.
    change.insideTextblock = !steps.empty() && std::all_of(steps.begin(), steps.end(), [&](const Step& step) {
        return isInlineStep(step) && step.path == steps.front().path;
    });
    if (change.insideTextblock) {
        change.textblock = steps.front().path;
    }
    return change;
}

} // namespace

// Loading the empty document at once gives the model, selection and listeners' first reload a
// valid starting state.
RichTextEditor::RichTextEditor(Clock& clock)
    : m_clock(clock)
    , m_history(clock)
{
    loadDocument(emptyEditorDocument());
}

void RichTextEditor::load(const Json& content)
{
    loadDocument(readTreeForDisplay(content, emptyEditorDocument()));
}

void RichTextEditor::loadDocument(Node doc)
{
    // Fixed for the lifetime of this document; only the next load can change it.
    m_titleRule = support::hasTitleShape(doc);
    // Read from the node before it is moved into the model below.
    m_characterCount = kavro::characterCount(doc);
    m_model = DocumentModel(std::move(doc));
    m_history.clear();
    // After a load the whole tree counts as changed.
    m_lastChange = { 0, m_model.size() };
    m_storedMarks.reset();
    m_ruleUndo.reset();
    m_selection = support::selectionNear(m_model, 0, 1);
    ++m_revision;
    // Only reload, newTo and topNewCount are filled; reload tells views to rebuild everything
    // rather than read the ranges.
    EditorChange change;
    change.reload = true;
    change.newTo = m_model.size();
    change.topNewCount = topCount(m_model);
    dropGoneListeners();
    // Iterating a copy keeps the loop valid if a listener adds or removes listeners. The context
    // is re-checked because an earlier listener may have destroyed a later one's context.
    for (const auto& listener : std::vector(m_changeListeners)) {
        if (listener.context) {
            listener.call(change);
        }
    }
    // Pruned again because change listeners may have destroyed contexts.
    dropGoneListeners();
    for (const auto& listener : std::vector(m_selectionListeners)) {
        if (listener.context) {
            listener.call();
        }
    }
}

// Both lists draw ids from one counter, so removeListener can search both lists without ambiguity.
int RichTextEditor::addChangeListener(QObject* context, std::function<void(const EditorChange&)> listener)
{
    const int id = m_nextListenerId++;
    m_changeListeners.push_back({ id, context, std::move(listener) });
    return id;
}

int RichTextEditor::addSelectionListener(QObject* context, std::function<void()> listener)
{
    const int id = m_nextListenerId++;
    m_selectionListeners.push_back({ id, context, std::move(listener) });
    return id;
}

// A QPointer becomes null when its QObject is destroyed; such entries are erased here.
void RichTextEditor::dropGoneListeners()
{
    std::erase_if(m_changeListeners, [](const ChangeListener& l) { return !l.context; });
    std::erase_if(m_selectionListeners, [](const SelectionListener& l) { return !l.context; });
}

void RichTextEditor::removeListener(int id)
{
    std::erase_if(m_changeListeners, [id](const ChangeListener& l) { return l.id == id; });
    std::erase_if(m_selectionListeners, [id](const SelectionListener& l) { return l.id == id; });
}

// m_onChange fires for every tree change. Building the EditorChange is skipped when no listener
// would read it. m_sizeBefore must already hold the pre-change size, which run, undo and redo set
// before their transactions.
void RichTextEditor::announceChange(const Transaction& tr, int oldTopCount)
{
    if (m_onChange) {
        m_onChange();
    }
    if (m_changeListeners.empty()) {
        return;
    }
    const EditorChange change = describeChange(m_model, tr, m_sizeBefore, oldTopCount);
    dropGoneListeners();
    for (const auto& listener : std::vector(m_changeListeners)) {
        if (listener.context) {
            listener.call(change);
        }
    }
}

void RichTextEditor::announceSelection(const Selection& before, const std::optional<Marks>& marksBefore)
{
    // Selection listeners hear nothing unless the selection or the stored marks actually differ.
    if (m_selection == before && m_storedMarks == marksBefore) {
        return;
    }
    dropGoneListeners();
    for (const auto& listener : std::vector(m_selectionListeners)) {
        if (listener.context) {
            listener.call();
        }
    }
}

void RichTextEditor::setSelection(const Selection& selection)
{
    // Moving the selection drops stored marks and the pending rule undo, and closes the history
    // group so the next typing starts a new undo step. Re-setting the same selection keeps all
    // three.
    const Selection valid = support::validSelection(m_model, selection);
    const Selection before = m_selection;
    const std::optional<Marks> marksBefore = m_storedMarks;
    if (!(valid == m_selection)) {
        m_storedMarks.reset();
        m_ruleUndo.reset();
        m_history.closeGroup();
    }
    m_selection = valid;
    announceSelection(before, marksBefore);
}

bool RichTextEditor::moveByWord(int direction, bool extend)
{
    const Selection sel = m_selection;
    const ResolvedPos r = m_model.resolve(sel.head);
    if (sel.kind != Selection::Kind::Text || !r.inTextblock()) {
        return false;
    }
    const int size = inl::size(r.parent->content);
    // The caret is already at the textblock's edge in the direction of travel.
    if ((direction < 0 && r.parentOffset == 0) || (direction > 0 && r.parentOffset == size)) {
        return false; // into the block beside: the view's own caret movement
    }
    const QString text = inl::text(r.parent->content, 0, size);
    const int offset = direction < 0 ? words::previousWordStop(text, r.parentOffset)
                                     : words::nextWordStop(text, r.parentOffset);
    // Turns the in-block offset back into a document position. Example: pos 57 at parentOffset 7
    // means content starts at 50; a stop at offset 12 gives head 62.
    const int head = r.pos - r.parentOffset + offset;
    // When extending, the original anchor is kept and only the head moves.
    setSelection(extend ? Selection::text(sel.anchor, head) : Selection::cursor(head));
    return true;
}

// wordAt yields offsets within the block's text; positions outside any textblock do nothing.
void RichTextEditor::selectWordAt(int pos)
{
    const ResolvedPos r = m_model.resolve(pos);
    if (!r.inTextblock()) {
        return;
    }
    const auto [from, to]
        = words::wordAt(inl::text(r.parent->content, 0, inl::size(r.parent->content)), r.parentOffset);
    const int start = r.pos - r.parentOffset;
    setSelection(Selection::text(start + from, start + to));
}

QString RichTextEditor::title() const
{
    return titleOf(m_model.doc());
}

bool RichTextEditor::run(const std::function<bool(Transaction&)>& command)
{
    const Selection before = m_selection;
    const std::optional<Marks> marksBefore = m_storedMarks;
    const int oldTopCount = topCount(m_model);
    // Recorded before the Transaction is built so announceChange can compute the size delta.
    m_sizeBefore = m_model.size();
    Transaction tr(m_model, m_selection, m_titleRule);
    tr.storedMarks = m_storedMarks;
    // A refused command leaves the tree untouched and announces nothing.
    if (!command(tr)) {
        tr.rollback();
        return false;
    }
    if (tr.docChanged()) {
        support::enforceTitleRule(tr);
    }
    m_selection = support::validSelection(m_model, tr.selection);
    // Marks the command set explicitly win. Otherwise they survive only a command that changed
    // neither the tree nor the selection.
    if (tr.storedMarksSet) {
        m_storedMarks = tr.storedMarks;
    } else if (tr.docChanged() || !(m_selection == before)) {
        m_storedMarks.reset();
    }
    if (tr.docChanged() || !(m_selection == before)) {
        m_ruleUndo.reset();
    }
    // The revision bump also makes any stored RuleUndo stale, since it no longer matches
    // m_revision.
    if (tr.docChanged()) {
        m_history.record(tr, before);
        m_lastChange = { tr.touchFrom(), tr.touchTo() };
        m_characterCount += tr.countDelta();
        ++m_revision;
        announceChange(tr, oldTopCount);
    }
    // Selection listeners run after change listeners, so they see the new tree.
    announceSelection(before, marksBefore);
    return true;
}

void RichTextEditor::insertText(const QString& typed)
{
    if (typed.isEmpty()) {
        return;
    }
    // Line ends are normalized before anything else, so both the inserted text and any later
    // re-typing use the same form.
    const QString text = PasteMapper::normalizeLineEnds(typed);
    const Selection before = m_selection;
    Marks usedMarks = 0;
    std::vector<Step> inverses;
    bool fired = false;
    run([&](Transaction& tr) {
        const ResolvedPos r = m_model.resolve(tr.selection.from());
        Marks marks = 0;
        // Code blocks take no marks. Elsewhere, stored marks override the marks found at the
        // cursor.
        if (r.inTextblock() && r.parent->type != NodeType::CodeBlock) {
            marks = tr.storedMarks ? *tr.storedMarks : inl::marksAt(r.parent->content, r.parentOffset);
        }
        usedMarks = marks;
        const NodePath path = commands::insertInline(tr, inl::fromPlain(text, marks));
        // Typing rules are skipped for code-marked text and when insertion yields no textblock
        // path. The offset is the head's distance from that block's content start.
        if (!path.empty() && !(marks & MarkCode)) {
            const int offset = tr.selection.head - m_model.contentStart(path);
            fired = rules::runInputRules(tr, path, offset);
        }
        // Unless a rule set marks, stored marks are cleared, so the next typing reads its marks
        // from the surrounding text.
        if (!tr.storedMarksSet) {
            tr.setStoredMarks(std::nullopt);
        }
        // The title rule is enforced inside the transaction so the captured inverses also cover
        // what it changed.
        if (fired) {
            support::enforceTitleRule(tr);
            inverses = tr.inverses();
        }
        return true;
    });
    // m_revision already includes this change's increment, so any later change makes the RuleUndo
    // unusable.
    if (fired) {
        m_ruleUndo = RuleUndo { std::move(inverses), before, text, usedMarks, m_revision };
    }
}

// Enter: a code fence typed before it makes a code block, which Backspace takes back as it takes back
// every other typing rule (the fence comes back as typed text); otherwise Enter's usual work.
bool RichTextEditor::enter()
{
    const Selection before = m_selection;
    std::vector<Step> inverses;
    bool fence = false;
    const bool handled = run([&](Transaction& tr) {
        // Returning false makes run roll back, and Enter then reports unhandled.
        if (!support::editableAround(tr)) {
            return false;
        }
        if (rules::codeFenceOnEnter(tr)) {
            fence = true;
            support::enforceTitleRule(tr);
            inverses = tr.inverses();
            return true;
        }
        return commands::enter(tr);
    });
    if (fence) {
        // The typed text is empty, so taking the rule back restores the tree as it was before
        // Enter, with the fence still typed.
        m_ruleUndo = RuleUndo { std::move(inverses), before, QString(), 0, m_revision };
    }
    return handled;
}

bool RichTextEditor::undoInputRule()
{
    // A rule can be taken back only while nothing has changed since it fired.
    if (!m_ruleUndo || m_ruleUndo->revision != m_revision) {
        return false;
    }
    // A copy is taken because the lambda below reads it while run resets state. The group is
    // closed so the take-back becomes its own undo step.
    const RuleUndo undo = *m_ruleUndo;
    m_ruleUndo.reset();
    m_history.closeGroup();
    return run([&](Transaction& tr) {
        // Inverses are applied last-to-first, restoring the tree from before the firing
        // transaction. The typed text is then inserted again directly, without running rules, so
        // the text stays but the rule's effect is gone.
        for (auto it = undo.inverses.rbegin(); it != undo.inverses.rend(); ++it) {
            tr.apply(*it);
        }
        tr.setSelection(undo.before);
        if (!undo.typed.isEmpty()) {
            commands::insertInline(tr, inl::fromPlain(undo.typed, undo.marks));
        }
        return true;
    });
}

bool RichTextEditor::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    // Only these four modifiers are kept, so flags such as keypad do not block a match. Exact
    // equality below means extra modifiers never match.
    const Qt::KeyboardModifiers mods
        = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool none = mods == Qt::NoModifier;
    const bool ctrl = mods == Qt::ControlModifier;
    const bool ctrlShift = mods == (Qt::ControlModifier | Qt::ShiftModifier);
    const bool ctrlAlt = mods == (Qt::ControlModifier | Qt::AltModifier);
    const bool shift = mods == Qt::ShiftModifier;
    const bool enterKey = key == Qt::Key_Return || key == Qt::Key_Enter;

    if (ctrl && key == Qt::Key_B) {
        return run([](Transaction& tr) { return commands::toggleMark(tr, MarkBold); });
    }
    if (ctrl && key == Qt::Key_I) {
        return run([](Transaction& tr) { return commands::toggleMark(tr, MarkItalic); });
    }
    if (ctrlShift && key == Qt::Key_X) {
        return run([](Transaction& tr) { return commands::toggleMark(tr, MarkStrike); });
    }
    if (ctrl && key == Qt::Key_E) {
        return run([](Transaction& tr) { return commands::toggleMark(tr, MarkCode); });
    }
    if (ctrlShift && key == Qt::Key_H) {
        return run([](Transaction& tr) { return commands::toggleMark(tr, MarkHighlight); });
    }
    if (ctrlAlt && key == Qt::Key_0) {
        return run([](Transaction& tr) { return commands::setParagraph(tr); });
    }
    if (ctrlAlt && key >= Qt::Key_1 && key <= Qt::Key_6) {
        // Qt's digit keys are consecutive. Example: Key_3 - Key_0 gives heading level 3.
        const int level = key - Qt::Key_0;
        return run([level](Transaction& tr) { return commands::toggleHeading(tr, level); });
    }
    if (ctrlShift && key == Qt::Key_B) {
        return run([](Transaction& tr) { return commands::toggleBlockquote(tr); });
    }
    // Shift turns 8 and 7 into * and & on common layouts; both spellings reach the same command.
    if (ctrlShift && (key == Qt::Key_8 || key == Qt::Key_Asterisk)) {
        return run([](Transaction& tr) { return commands::toggleList(tr, NodeType::BulletList); });
    }
    if (ctrlShift && (key == Qt::Key_7 || key == Qt::Key_Ampersand)) {
        return run([](Transaction& tr) { return commands::toggleList(tr, NodeType::OrderedList); });
    }
    if (ctrlAlt && key == Qt::Key_C) {
        return run([](Transaction& tr) { return commands::toggleCodeBlock(tr); });
    }
    if (enterKey && (shift || ctrl)) {
        return run([](Transaction& tr) { return commands::hardBreak(tr); });
    }
    if (enterKey && none) {
        return enter();
    }
    if (key == Qt::Key_Tab && none) {
        return run([](Transaction& tr) { return commands::sinkListItem(tr); });
    }
    // Shift+Tab may arrive as Backtab or as Tab with Shift; both lift.
    if ((key == Qt::Key_Backtab || key == Qt::Key_Tab) && shift) {
        return run([](Transaction& tr) { return commands::liftListItem(tr); });
    }
    // Backspace first tries to take back the last typing rule, and deletes only if there is none.
    if (key == Qt::Key_Backspace && none) {
        if (undoInputRule()) {
            return true;
        }
        return run([](Transaction& tr) { return commands::backspace(tr); });
    }
    if (key == Qt::Key_Delete && none) {
        return run([](Transaction& tr) { return commands::deleteForward(tr); });
    }
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && ctrl) {
        // A word deletion is an undo step of its own, whatever was typed just before.
        const int direction = key == Qt::Key_Backspace ? -1 : 1;
        m_history.closeGroup();
        const bool handled
            = run([direction](Transaction& tr) { return commands::deleteWord(tr, direction); });
        m_history.closeGroup();
        return handled;
    }
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && (ctrl || ctrlShift)) {
        return moveByWord(key == Qt::Key_Left ? -1 : 1, ctrlShift);
    }
    // Unmodified Up and Left are not handled here and fall through to false, leaving them to the
    // view.
    if (key == Qt::Key_Down && none) {
        return run([](Transaction& tr) { return commands::arrowDown(tr); });
    }
    if (key == Qt::Key_Right && none) {
        return run([](Transaction& tr) { return commands::arrowRight(tr); });
    }
    if (ctrl && key == Qt::Key_A) {
        selectAll();
        return true;
    }
    // Undo and redo report the key as handled even when their stacks are empty.
    if (ctrl && key == Qt::Key_Z) {
        undo();
        return true;
    }
    if ((ctrl && key == Qt::Key_Y) || (ctrlShift && key == Qt::Key_Z)) {
        redo();
        return true;
    }
    return false;
}

void RichTextEditor::paste(const ClipboardData& data)
{
    auto find = [&](const char* type) -> std::optional<QByteArray> {
        auto it = data.find(QString::fromLatin1(type));
        if (it == data.end()) {
            return std::nullopt;
        }
        return it->second;
    };
    const auto plain = find("text/plain");
    const auto html = find("text/html");
    const auto editorData = find("vscode-editor-data");
    // Closing the group on both sides makes a paste its own undo step.
    m_history.closeGroup();
    run([&](Transaction& tr) {
        const ResolvedPos r = m_model.resolve(tr.selection.head);
        const bool inCode = r.inTextblock() && r.parent->type == NodeType::CodeBlock;
        // Editor data is used only outside a code block and only alongside a plain-text version,
        // which supplies the code.
        if (plain && editorData && !inCode) {
            if (auto code = PasteMapper::codeBlockFromEditorData(*editorData, QString::fromUtf8(*plain))) {
                commands::insertBlocks(tr, { std::move(*code) });
                return true;
            }
        }
        // Inside a code block only text is inserted: plain text is preferred, otherwise the HTML
        // is mapped and then flattened.
        if (inCode) {
            const QString text = plain ? QString::fromUtf8(*plain)
                                       : (html ? plainText(Node::make(
                                              NodeType::Doc, PasteMapper::fromHtml(QString::fromUtf8(*html))))
                                               : QString());
            if (!text.isEmpty()) {
                commands::insertInline(tr, { Node::makeText(PasteMapper::normalizeLineEnds(text)) });
            }
            return true;
        }
        // Outside code, HTML is preferred over plain text. With neither, the transaction still
        // succeeds with no change.
        if (html) {
            commands::insertBlocks(tr, PasteMapper::fromHtml(QString::fromUtf8(*html)));
        } else if (plain) {
            commands::insertBlocks(tr, PasteMapper::fromPlainText(QString::fromUtf8(*plain)));
        }
        return true;
    });
    m_history.closeGroup();
}

bool RichTextEditor::undo()
{
    if (!m_history.canUndo()) {
        return false;
    }
    // Undo does not use run(), so nothing is recorded. The event moves to the redo stack, and the
    // selection returns to event.before.
    EditorHistory::Event event = m_history.takeUndo();
    const int oldTopCount = topCount(m_model);
    m_sizeBefore = m_model.size();
    Transaction tr(m_model, m_selection, m_titleRule);
    // Inverses are applied last-to-first so each one meets the tree its step left behind.
    for (auto it = event.inverses.rbegin(); it != event.inverses.rend(); ++it) {
        tr.apply(*it);
    }
    const Selection before = event.before;
    m_history.pushUndone(std::move(event));
    finishHistoryMove(tr, before, oldTopCount);
    return true;
}

bool RichTextEditor::redo()
{
    if (!m_history.canRedo()) {
        return false;
    }
    EditorHistory::Event event = m_history.takeRedo();
    const int oldTopCount = topCount(m_model);
    m_sizeBefore = m_model.size();
    Transaction tr(m_model, m_selection, m_titleRule);
    // Steps are replayed in their original order; the selection goes to event.after.
    for (const Step& step : event.steps) {
        tr.apply(step);
    }
    const Selection after = event.after;
    m_history.pushDone(std::move(event));
    finishHistoryMove(tr, after, oldTopCount);
    return true;
}

// What undo and redo share once their steps are applied.
void RichTextEditor::finishHistoryMove(const Transaction& tr, const Selection& selection, int oldTopCount)
{
    const Selection before = m_selection;
    const std::optional<Marks> marksBefore = m_storedMarks;
    m_characterCount += tr.countDelta();
    m_lastChange = { tr.touchFrom(), tr.touchTo() };
    m_selection = support::validSelection(m_model, selection);
    // Stored marks and the rule undo are cleared unconditionally after any history move.
    m_storedMarks.reset();
    m_ruleUndo.reset();
    ++m_revision;
    announceChange(tr, oldTopCount);
    announceSelection(before, marksBefore);
}

void RichTextEditor::replaceText(int from, int to, const QString& text)
{
    // The ends are ordered and clamped. Example: (12, 5) selects [5, 12]. If both clamp to the
    // same position, the current selection is kept.
    const int a = std::clamp(std::min(from, to), 0, m_model.size());
    const int b = std::clamp(std::max(from, to), 0, m_model.size());
    if (a != b) {
        setSelection(Selection::text(a, b));
    }
    // Empty replacement text means deletion; anything else goes through insertText, so typing
    // rules apply.
    if (text.isEmpty()) {
        deleteSelection();
        return;
    }
    insertText(text);
}

bool RichTextEditor::deleteSelection()
{
    if (m_selection.empty()) {
        return false;
    }
    return run([](Transaction& tr) {
        commands::deleteSelection(tr);
        return true;
    });
}

RichTextEditor::ClipboardData RichTextEditor::copySelection() const
{
    if (m_selection.empty()) {
        return {};
    }
    return clipboard::dataFor(m_model, m_selection.from(), m_selection.to());
}

RichTextEditor::ClipboardData RichTextEditor::cutSelection()
{
    ClipboardData data = copySelection();
    // Deletion happens only when copying produced data, and the closed groups make it one undo
    // step.
    if (!data.empty()) {
        m_history.closeGroup();
        deleteSelection();
        m_history.closeGroup();
    }
    return data;
}

bool RichTextEditor::dropContent(const ClipboardData& data, int pos, bool moveSelection)
{
    const int target = std::clamp(pos, 0, m_model.size());
    // A drop strictly inside the moved selection is refused; dropping at either edge is allowed.
    if (moveSelection && !m_selection.empty() && target > m_selection.from() && target < m_selection.to()) {
        return false;
    }
    auto find = [&](const char* type) -> std::optional<QString> {
        auto it = data.find(QString::fromLatin1(type));
        return it == data.end() ? std::nullopt : std::optional<QString>(QString::fromUtf8(it->second));
    };
    const auto html = find("text/html");
    const auto plain = find("text/plain");
    if (!html && !plain) {
        return false;
    }
    m_history.closeGroup();
    const bool done = run([&](Transaction& tr) {
        int at = target;
        if (moveSelection && !tr.selection.empty()) {
            commands::deleteSelection(tr);
            // The target is mapped through the deletion. Example: deleting [10, 15] moves target
            // 20 to 15.
            at = tr.mapPos(target, -1);
        }
        // The drop point may fall between blocks, so a nearby valid selection is chosen there.
        tr.setSelection(support::selectionNear(tr.model(), at, 1));
        const ResolvedPos r = tr.model().resolve(tr.selection.head);
        if (r.inTextblock() && r.parent->type == NodeType::CodeBlock) {
            // In a code block plain text is preferred, while outside one HTML is preferred,
            // matching paste.
            const QString text
                = plain ? *plain : plainText(Node::make(NodeType::Doc, PasteMapper::fromHtml(*html)));
            commands::insertInline(tr, { Node::makeText(PasteMapper::normalizeLineEnds(text)) });
        } else {
            commands::insertBlocks(
                tr, html ? PasteMapper::fromHtml(*html) : PasteMapper::fromPlainText(*plain));
        }
        return true;
    });
    m_history.closeGroup();
    return done;
}

void RichTextEditor::toggleMark(Mark mark)
{
    run([mark](Transaction& tr) { return commands::toggleMark(tr, mark); });
}

void RichTextEditor::selectAll()
{
    setSelection(Selection::all(m_model.size()));
}

Marks RichTextEditor::activeMarks() const
{
    return commands::activeMarks(m_model, m_selection, m_storedMarks);
}

} // namespace kavro
