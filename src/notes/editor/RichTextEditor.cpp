#include "notes/editor/RichTextEditor.h"

#include "notes/editor/EditorCommands.h"
#include "notes/editor/InputRules.h"
#include "notes/editor/PasteMapper.h"

namespace kavro {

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
    m_titleRule = support::hasTitleShape(doc);
    m_characterCount = kavro::characterCount(doc);
    m_model = DocumentModel(std::move(doc));
    m_history.clear();
    m_lastChange = {0, m_model.size()};
    m_storedMarks.reset();
    m_ruleUndo.reset();
    m_selection = support::selectionNear(m_model, 0, 1);
    ++m_revision;
}

void RichTextEditor::setSelection(const Selection& selection)
{
    const Selection valid = support::validSelection(m_model, selection);
    if (!(valid == m_selection)) {
        m_storedMarks.reset();
        m_ruleUndo.reset();
        m_history.closeGroup();
    }
    m_selection = valid;
}

QString RichTextEditor::title() const
{
    return titleOf(m_model.doc());
}

bool RichTextEditor::run(const std::function<bool(Transaction&)>& command)
{
    const Selection before = m_selection;
    Transaction tr(m_model, m_selection, m_titleRule);
    tr.storedMarks = m_storedMarks;
    if (!command(tr)) {
        tr.rollback();
        return false;
    }
    if (tr.docChanged()) {
        support::enforceTitleRule(tr);
    }
    m_selection = support::validSelection(m_model, tr.selection);
    if (tr.storedMarksSet) {
        m_storedMarks = tr.storedMarks;
    } else if (tr.docChanged() || !(m_selection == before)) {
        m_storedMarks.reset();
    }
    if (tr.docChanged() || !(m_selection == before)) {
        m_ruleUndo.reset();
    }
    if (tr.docChanged()) {
        m_history.record(tr, before);
        m_lastChange = {tr.touchFrom(), tr.touchTo()};
        m_characterCount += tr.countDelta();
        ++m_revision;
        if (m_onChange) {
            m_onChange();
        }
    }
    return true;
}

void RichTextEditor::insertText(const QString& typed)
{
    if (typed.isEmpty()) {
        return;
    }
    const QString text = PasteMapper::normalizeLineEnds(typed);
    const Selection before = m_selection;
    Marks usedMarks = 0;
    std::vector<Step> inverses;
    bool fired = false;
    run([&](Transaction& tr) {
        const ResolvedPos r = m_model.resolve(tr.selection.from());
        Marks marks = 0;
        if (r.inTextblock() && r.parent->type != NodeType::CodeBlock) {
            marks = tr.storedMarks ? *tr.storedMarks : inl::marksAt(r.parent->content, r.parentOffset);
        }
        usedMarks = marks;
        const NodePath path = commands::insertInline(tr, inl::fromPlain(text, marks));
        if (!path.empty() && !(marks & MarkCode)) {
            const int offset = tr.selection.head - m_model.contentStart(path);
            fired = rules::runInputRules(tr, path, offset);
        }
        if (!tr.storedMarksSet) {
            tr.setStoredMarks(std::nullopt);
        }
        if (fired) {
            support::enforceTitleRule(tr);
            inverses = tr.inverses();
        }
        return true;
    });
    if (fired) {
        m_ruleUndo = RuleUndo{std::move(inverses), before, text, usedMarks, m_revision};
    }
}

bool RichTextEditor::undoInputRule()
{
    if (!m_ruleUndo || m_ruleUndo->revision != m_revision) {
        return false;
    }
    const RuleUndo undo = *m_ruleUndo;
    m_ruleUndo.reset();
    m_history.closeGroup();
    return run([&](Transaction& tr) {
        for (auto it = undo.inverses.rbegin(); it != undo.inverses.rend(); ++it) {
            tr.apply(*it);
        }
        tr.setSelection(undo.before);
        commands::insertInline(tr, inl::fromPlain(undo.typed, undo.marks));
        return true;
    });
}

bool RichTextEditor::handleKey(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers mods = modifiers
        & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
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
        return run([](Transaction& tr) { return commands::enter(tr); });
    }
    if (key == Qt::Key_Tab && none) {
        return run([](Transaction& tr) { return commands::sinkListItem(tr); });
    }
    if ((key == Qt::Key_Backtab || key == Qt::Key_Tab) && shift) {
        return run([](Transaction& tr) { return commands::liftListItem(tr); });
    }
    if (key == Qt::Key_Backspace && none) {
        if (undoInputRule()) {
            return true;
        }
        return run([](Transaction& tr) { return commands::backspace(tr); });
    }
    if (key == Qt::Key_Delete && none) {
        return run([](Transaction& tr) { return commands::deleteForward(tr); });
    }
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
    m_history.closeGroup();
    run([&](Transaction& tr) {
        const ResolvedPos r = m_model.resolve(tr.selection.head);
        const bool inCode = r.inTextblock() && r.parent->type == NodeType::CodeBlock;
        if (plain && editorData && !inCode) {
            if (auto code = PasteMapper::codeBlockFromEditorData(*editorData, QString::fromUtf8(*plain))) {
                commands::insertBlocks(tr, {std::move(*code)});
                return true;
            }
        }
        if (inCode) {
            const QString text = plain ? QString::fromUtf8(*plain)
                                       : (html ? plainText(Node::make(NodeType::Doc, PasteMapper::fromHtml(QString::fromUtf8(*html))))
                                               : QString());
            if (!text.isEmpty()) {
                commands::insertInline(tr, {Node::makeText(PasteMapper::normalizeLineEnds(text))});
            }
            return true;
        }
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
    EditorHistory::Event event = m_history.takeUndo();
    Transaction tr(m_model, m_selection, m_titleRule);
    for (auto it = event.inverses.rbegin(); it != event.inverses.rend(); ++it) {
        tr.apply(*it);
    }
    const Selection before = event.before;
    m_history.pushUndone(std::move(event));
    finishHistoryMove(tr, before);
    return true;
}

bool RichTextEditor::redo()
{
    if (!m_history.canRedo()) {
        return false;
    }
    EditorHistory::Event event = m_history.takeRedo();
    Transaction tr(m_model, m_selection, m_titleRule);
    for (const Step& step : event.steps) {
        tr.apply(step);
    }
    const Selection after = event.after;
    m_history.pushDone(std::move(event));
    finishHistoryMove(tr, after);
    return true;
}

// What undo and redo share once their steps are applied.
void RichTextEditor::finishHistoryMove(const Transaction& tr, const Selection& selection)
{
    m_characterCount += tr.countDelta();
    m_lastChange = {tr.touchFrom(), tr.touchTo()};
    m_selection = support::validSelection(m_model, selection);
    m_storedMarks.reset();
    m_ruleUndo.reset();
    ++m_revision;
    if (m_onChange) {
        m_onChange();
    }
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
