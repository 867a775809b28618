#pragma once
// The note editor's text area: an editing view over a RichTextEditor. The model is the single source
// of truth; this widget shows it through a QTextDocument (EditorViewDocument, re-rendering only the
// blocks a change touched) and turns every input into a model operation:
//   keys of the editing table → RichTextEditor::handleKey; typed and input-method text → insertText /
//   replaceText (so typing rules fire on commit); copy, cut, paste, drops → the model's clipboard
//   operations; caret moves and mouse selections → setSelection, mapped from view positions.
// The QTextDocument itself is never edited by the base class: QTextEdit only moves its cursor, draws
// the caret, the selection and an input method's pre-edit text in place.
//
// Painted on top: list markers, quote bars and rules; the title placeholder (no input, no pointer
// events: it is only painted); the gap cursor beside a rule; the 1 px drop line while content is
// dragged over the area.
#include "notes/NoteRenderer.h"
#include "notes/editor/EditorViewDocument.h"

#include <QTextEdit>

class QMenu;

namespace kavro {

class RichTextEditor;
struct EditorChange;

class EditorTextView : public QTextEdit {
    Q_OBJECT
public:
    static inline const QString kPlaceholder = QStringLiteral("请输入标题");

    explicit EditorTextView(RichTextEditor& editor, QWidget* parent = nullptr);
    ~EditorTextView() override;

    EditorViewDocument& viewDocument() { return m_view; }
    // Colours of the text, the title placeholder and inline code; re-renders.
    void setRenderStyle(const NoteRenderStyle& style, const QColor& placeholderColor);
    // Room left and right of the text.
    void setSideInsets(int pixels) { setViewportMargins(pixels, 0, pixels, 0); }
    // Blank space below the text, so the last lines can be scrolled up to the middle.
    void setTailHeight(int pixels);
    // Room kept below the caret when it is scrolled into view (a box lies over the bottom edge).
    void setBottomClearance(int pixels) { m_bottomClearance = pixels; }
    // Scrolls to `value` once the document is laid out (now, and again after pending layout).
    void restoreScroll(int value);
    // A note that cannot be read is shown read-only: selectable and copyable, never changed.
    void setEditable(bool editable);
    bool isEditable() const { return !isReadOnly(); }

    bool placeholderShown() const;
    // The selection's bounding rectangle in this widget's coordinates (null for an empty selection).
    QRect selectionRect() const;
    // The drop line's rectangle in viewport coordinates while something is dragged over (else null).
    QRect dropLineRect() const { return m_dropLine; }
    // What a drag of the current selection carries (also used when the base class starts a drag).
    QMimeData* dragMimeData() const;
    QMenu* createContextMenu();

    void copySelection();
    void cutSelection();
    void pasteClipboard();

signals:
    void dragStarted();
    void focusChanged(bool hasFocus);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void onModelChange(const EditorChange& change);
    void showModelSelection();
    void takeViewSelection();
    void applyTail();
    bool dropAllowed(const QMimeData* data) const;

    RichTextEditor& m_editor;
    EditorViewDocument m_view;
    QColor m_placeholderColor;
    QColor m_textColor;
    int m_tail = 0;
    int m_bottomClearance = 0;
    bool m_syncing = false;
    int m_direction = 0; // of the caret move under way: +1 forwards, -1 backwards, 0 a pointer
    QRect m_dropLine;
    bool m_afterDoubleClick = false;
    bool m_dragging = false;
    // Inside the base class's mouse-move handling: the only place where it starts a drag.
    bool m_inMouseMove = false;
    QByteArray m_dragToken;
};

} // namespace kavro
