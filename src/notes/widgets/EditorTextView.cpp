/*
 * A QTextEdit that renders a RichTextEditor's document and selection and sends all input back to
 * that editor, which stays the source of truth. m_view renders the model into the QTextDocument
 * and maps positions both ways. Model changes arrive through the change and selection listeners
 * and are re-rendered, while caret moves and pointer selections made in the widget are turned into
 * model selections by takeViewSelection. m_syncing is raised around programmatic changes to the
 * document or cursor so that the widget's own signals are not fed back to the model. Typing,
 * input-method commits, the clipboard, drag and drop and the context menu all become editor calls.
 */
#include "notes/widgets/EditorTextView.h"

#include "notes/editor/EditorSupport.h"
#include "notes/editor/RichTextEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextFrame>
#include <QTimer>

namespace kavro {
namespace {

// Marks a drag that started in this view, so a drop back into it moves the content.
const QString kDragFormat = QStringLiteral("application/x-kavro-editor-drag");
// Only these formats are read from a paste or drop and written to the clipboard; anything else in
// the mime data is dropped.
const QStringList kClipboardFormats { QStringLiteral("text/plain"), QStringLiteral("text/html"),
    QStringLiteral("vscode-editor-data") };

// +1 for keys that move forward, -1 for keys that move back, 0 for all others. A nonzero value
// marks a key as navigation and tells takeViewSelection which way to settle the caret.
int directionOf(int key)
{
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_End:
    case Qt::Key_PageDown:
        return 1;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Home:
    case Qt::Key_PageUp:
        return -1;
    default:
        return 0;
    }
}

// Plain text is read through mime->text() and stored as UTF-8; the other formats are taken as raw
// bytes. A format that is absent gets no entry, and a null source gives an empty map, which the
// callers treat as nothing to insert.
RichTextEditor::ClipboardData clipboardDataOf(const QMimeData* mime)
{
    RichTextEditor::ClipboardData data;
    if (!mime) {
        return data;
    }
    for (const QString& format : kClipboardFormats) {
        if (mime->hasFormat(format)) {
            data[format] = format == QLatin1String("text/plain") ? mime->text().toUtf8() : mime->data(format);
        }
    }
    return data;
}

// The reverse of clipboardDataOf: text and HTML are decoded from UTF-8 and set through setText and
// setHtml. The object is returned unowned; callers hand it to the clipboard or to the base class's
// drag.
QMimeData* mimeDataOf(const RichTextEditor::ClipboardData& data)
{
    auto* mime = new QMimeData;
    for (const auto& [format, bytes] : data) {
        if (format == QLatin1String("text/plain")) {
            mime->setText(QString::fromUtf8(bytes));
        } else if (format == QLatin1String("text/html")) {
            mime->setHtml(QString::fromUtf8(bytes));
        } else {
            mime->setData(format, bytes);
        }
    }
    return mime;
}

} // namespace

