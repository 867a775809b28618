/*
 * Hosts the note editing pane: a header with title, save spinner, unsynced mark and open button; a
 * notice for unreadable notes; the EditorTextView over a RichTextEditor; a load spinner; a
 * character-count box; and the floating mark toolbar. A note travels from CurrentNote into the
 * model in showNote, which also restores the selection and scroll remembered for that note id.
 * Model changes travel back through the change listener to CurrentNote::edit as a title plus
 * encoded JSON. Focus and selection changes drive the toolbar, and a follow timer keeps it over
 * the selection. The first note is shown from the event loop, and the destructor deletes the text
 * view before m_editor goes away.
 */
#include "notes/widgets/NoteEditor.h"

#include "account/widgets/BusyIndicator.h"
#include "host/Clock.h"
#include "notes/CurrentNote.h"
#include "notes/NotesService.h"
#include "notes/editor/EditorSupport.h"
#include "notes/widgets/EditorTextView.h"
#include "notes/widgets/FloatingToolbar.h"

#include <QFocusEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavro {
namespace {

constexpr int kHeaderInset = 8;
constexpr int kSpinnerGap = 8;
constexpr int kSaveSpinnerSize = 14;
constexpr int kLoadSpinnerSize = 40;
constexpr int kTextInset = 24;
constexpr int kCountHeight = 24;
const QColor kTitleGrey(0x80, 0x80, 0x80);

// A window with an arrow pointing out of its top-right corner.
QIcon openIcon(const QColor& color)
{
    // 36 device pixels at ratio 2 give an 18-unit drawing area, matching the 18 px icon size set
    // on m_open; every coordinate below is in those units.
    QPixmap pixmap(QSize(36, 36));
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath frame;
    frame.moveTo(9, 3.5);
    frame.lineTo(4, 3.5);
    frame.quadTo(3, 3.5, 3, 4.5);
    frame.lineTo(3, 14);
    frame.quadTo(3, 15, 4, 15);
    frame.lineTo(13.5, 15);
    frame.quadTo(14.5, 15, 14.5, 14);
    frame.lineTo(14.5, 9);
    painter.drawPath(frame);
    painter.drawLine(QPointF(8.5, 9.5), QPointF(15, 3));
    painter.drawLine(QPointF(10.5, 3), QPointF(15, 3));
    painter.drawLine(QPointF(15, 3), QPointF(15, 7.5));
    return QIcon(pixmap);
}

bool unreadable(const Json& content)
{
    // Null or empty-string content counts as readable (a blank note); any other content is
    // unreadable only when decodeTree yields nothing.
    if (content.is_null() || (content.is_string() && content.get<std::string>().empty())) {
        return false;
    }
    return !decodeTree(content).has_value();
}

} // namespace

