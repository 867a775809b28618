#pragma once
// The headless rich-text editor of one note: the tree, the selection, the keyboard commands, typing
// rules, paste and the undo history. A view renders document() and forwards key events (handleKey),
// typed or composed text (insertText, replaceText), clipboard contents (paste, dropContent) and
// selections it made (setSelection). Every change of the tree is described to the change listeners
// (EditorChange: what to re-render), after which title() and characterCount() are current; every
// change of the selection or of the stored marks reaches the selection listeners.
#include "notes/editor/DocumentModel.h"
#include "notes/editor/EditorChange.h"
#include "notes/editor/EditorHistory.h"
#include "notes/editor/Selection.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <Qt>
#include <functional>
#include <map>
#include <optional>

namespace kavro {

class Clock;
class Transaction;

class RichTextEditor {
public:
    // MIME type → contents ("text/plain", "text/html", "vscode-editor-data").
    using ClipboardData = std::map<QString, QByteArray>;

    explicit RichTextEditor(Clock& clock);

    // Shows a note: its `content` value (a NoteDocument or the empty string) read by the reading rules.
    // Discards the previous document and its undo history; the cursor goes to the start.
    void load(const Json& content);
    void loadDocument(Node doc);

    const Node& document() const { return m_model.doc(); }
    const DocumentModel& model() const { return m_model; }
    Selection selection() const { return m_selection; }
    void setSelection(const Selection& selection);
    // The document began with a title heading and a paragraph when loaded, so editing keeps that shape.
    bool titleRuleApplies() const { return m_titleRule; }

    QString title() const;
    qint64 characterCount() const { return m_characterCount; }
    quint64 revision() const { return m_revision; }
    // The range the last change touched, in positions of the current tree, so a view can re-render
    // only the blocks it overlaps.
    std::pair<int, int> lastChangedRange() const { return m_lastChange; }
    void setChangeCallback(std::function<void()> callback) { m_onChange = std::move(callback); }

    // Several listeners may follow the editor, each bound to a context object: a listener never runs
    // once its context is destroyed (as connect(sender, signal, context, slot)). An id removes one
    // earlier.
    int addChangeListener(QObject* context, std::function<void(const EditorChange&)> listener);
    int addSelectionListener(QObject* context, std::function<void()> listener);
    void removeListener(int id);
    // The marks the next typed text gets when set explicitly (a mark toggled at a cursor).
    std::optional<Marks> storedMarks() const { return m_storedMarks; }

    // Keys of the editing table, matched with exactly the modifiers shown (keypad flag ignored).
    // Returns false for keys the editor leaves to the view (arrows, Tab outside lists...).
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    // Typed text or an input method's committed text; typing rules run on it.
    void insertText(const QString& text);
    // An input method replacing [from, to) by its committed text: counts as typing (rules run).
    void replaceText(int from, int to, const QString& text);
    void paste(const ClipboardData& data);
    // Deletes the selected content (nothing for an empty selection).
    bool deleteSelection();
    // The selection as "text/html" and "text/plain" (empty for an empty selection).
    ClipboardData copySelection() const;
    // Copies the selection, then deletes it as one undo step.
    ClipboardData cutSelection();
    // Drops dragged content at `pos`; with `moveSelection` the selection (the dragged content) is
    // deleted in the same step, so one undo puts it back. Returns false when `pos` lies inside the
    // moved selection (nothing changes).
    bool dropContent(const ClipboardData& data, int pos, bool moveSelection);

    bool undo();
    bool redo();
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    int undoDepth() const { return m_history.undoDepth(); }

    // Ctrl+←/→ (extend: with Shift): moves the head to the next word stop inside its textblock
    // (WordBreaks). False at the textblock's edge or for other selections: the view moves the caret.
    bool moveByWord(int direction, bool extend);
    // A double-click: selects the word (or run of blanks, or punctuation mark) at `pos`.
    void selectWordAt(int pos);

    void toggleMark(Mark mark);
    void selectAll();
    // Marks active at the selection: for a cursor the marks typing would get, for a range the marks
    // that every selected character carries.
    Marks activeMarks() const;

private:
    void finishHistoryMove(const Transaction& tr, const Selection& selection, int oldTopCount);
    void announceChange(const Transaction& tr, int oldTopCount);
    void dropGoneListeners();
    void announceSelection(const Selection& before, const std::optional<Marks>& marksBefore);
    bool run(const std::function<bool(Transaction&)>& command);
    bool undoInputRule();
    bool enter();

    Clock& m_clock;
    DocumentModel m_model;
    Selection m_selection;
    bool m_titleRule = true;
    EditorHistory m_history;
    qint64 m_characterCount = 0;
    quint64 m_revision = 0;
    std::pair<int, int> m_lastChange { 0, 0 };
    int m_sizeBefore = 0; // document size before the change being made
    std::optional<Marks> m_storedMarks;
    std::function<void()> m_onChange;
    struct ChangeListener {
        int id;
        QPointer<QObject> context;
        std::function<void(const EditorChange&)> call;
    };
    struct SelectionListener {
        int id;
        QPointer<QObject> context;
        std::function<void()> call;
    };
    std::vector<ChangeListener> m_changeListeners;
    std::vector<SelectionListener> m_selectionListeners;
    int m_nextListenerId = 1;

    // What Backspace needs to take back the input rule that fired last.
    struct RuleUndo {
        std::vector<Step> inverses;
        Selection before;
        QString typed; // empty when the rule fired on Enter
        Marks marks = 0;
        quint64 revision = 0;
    };
    std::optional<RuleUndo> m_ruleUndo;
};

} // namespace kavro