// m_dragToken is a random 64-bit number written in decimal; it tells this view's own drags apart
// from drags by other views or programs.
EditorTextView::EditorTextView(RichTextEditor& editor, QWidget* parent)
    : QTextEdit(parent)
    , m_editor(editor)
    , m_view(editor, *document())
    , m_dragToken(QByteArray::number(QRandomGenerator::global()->generate64()))
{
    setFrameShape(QFrame::NoFrame);
    setAcceptRichText(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Undo and redo belong to the model; the QTextDocument only holds the rendering, so its own
    // history would undo nothing real.
    document()->setUndoRedoEnabled(false);
    m_view.renderAll();
    applyTail();
    // Model changes re-render the document, while selection changes only move the widget's cursor.
    m_editor.addChangeListener(this, [this](const EditorChange& change) { onModelChange(change); });
    m_editor.addSelectionListener(this, [this] { showModelSelection(); });
    connect(this, &QTextEdit::cursorPositionChanged, this, &EditorTextView::takeViewSelection);
    connect(this, &QTextEdit::selectionChanged, this, &EditorTextView::takeViewSelection);
    showModelSelection();
}

EditorTextView::~EditorTextView() = default;

void EditorTextView::setRenderStyle(const NoteRenderStyle& style, const QColor& placeholderColor)
{
    m_placeholderColor = placeholderColor;
    m_textColor = style.textColor;
    // Restyling rewrites the document, which moves the widget's cursor; m_syncing keeps those
    // moves from reaching the model, and the model's selection is shown again afterwards.
    m_syncing = true;
    m_view.setStyle(style);
    m_syncing = false;
    applyTail();
    showModelSelection();
}

void EditorTextView::setTailHeight(int pixels)
{
    if (pixels != m_tail) {
        m_tail = pixels;
        applyTail();
    }
}

// The tail is blank space under the last block, kept as the root frame's bottom margin. For
// example, setTailHeight(200) sets a 200-pixel bottom margin. The format is only written when the
// margin differs, so calling this again after a re-render costs nothing when the margin is still
// in place.
void EditorTextView::applyTail()
{
    QTextFrameFormat format = document()->rootFrame()->frameFormat();
    if (format.bottomMargin() != m_tail) {
        format.setBottomMargin(m_tail);
        document()->rootFrame()->setFrameFormat(format);
    }
}

void EditorTextView::setEditable(bool editable)
{
    // Read-only still allows selecting by mouse and keyboard, so copying and navigation keep
    // working (keyPressEvent lets only those through).
    setReadOnly(!editable);
    setTextInteractionFlags(
        editable ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    viewport()->update();
}

void EditorTextView::onModelChange(const EditorChange& change)
{
    m_syncing = true;
    const bool full = m_view.apply(change);
    m_syncing = false;
    // The tail is set again only when apply reports a full re-render.
    if (full) {
        applyTail();
    }
    showModelSelection();
}

void EditorTextView::showModelSelection()
{
    const Selection sel = m_editor.selection();
    int anchor = 0;
    int head = 0;
    // An All selection covers the whole view, from 0 to characterCount() - 1, which leaves out the
    // document's final paragraph separator.
    if (sel.kind == Selection::Kind::All) {
        head = document()->characterCount() - 1;
    } else {
        anchor = m_view.toView(sel.anchor);
        head = m_view.toView(sel.head);
    }
    const QTextCursor current = textCursor();
    // A Gap selection hides the text caret (width 0); paintEvent draws a short horizontal bar for
    // it instead.
    setCursorWidth(sel.kind == Selection::Kind::Gap ? 0 : 1);
    // The cursor is only replaced when it differs, so a pointer selection still in progress keeps
    // its anchor.
    if (current.anchor() != anchor || current.position() != head) {
        QTextCursor cursor(document());
        cursor.setPosition(anchor);
        cursor.setPosition(head, QTextCursor::KeepAnchor);
        m_syncing = true;
        setTextCursor(cursor);
        m_syncing = false;
    }
    ensureCursorVisible();
    const QRect caret = cursorRect();
    // After ensureCursorVisible, the view scrolls further so the caret stays above the bottom
    // clearance. Example: viewport height 600, clearance 100, so the limit is 500; a caret bottom
    // of 520 scrolls by 21. A caret taller than the limit is left alone.
    const int limit = viewport()->height() - m_bottomClearance;
    if (m_bottomClearance > 0 && caret.bottom() >= limit && caret.height() < limit) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + caret.bottom() - limit + 1);
    }
    viewport()->update();
}

void EditorTextView::restoreScroll(int value)
{
    // The value is set at once and again on the next event-loop turn, so a change made by work
    // queued in the same turn is set back.
    verticalScrollBar()->setValue(value);
    QTimer::singleShot(0, this, [this, value] { verticalScrollBar()->setValue(value); });
}