NoteEditor::NoteEditor(CurrentNote& current, NotesService& service, Clock& clock,
    std::function<void()> openPrompter, QWidget* parent)
    : QWidget(parent)
    , m_current(current)
    , m_service(service)
    , m_clock(clock)
    , m_openPrompter(std::move(openPrompter))
    , m_editor(clock)
    , m_follow(clock.createTimer())
{
    setObjectName(QStringLiteral("NoteEditor"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("NoteEditorHeader"));
    m_header->setFixedHeight(kHeaderHeight);
    m_title = new QLabel(m_header);
    m_title->setObjectName(QStringLiteral("NoteEditorTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(14);
    m_title->setFont(titleFont);
    m_saveSpinner = new BusyIndicator(kSaveSpinnerSize, m_header);
    m_saveSpinner->hide();
    // Quiet mark at the header's left: the server does not have this note's newest text yet (a save
    // failed, the network or the session is away, or an earlier run's copy waits).
    m_unsynced = new QLabel(kUnsyncedText, m_header);
    m_unsynced->setObjectName(QStringLiteral("NoteEditorUnsynced"));
    QFont unsyncedFont = m_unsynced->font();
    unsyncedFont.setPixelSize(12);
    m_unsynced->setFont(unsyncedFont);
    m_unsynced->setStyleSheet(QStringLiteral("color: #9e9e9e;"));
    m_unsynced->adjustSize();
    m_unsynced->hide();
    m_open = new QToolButton(m_header);
    m_open->setObjectName(QStringLiteral("NoteEditorOpen"));
    m_open->setToolTip(QStringLiteral("打开"));
    m_open->setAutoRaise(true);
    m_open->setIconSize(QSize(18, 18));
    m_open->setFixedSize(26, 26);
    m_open->setCursor(Qt::PointingHandCursor);
    connect(m_open, &QToolButton::clicked, this, [this] {
        // The callback is optional: with none set, the button does nothing.
        if (m_openPrompter) {
            m_openPrompter();
        }
    });
    column->addWidget(m_header);

    m_notice = new QLabel(kUnreadableNotice, this);
    m_notice->setObjectName(QStringLiteral("NoteEditorNotice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    m_notice->hide();
    column->addWidget(m_notice);

    // Hidden, like the count box, until showNote loads the first note; the load spinner fills its
    // stretch until then.
    m_text = new EditorTextView(m_editor, this);
    m_text->setSideInsets(kTextInset);
    m_text->hide();
    column->addWidget(m_text, 1);

    m_loadSpinner = new BusyIndicator(kLoadSpinnerSize, this);
    column->addWidget(m_loadSpinner, 1, Qt::AlignCenter);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("NoteEditorCount"));
    m_count->setAlignment(Qt::AlignCenter);
    QFont countFont = m_count->font();
    countFont.setPixelSize(12);
    m_count->setFont(countFont);
    m_count->hide();

    // Not placed in the layout: showAbove positions it in this widget's coordinates.
    m_toolbar = new FloatingToolbar(clock, this);
    connect(m_toolbar, &FloatingToolbar::markClicked, this, [this](Mark mark) {
        // The text view must hold the focus, because updateToolbar dismisses the toolbar whenever
        // it does not.
        m_text->setFocus(Qt::OtherFocusReason);
        m_editor.toggleMark(mark);
        // The click handler left the buttons in their old state; this reads the marks again after
        // the toggle.
        m_toolbar->setActiveMarks(m_editor.activeMarks());
    });

    // Each time it fires it checks focus and selection again, then moves selectionRect from the
    // text view's coordinates into this widget's by adding the view's position.
    m_follow->setCallback([this] {
        if (m_text->hasFocus() && selectionHasCharacters()) {
            const QRect rect = m_text->selectionRect();
            m_toolbar->showAbove(rect.translated(m_text->pos()));
            m_toolbar->setActiveMarks(m_editor.activeMarks());
        }
    });
    connect(m_text, &EditorTextView::focusChanged, this, [this](bool) { updateToolbar(); });
    // A drag in progress has no toolbar: following stops and it fades out.
    connect(m_text, &EditorTextView::dragStarted, this, [this] {
        m_follow->stop();
        m_toolbar->dismiss();
    });
    m_editor.addChangeListener(this, [this](const EditorChange& change) { onDocumentChanged(change); });
    m_editor.addSelectionListener(this, [this] { onSelectionChanged(); });

    connect(&m_current, &CurrentNote::valueChanged, this, &NoteEditor::showCurrent);
    connect(&m_service, &NotesService::savesUnderWayChanged, this, [this](int count) {
        m_saveSpinner->setVisible(count > 0);
        placeHeader();
    });
    m_saveSpinner->setVisible(m_service.savesUnderWay() > 0);
    connect(&m_service, &NotesService::syncStateChanged, this, &NoteEditor::updateUnsynced);
    // Both this and showCurrent listen to valueChanged, and the unsynced mark also follows the
    // service's sync state.
    connect(&m_current, &CurrentNote::valueChanged, this, &NoteEditor::updateUnsynced);
    // Also sets the open icon and the text's render style, which m_text needs before anything is
    // shown.
    setColorScheme(ColorScheme::Light);
    // The first document is read once the editor is on screen; the spinner shows until then.
    QMetaObject::invokeMethod(this, &NoteEditor::showCurrent, Qt::QueuedConnection);
}

NoteEditor::~NoteEditor()
{
    // The text view unregisters its listeners from m_editor: delete it while the editor still exists.
    delete m_text;
    m_text = nullptr;
}

void NoteEditor::setColorScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    const bool dark = scheme == ColorScheme::Dark;
    const QString background = dark ? QStringLiteral("#212121") : QStringLiteral("#ffffff");
    const QString text = dark ? QStringLiteral("#ffffff") : QStringLiteral("#212121");
    setStyleSheet(QStringLiteral("#NoteEditor { background: %1; }"
                                 "#NoteEditorTitle { color: #808080; }"
                                 "#NoteEditorNotice { color: #808080; padding: 4px; }"
                                 "#NoteEditorCount { background: %2; color: %3; border-top-left-radius: 8px;"
                                 " padding: 0 16px; }"
                                 "QTextEdit { background: %1; color: %4; border: none; }"
                                 "#FloatingToolbar { background: %5; border-radius: 6px; }")
                      .arg(background, dark ? QStringLiteral("#424242") : QStringLiteral("#f5f5f5"),
                          dark ? QStringLiteral("#bdbdbd") : QStringLiteral("#808080"), text,
                          dark ? QStringLiteral("#424242") : QStringLiteral("#f5f5f5")));
    m_open->setIcon(openIcon(dark ? QColor(0xbd, 0xbd, 0xbd) : QColor(0x61, 0x61, 0x61)));
    NoteRenderStyle style;
    style.textColor = dark ? QColor(Qt::white) : QColor(0x21, 0x21, 0x21);
    style.codeTextColor = QColor(0x61, 0x61, 0x61);
    style.codeBackground = QColor(0x61, 0x61, 0x61, 26); // #616161 at 10 %
    m_text->setRenderStyle(style, dark ? QColor(0x42, 0x42, 0x42) : QColor(0x9e, 0x9e, 0x9e));
    placeCount();
}

void NoteEditor::showCurrent()
{
    const auto& value = m_current.value();
    if (!value) {
        return; // the main layout removes the editor
    }
    // The document is reloaded only the first time or when the note's id changes; a new title for
    // the same note only updates the header.
    if (!m_ready || !m_noteId || !(*m_noteId == value->id)) {
        showNote();
    }
    m_title->setText(value->title);
    placeHeader();
}

void NoteEditor::showNote()
{
    const auto& value = m_current.value();
    if (m_ready && m_noteId) {
        // Remembers the outgoing note's selection and scroll position, keyed by the dumped id, so
        // returning to it later restores both.
        m_places[m_noteId->dump()] = { m_editor.selection(), m_text->verticalScrollBar()->value() };
    }
    m_noteId = value->id;
    const bool readOnly = unreadable(value->content);
    // While m_loading is set, onDocumentChanged writes nothing back to CurrentNote, so loading a
    // note never counts as an edit.
    m_loading = true;
    m_editor.load(value->content);
    m_loading = false;
    m_text->setEditable(!readOnly);
    m_notice->setVisible(readOnly);
    if (!m_ready) {
        m_ready = true;
        m_loadSpinner->hide();
        m_text->show();
        m_count->show();
    }
    updateCount();
    // The old selection belongs to the previous note, so the toolbar goes away.
    m_follow->stop();
    m_toolbar->dismiss();
    const auto place = m_places.find(value->id.dump());
    if (place != m_places.end()) {
        m_editor.setSelection(place->second.selection);
        // restoreScroll repeats after pending layout, since the new text may not be laid out yet.
        m_text->restoreScroll(place->second.scroll);
    } else {
        m_text->restoreScroll(0);
    }
    // An editable note still titled kUntitled takes the focus; on its first visit the caret is
    // placed by selectionNear from position 0, so typing starts at the top.
    if (value->title == kUntitled && !readOnly) {
        if (place == m_places.end()) {
            m_editor.setSelection(support::selectionNear(m_editor.model(), 0, 1));
        }
        m_text->setFocus(Qt::OtherFocusReason);
    }
}

void NoteEditor::onDocumentChanged(const EditorChange& change)
{
    if (m_loading || change.reload) {
        m_json.reset(); // a loaded note shares nothing with the value built before
        return;
    }
    updateCount();
    if (m_toolbar->isShowing()) {
        m_toolbar->setActiveMarks(m_editor.activeMarks());
    }
    if (!m_current.isNone()) {
        // m_json is given the change along with the document and is reset on every load.
        m_current.edit(m_editor.title(), m_json.encode(m_editor.document(), change));
    }
}

void NoteEditor::onSelectionChanged()
{
    updateToolbar();
}

bool NoteEditor::selectionHasCharacters() const
{
    const Selection sel = m_editor.selection();
    if (sel.empty()) {
        return false;
    }
    // Non-text selections always count; a text selection counts only when it overlaps some
    // textblock's content. Example: blocks whose content covers 2–10 and 12–17 with a selection
    // 10–12 give min(12,10) > max(10,2) false and min(12,17) > max(10,12) false, so no characters.
    if (sel.kind != Selection::Kind::Text) {
        return true;
    }
    const DocumentModel& model = m_editor.model();
    for (const NodePath& path : support::textblocksBetween(model, sel.from(), sel.to())) {
        const int start = model.contentStart(path);
        const int size = contentSize(model.nodeAt(path));
        if (std::min(sel.to(), start + size) > std::max(sel.from(), start)) {
            return true;
        }
    }
    return false;
}

void NoteEditor::updateToolbar()
{
    // m_text is null once the destructor has deleted it, and listeners may still call in.
    if (!m_text || !m_text->hasFocus() || !selectionHasCharacters()) {
        m_follow->stop();
        m_toolbar->dismiss();
        return;
    }
    m_toolbar->setActiveMarks(m_editor.activeMarks());
    // From here the follow timer positions and shows the toolbar.
    m_follow->start(kToolbarFollowMs);
}

void NoteEditor::updateCount()
{
    m_count->setText(QStringLiteral("%1 字数").arg(m_editor.characterCount()));
    placeCount();
}

void NoteEditor::placeHeader()
{
    const int width = m_header->width();
    // Example: header width 400 and a 26 px button put the button at x 366; the title gets 400 −
    // 2·(8+26+8) = 316 px, minus 22 more while the spinner shows.
    const int buttonX = width - kHeaderInset - m_open->width();
    m_open->move(buttonX, (kHeaderHeight - m_open->height()) / 2);
    // isVisibleTo asks about the spinner's own visibility relative to the header, so the answer
    // holds even while the header itself is not on screen.
    const bool spinning = m_saveSpinner->isVisibleTo(m_header);
    const int spinnerRoom = spinning ? kSpinnerGap + kSaveSpinnerSize : 0;
    const int available
        = std::max(0, width - 2 * (kHeaderInset + m_open->width() + kSpinnerGap) - spinnerRoom);
    const QFontMetrics metrics(m_title->font());
    const QString full = m_current.value() ? m_current.value()->title : QString();
    // The full title is read from CurrentNote each time, so the text showCurrent set is replaced
    // by this elided one.
    const QString shown = metrics.elidedText(full, Qt::ElideRight, available);
    m_title->setText(shown);
    const int titleWidth = metrics.horizontalAdvance(shown) + 2;
    const int groupWidth = titleWidth + spinnerRoom;
    // Title and spinner are centred as one group, with the spinner 8 px right of the title.
    const int left = (width - groupWidth) / 2;
    m_title->setGeometry(left, 0, titleWidth, kHeaderHeight);
    m_saveSpinner->move(left + titleWidth + kSpinnerGap, (kHeaderHeight - kSaveSpinnerSize) / 2);
    m_unsynced->move(kHeaderInset, (kHeaderHeight - m_unsynced->height()) / 2);
}

void NoteEditor::updateUnsynced()
{
    const auto& value = m_current.value();
    m_unsynced->setVisible(value && m_service.isUnsynced(value->id));
}

void NoteEditor::placeCount()
{
    // The box is not in the layout: it is pinned to the bottom-right corner and raised above the
    // text view.
    m_count->adjustSize();
    m_count->resize(m_count->sizeHint().width(), kCountHeight);
    m_count->move(width() - m_count->width(), height() - kCountHeight);
    m_count->raise();
    // The caret's line never hides under the box: the view keeps that much clear below it.
    m_text->setBottomClearance(kCountHeight);
}

void NoteEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeHeader();
    placeCount();
    const QWidget* top = window();
    // Half the top-level window's height, or this widget's when there is no window, is blank space
    // below the text.
    m_text->setTailHeight((top ? top->height() : height()) / 2);
}

} // namespace kavro
