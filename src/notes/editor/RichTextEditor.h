#pragma once
// The headless rich-text editor of one note: the tree, the selection, the keyboard commands, typing
// rules, paste and the undo history. A view renders document() and forwards key events (handleKey),
// typed or composed text (insertText) and clipboard contents (paste); every change of the tree is
// reported through the change callback, after which title() and characterCount() are current.
#include "notes/editor/DocumentModel.h"
#include "notes/editor/EditorHistory.h"
#include "notes/editor/Selection.h"

#include <QByteArray>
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

    // Keys of the editing table, matched with exactly the modifiers shown (keypad flag ignored).
    // Returns false for keys the editor leaves to the view (arrows, Tab outside lists...).
    bool handleKey(int key, Qt::KeyboardModifiers modifiers);
    // Typed text or an input method's committed text; typing rules run on it.
    void insertText(const QString& text);
    void paste(const ClipboardData& data);

    bool undo();
    bool redo();
    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    int undoDepth() const { return m_history.undoDepth(); }

    void toggleMark(Mark mark);
    void selectAll();
    // Marks active at the selection: for a cursor the marks typing would get, for a range the marks
    // that every selected character carries.
    Marks activeMarks() const;

private:
    void finishHistoryMove(const Transaction& tr, const Selection& selection);
    bool run(const std::function<bool(Transaction&)>& command);
    bool undoInputRule();

    Clock& m_clock;
    DocumentModel m_model;
    Selection m_selection;
    bool m_titleRule = true;
    EditorHistory m_history;
    qint64 m_characterCount = 0;
    quint64 m_revision = 0;
    std::pair<int, int> m_lastChange{0, 0};
    std::optional<Marks> m_storedMarks;
    std::function<void()> m_onChange;

    // What Backspace needs to take back the input rule that fired last.
    struct RuleUndo {
        std::vector<Step> inverses;
        Selection before;
        QString typed;
        Marks marks = 0;
        quint64 revision = 0;
    };
    std::optional<RuleUndo> m_ruleUndo;
};

} // namespace kavro