// The user moved the caret or selected with the pointer: tell the model.
void EditorTextView::takeViewSelection()
{
    // Cursor moves that this class makes itself come back through the same signals and must not be
    // taken as user input.
    if (m_syncing) {
        return;
    }
    const QTextCursor cursor = textCursor();
    const DocumentModel& model = m_editor.model();
    const auto headPoint = m_view.toModel(cursor.position());
    if (!cursor.hasSelection()) {
        // selectionNear settles a position that cannot hold a caret, searching forward unless the
        // move was backward.
        Selection next = support::selectionNear(model, headPoint.pos, m_direction >= 0 ? 1 : -1);
        // Backward moves take the gap before the rule if it is valid, else the nearest place
        // before it. Forward moves and clicks take the gap after it. A click (direction 0) with no
        // gap after falls back to the gap before, and only then to the nearest place after the
        // rule.
        if (headPoint.onRule) {
            // Rest beside the rule where no textblock stands on that side; otherwise step over it.
            const bool after = support::isValidGap(model, headPoint.ruleAfter);
            const bool before = support::isValidGap(model, headPoint.ruleBefore);
            if (m_direction < 0) {
                next = before ? Selection::gap(headPoint.ruleBefore)
                              : support::selectionNear(model, headPoint.ruleBefore, -1);
            } else if (after) {
                next = Selection::gap(headPoint.ruleAfter);
            } else if (before && m_direction == 0) {
                next = Selection::gap(headPoint.ruleBefore);
            } else {
                next = support::selectionNear(model, headPoint.ruleAfter, 1);
            }
        } else if (headPoint.inText) {
            next = Selection::cursor(headPoint.pos);
        }
        m_editor.setSelection(next);
    } else {
        const auto anchorPoint = m_view.toModel(cursor.anchor());
        const bool all
            = cursor.selectionStart() == 0 && cursor.selectionEnd() == document()->characterCount() - 1;
        // A range covering the whole view becomes the model's All selection rather than a text
        // range.
        if (all) {
            m_editor.setSelection(Selection::all(model.size()));
        } else {
            // An endpoint on a rule takes the position after the rule when that endpoint is the
            // far end of the range, so the rule falls inside the selection.
            const int anchor = anchorPoint.onRule && cursor.anchor() > cursor.position()
                ? anchorPoint.ruleAfter
                : anchorPoint.pos;
            const int head = headPoint.onRule && cursor.position() > cursor.anchor() ? headPoint.ruleAfter
                                                                                     : headPoint.pos;
            m_editor.setSelection(Selection::text(anchor, head));
        }
    }
    // The model may have moved the selection to a valid place: show where it really is. A pointer
    // selection in progress keeps its own anchor, so only a difference is written back.
    showModelSelection();
}

void EditorTextView::keyPressEvent(QKeyEvent* event)
{
    // Copy, cut and paste go through the model even when read-only: cut then only copies, and
    // paste does nothing.
    if (event == QKeySequence::Copy) {
        copySelection();
        return;
    }
    if (event == QKeySequence::Cut) {
        cutSelection();
        return;
    }
    if (event == QKeySequence::Paste) {
        pasteClipboard();
        return;
    }
    const Qt::KeyboardModifiers mods
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = event->key();
    const int direction = directionOf(key);
    const bool navigation = direction != 0 && !(mods & (Qt::AltModifier | Qt::MetaModifier));
    // Read-only passes only navigation and select-all to the base class; any other key is ignored
    // so that it reaches the parent.
    if (isReadOnly()) {
        if (navigation || event == QKeySequence::SelectAll) {
            // m_direction is read by takeViewSelection, which runs inside the base call through
            // cursorPositionChanged, so it must be set before the call and cleared after.
            m_direction = direction;
            QTextEdit::keyPressEvent(event);
            m_direction = 0;
        } else {
            event->ignore();
        }
        return;
    }
    // The editor's own key handling comes first; keys it does not consume fall through to focus,
    // navigation and typing.
    if (m_editor.handleKey(key, event->modifiers())) {
        event->accept();
        return;
    }
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        // Tab and Shift+Tab move the focus instead of inserting a tab.
        focusNextPrevChild(key == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
        return;
    }
    if (navigation) {
        m_direction = direction;
        QTextEdit::keyPressEvent(event);
        m_direction = 0;
        return;
    }
    const QString text = event->text();
    // U+3000 is accepted explicitly alongside printable characters. Text that arrives with Ctrl or
    // Meta held is not inserted and is ignored like any other unhandled key.
    const bool printable = !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c == QChar(0x3000); });
    if (printable && !(mods & (Qt::ControlModifier | Qt::MetaModifier))) {
        m_editor.insertText(text);
        event->accept();
        return;
    }
    event->ignore();
}

void EditorTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class's word selection is replaced by the model's. The flag lets the next press be
    // recognised as a triple click.
    QTextEdit::mouseDoubleClickEvent(event);
    m_afterDoubleClick = true;
    // The word is the model's (dictionary words in Chinese), not the text layout's.
    if (event->button() == Qt::LeftButton) {
        const auto point = m_view.toModel(cursorForPosition(event->position().toPoint()).position());
        if (point.inText) {
            m_editor.selectWordAt(point.pos);
        }
    }
}

void EditorTextView::mousePressEvent(QMouseEvent* event)
{
    // Any press clears the flag, so only the press right after a double click counts as a triple
    // click.
    const bool maybeTriple = m_afterDoubleClick;
    m_afterDoubleClick = false;
    QTextEdit::mousePressEvent(event);
    const QTextCursor cursor = textCursor();
    if (!maybeTriple || !cursor.hasSelection()) {
        return;
    }
    // A triple click selects a whole QTextBlock with the separator after it; the block's own text is
    // what the user means, so the selection stops at the block's end.
    const QTextBlock first = document()->findBlock(cursor.selectionStart());
    const QTextBlock next = first.next();
    // Example: a block at 10 and the next at 16; the base class selects 10 to 16, and this narrows
    // it to 10 to 15.
    if (cursor.selectionStart() == first.position() && next.isValid()
        && cursor.selectionEnd() == next.position()) {
        QTextCursor block(document());
        block.setPosition(first.position());
        block.setPosition(next.position() - 1, QTextCursor::KeepAnchor);
        setTextCursor(block);
    }
}

void EditorTextView::mouseMoveEvent(QMouseEvent* event)
{
    // The base class can start and finish a whole drag inside mouseMoveEvent;
    // createMimeDataFromSelection sets m_dragging when that happens. The revisions taken here show
    // whether only the rendering changed meanwhile.
    const int documentRevision = document()->revision();
    const quint64 modelRevision = m_editor.revision();
    m_inMouseMove = true;
    QTextEdit::mouseMoveEvent(event);
    m_inMouseMove = false;
    if (!m_dragging) {
        return;
    }
    // A drag of the selection ended inside the base class. Content moved to another program is
    // removed by the base class from the QTextDocument only; the model keeps it (a move out of the
    // editor copies), so the rendering is brought back to the model.
    m_dragging = false;
    // When the model's revision moved too, the drop came back into this view and the change
    // listener has already re-rendered.
    if (document()->revision() != documentRevision && m_editor.revision() == modelRevision) {
        m_syncing = true;
        m_view.renderAll();
        m_syncing = false;
        applyTail();
        showModelSelection();
    }
}

void EditorTextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (isReadOnly()) {
        event->ignore();
        return;
    }
    const QString commit = event->commitString();
    if (!commit.isEmpty() || event->replacementLength() > 0) {
        // A commit that replaces text around the caret becomes a model range. Example: caret at
        // view 12, replacementStart -2, length 2: view 10 to 12 is mapped to the model and
        // replaced with the commit.
        if (event->replacementLength() > 0 || event->replacementStart() != 0) {
            const int at = textCursor().position();
            const int from = m_view.toModel(at + event->replacementStart()).pos;
            const int to = m_view.toModel(at + event->replacementStart() + event->replacementLength()).pos;
            m_editor.replaceText(from, to, commit);
        } else {
            m_editor.insertText(commit);
        }
    }
    // Pre-edit text is shown in place by the text layout and never enters the document; a selection
    // that composing replaces is deleted through the model first.
    if (!event->preeditString().isEmpty() && !m_editor.selection().empty()) {
        m_editor.deleteSelection();
    }
    // Selection attributes are stripped so that the input method cannot move the widget's cursor;
    // the base class receives only the pre-edit to draw, under m_syncing.
    QList<QInputMethodEvent::Attribute> attributes;
    for (const auto& attribute : event->attributes()) {
        if (attribute.type != QInputMethodEvent::Selection) {
            attributes << attribute;
        }
    }
    QInputMethodEvent preedit(event->preeditString(), attributes);
    m_syncing = true;
    QTextEdit::inputMethodEvent(&preedit);
    m_syncing = false;
    event->accept();
}

bool EditorTextView::placeholderShown() const
{
    // The placeholder needs an editable view under the title rule, an empty heading as the first
    // node, and a collapsed text caret at 1, inside that heading.
    if (isReadOnly() || !m_editor.titleRuleApplies()) {
        return false;
    }
    const Node& doc = m_editor.document();
    if (doc.content.empty() || doc.content.front().type != NodeType::Heading
        || !doc.content.front().content.empty()) {
        return false;
    }
    const Selection sel = m_editor.selection();
    return sel.kind == Selection::Kind::Text && sel.empty() && sel.head == 1;
}

// Unites the caret rectangles at both ends of the selection and returns the result in widget
// coordinates; with no selection the rectangle is empty.
QRect EditorTextView::selectionRect() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        return {};
    }
    QTextCursor from(document());
    from.setPosition(cursor.selectionStart());
    QTextCursor to(document());
    to.setPosition(cursor.selectionEnd());
    const QRect a = cursorRect(from);
    const QRect b = cursorRect(to);
    QRect rect = a.united(b);
    if (a.top() != b.top()) {
        // Over several lines the selection spans the text's width.
        rect.setLeft(0);
        rect.setRight(viewport()->width());
    }
    return rect.translated(viewport()->pos());
}

void EditorTextView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    // Decorations, the placeholder and the gap caret are drawn in document coordinates, so the
    // painter is shifted by the scroll offset; it is shifted back for the drop line, which is kept
    // in viewport coordinates.
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    painter.translate(-offset);
    NoteRenderer::paintDecorations(painter, *document(), QRectF(event->rect().translated(offset)));
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    if (placeholderShown()) {
        const QTextBlock title = document()->firstBlock();
        const QRectF rect = layout->blockBoundingRect(title);
        QFont font = document()->defaultFont();
        // The title block's pixel size is used, with qMax guarding against a missing property,
        // which reads as 0.
        font.setPixelSize(qMax(1, title.charFormat().property(QTextFormat::FontPixelSize).toInt()));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(m_placeholderColor);
        const QTextLayout* line = title.layout();
        const qreal baseline = rect.top()
            + (line && line->lineCount() > 0 ? line->lineAt(0).y() + line->lineAt(0).ascent()
                                             : QFontMetricsF(font).ascent());
        painter.drawText(QPointF(rect.left() + title.blockFormat().leftMargin(), baseline), kPlaceholder);
    }
    const Selection sel = m_editor.selection();
    // The gap caret is a bar 20 pixels wide and 1.5 high. It sits at the block's bottom when the
    // gap follows a rule or is not on a rule at all, and at the top when it precedes one; it is
    // drawn only while the view has focus.
    if (sel.kind == Selection::Kind::Gap && hasFocus()) {
        const auto point = m_view.toModel(m_view.toView(sel.head));
        const QTextBlock block = document()->findBlock(m_view.toView(sel.head));
        const QRectF rect = layout->blockBoundingRect(block);
        const bool afterRule = point.onRule && point.ruleAfter == sel.head;
        const qreal y = afterRule || !point.onRule ? rect.bottom() : rect.top();
        painter.fillRect(QRectF(rect.left() + block.blockFormat().leftMargin(), y - 1, 20, 1.5), m_textColor);
    }
    painter.translate(offset);
    if (!m_dropLine.isNull()) {
        painter.fillRect(m_dropLine, m_textColor);
    }
}

QMenu* EditorTextView::createContextMenu()
{
    // Each action calls the editor and is enabled from its state; select all stays enabled when
    // read-only. The menu is parented to this view and deletes itself on close (see
    // contextMenuEvent).
    auto* menu = new QMenu(this);
    const bool hasSelection = !m_editor.selection().empty();
    QAction* undo = menu->addAction(QStringLiteral("撤销"), this, [this] { m_editor.undo(); });
    undo->setEnabled(m_editor.canUndo() && !isReadOnly());
    QAction* redo = menu->addAction(QStringLiteral("重做"), this, [this] { m_editor.redo(); });
    redo->setEnabled(m_editor.canRedo() && !isReadOnly());
    menu->addSeparator();
    QAction* cut = menu->addAction(QStringLiteral("剪切"), this, &EditorTextView::cutSelection);
    cut->setEnabled(hasSelection && !isReadOnly());
    QAction* copy = menu->addAction(QStringLiteral("复制"), this, &EditorTextView::copySelection);
    copy->setEnabled(hasSelection);
    QAction* paste = menu->addAction(QStringLiteral("粘贴"), this, &EditorTextView::pasteClipboard);
    paste->setEnabled(!isReadOnly());
    menu->addSeparator();
    menu->addAction(QStringLiteral("全选"), this, [this] { m_editor.selectAll(); });
    return menu;
}

void EditorTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void EditorTextView::copySelection()
{
    // An empty result, as with no selection, leaves the clipboard as it was.
    const auto data = m_editor.copySelection();
    if (!data.empty()) {
        QGuiApplication::clipboard()->setMimeData(mimeDataOf(data));
    }
}

void EditorTextView::cutSelection()
{
    if (isReadOnly()) {
        copySelection();
        return;
    }
    const auto data = m_editor.cutSelection();
    if (!data.empty()) {
        QGuiApplication::clipboard()->setMimeData(mimeDataOf(data));
    }
}

void EditorTextView::pasteClipboard()
{
    // Pasting shares insertFromMimeData with drops, so both read the same formats.
    if (!isReadOnly()) {
        insertFromMimeData(QGuiApplication::clipboard()->mimeData());
    }
}

void EditorTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    emit focusChanged(true);
}

void EditorTextView::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    emit focusChanged(false);
}

QMimeData* EditorTextView::dragMimeData() const
{
    QMimeData* mime = mimeDataOf(m_editor.copySelection());
    // The marker is token:revision, such as "123:45". A drop matches it only while the model's
    // revision is unchanged, so after any edit the same drag counts as foreign and is inserted as
    // a copy.
    mime->setData(kDragFormat, m_dragToken + ':' + QByteArray::number(m_editor.revision()));
    return mime;
}

// The base class asks for the selection's data when it starts dragging it (from its mouse-move
// handling) and, where the system has a selection clipboard (X11's primary selection), every time a
// selection is made by mouse or keyboard. Only the first begins a drag; the second just offers the
// selected content for middle-click pasting.
QMimeData* EditorTextView::createMimeDataFromSelection() const
{
    if (!m_inMouseMove) {
        return mimeDataOf(m_editor.copySelection());
    }
    // The base class calls this through a const method, but the start of a drag has to be
    // recorded.
    auto* self = const_cast<EditorTextView*>(this);
    self->m_dragging = true;
    emit self->dragStarted();
    return dragMimeData();
}

bool EditorTextView::canInsertFromMimeData(const QMimeData* source) const
{
    // Text or HTML is required; the editor data format alone is not accepted.
    return source && (source->hasText() || source->hasHtml());
}

void EditorTextView::insertFromMimeData(const QMimeData* source)
{
    const auto data = clipboardDataOf(source);
    if (!isReadOnly() && !data.empty()) {
        m_editor.paste(data);
    }
}

bool EditorTextView::dropAllowed(const QMimeData* data) const
{
    return !isReadOnly() && canInsertFromMimeData(data);
}

void EditorTextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!dropAllowed(event->mimeData())) {
        event->ignore();
        return;
    }
    // The enter event is also a move event, so the drop line is placed straight away.
    event->acceptProposedAction();
    dragMoveEvent(event);
}

void EditorTextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!dropAllowed(event->mimeData())) {
        event->ignore();
        return;
    }
    const QTextCursor at = cursorForPosition(event->position().toPoint());
    const QRect caret = cursorRect(at);
    // The drop line is a 1-pixel caret at the position under the pointer, in viewport coordinates.
    m_dropLine = QRect(caret.left(), caret.top(), 1, caret.height());
    event->acceptProposedAction();
    viewport()->update();
}

void EditorTextView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropLine = {};
    viewport()->update();
    event->accept();
}

void EditorTextView::dropEvent(QDropEvent* event)
{
    m_dropLine = {};
    viewport()->update();
    const QMimeData* mime = event->mimeData();
    if (!dropAllowed(mime)) {
        event->ignore();
        return;
    }
    const int viewPos = cursorForPosition(event->position().toPoint()).position();
    const auto point = m_view.toModel(viewPos);
    const QByteArray own = m_dragToken + ':' + QByteArray::number(m_editor.revision());
    // A drop from this view moves its content unless Ctrl is held; any other drop is inserted as a
    // copy at the model position under the pointer.
    const bool fromHere = mime->data(kDragFormat) == own;
    const bool copy = event->modifiers() & Qt::ControlModifier;
    m_editor.dropContent(clipboardDataOf(mime), point.pos, fromHere && !copy);
    // The move is done here, in the model: the drag source must not delete anything itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    setFocus();
}

} // namespace kavro
