#include "notes/widgets/NotesList.h"

#include "notes/CurrentNote.h"
#include "notes/NoteDocument.h"
#include "notes/NotesListModel.h"
#include "notes/NotesService.h"
#include "notes/widgets/DeleteNoteDialog.h"
#include "notes/widgets/NoteListItem.h"
#include "notes/widgets/NotesListView.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kavro {

namespace {
constexpr int kColumnWidth = 200;

QIcon plusIcon(const QColor& color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(16, 7, 16, 25);
    painter.drawLine(7, 16, 25, 16);
    return QIcon(pixmap);
}

// Text fields and the editor's text take Backspace for themselves.
bool isTextInput(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w)
            || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
            || w->property("kavroTextInput").toBool()) {
            return true;
        }
        if (w->isWindow()) {
            break;
        }
    }
    return false;
}

const Json kNoId;

const Json& idOf(const Json& entry)
{
    const auto it = entry.find("id");
    return it != entry.end() ? *it : kNoId;
}
} // namespace

// What the list keeps for the whole life of its view, beyond its own life: the main view builds a
// new list whenever its route comes back. Held as a child of the view's notes service, which lives
// exactly that long.
class NotesList::Memory : public QObject {
public:
    using QObject::QObject;
    int scroll = 0;
};

NotesList::NotesList(
    NotesService& service, CurrentNote& current, std::function<void()> openPrompter, QWidget* parent)
    : QWidget(parent)
    , m_service(service)
    , m_current(current)
    , m_openPrompter(std::move(openPrompter))
    , m_chooser(NoteFileChooser::systemDialogs())
{
    setObjectName(QStringLiteral("NotesList"));
    setFixedWidth(kColumnWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus); // a click on an entry gives the list the keyboard
    setAcceptDrops(true);

    m_memory = m_service.findChild<Memory*>(QString(), Qt::FindDirectChildrenOnly);
    if (!m_memory) {
        m_memory = new Memory(&m_service);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 1, 0); // the 1 px right border is drawn by the style sheet
    column->setSpacing(0);

    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(8, 4, 4, 4);
    m_heading = new QLabel(QStringLiteral("列表"), m_header);
    QFont headingFont = m_heading->font();
    headingFont.setPixelSize(14);
    headingFont.setWeight(QFont::Bold);
    m_heading->setFont(headingFont);
    m_create = new QToolButton(m_header);
    m_create->setAutoRaise(true);
    m_create->setIconSize(QSize(16, 16));
    m_create->setToolTip(QStringLiteral("新建"));
    m_create->setAccessibleName(QStringLiteral("新建"));
    m_create->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_heading);
    header->addStretch(1);
    header->addWidget(m_create);
    column->addWidget(m_header);

    m_files = new NoteFileTransfer(m_service, m_current, this);
    m_model = new NotesListModel(m_service.cache(), m_current, this);
    m_delegate = new NoteListItem(this);
    m_view = new NotesListView(m_delegate, this);
    m_view->setObjectName(QStringLiteral("NotesListBody"));
    m_view->setModel(m_model);
    m_nextPage = new QPushButton(QStringLiteral("下一页"));
    m_nextPage->setFlat(true);
    m_nextPage->setCursor(Qt::PointingHandCursor);
    QFont small = m_nextPage->font();
    small.setPixelSize(13);
    m_nextPage->setFont(small);
    m_empty = new QLabel(QStringLiteral("没有内容"));
    m_empty->setAlignment(Qt::AlignCenter);
    QFont emptyFont = m_empty->font();
    emptyFont.setPixelSize(12);
    m_empty->setFont(emptyFont);
    m_view->setFooter(m_nextPage, m_empty);
    column->addWidget(m_view, 1);

    m_menu = new QMenu(this);
    m_openAction = m_menu->addAction(QStringLiteral("打开"));
    m_deleteAction = m_menu->addAction(QStringLiteral("删除"));
    m_menu->addSeparator();
    QAction* importAction = m_menu->addAction(QStringLiteral("导入…"));
    m_exportAction = m_menu->addAction(QStringLiteral("导出…"));
    connect(m_openAction, &QAction::triggered, this, [this] {
        const int index = m_menuIndex;
        m_menu->close();
        if (index < 0 || index >= entryCount()) {
            return;
        }
        if (makeCurrent(m_model->entry(index)) && m_openPrompter) {
            m_openPrompter();
        }
    });
    // The menu took the pointer's enter and leave events while it was open.
    connect(
        m_menu, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, &NotesList::syncHover); });
    connect(m_deleteAction, &QAction::triggered, this, [this] {
        const int index = m_menuIndex;
        m_menu->close();
        openDeleteDialog(index);
    });
    connect(importAction, &QAction::triggered, this, [this] {
        m_menu->close();
        if (m_chooser.filesToImport) {
            importFiles(m_chooser.filesToImport(this));
        }
    });
    connect(m_exportAction, &QAction::triggered, this, [this] {
        const int index = m_menuIndex;
        m_menu->close();
        exportEntry(index);
    });

    connect(m_create, &QToolButton::clicked, this, &NotesList::createNote);
    connect(m_nextPage, &QPushButton::clicked, this, [this] { m_service.loadNextPage(); });
    connect(m_view, &NotesListView::entryClicked, this, &NotesList::selectEntry);
    connect(m_view, &NotesListView::entryMenuRequested, this, &NotesList::openContextMenu);
    // A right click below the entries offers what needs no entry (import).
    m_view->viewport()->setContextMenuPolicy(Qt::DefaultContextMenu);
    connect(&m_service.cache(), &NotesCache::changed, this, &NotesList::cacheChanged);
    qApp->installEventFilter(this);

    applyColors();
    cacheChanged();

    // Back where the list was when the view last showed it, as soon as the entries fill that far.
    QScrollBar* bar = m_view->verticalScrollBar();
    if (m_memory->scroll > 0) {
        m_scrollToRestore = m_memory->scroll;
    }
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_scrollToRestore && maximum >= *m_scrollToRestore) {
            bar->setValue(*m_scrollToRestore);
            m_scrollToRestore.reset();
        }
    });
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!m_scrollToRestore) {
            m_memory->scroll = value;
        }
    });
}

NotesList::~NotesList()
{
    qApp->removeEventFilter(this);
    // The dialog lives over the whole window; it belongs to an entry of this list and goes with it.
    if (m_dialog) {
        m_dialog->disconnect(this);
        m_dialog->close();
    }
    // Tearing the widgets down moves the scroll bar; the remembered position must not follow.
    m_view->verticalScrollBar()->disconnect(this);
}

void NotesList::setColorScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    applyColors();
}

void NotesList::setFileChooser(NoteFileChooser chooser)
{
    m_chooser = std::move(chooser);
}

void NotesList::setNotice(NoticeFunction notice)
{
    m_files->setNotice(std::move(notice));
}

void NotesList::importFiles(const QStringList& paths)
{
    m_files->importFiles(paths);
}

void NotesList::exportEntry(int index)
{
    if (index < 0 || index >= entryCount()) {
        return;
    }
    const Json& entry = m_model->entry(index);
    if (!isSelectable(entry)) {
        return;
    }
    // The current note's newest tree lives in the CurrentNote; any other in the cache.
    const Json tree = m_current.isCurrent(idOf(entry))
        ? m_current.value()->content.get()
        : decodeDocumentText(NotesListModel::contentOfEntry(entry));
    const Node doc = readTreeForDisplay(tree, emptyEditorDocument());
    m_files->exportNote(doc, m_model->titleAt(index), m_chooser, this);
}

void NotesList::applyColors()
{
    const bool dark = m_scheme == ColorScheme::Dark;
    const QString background = dark ? QStringLiteral("#212121") : QStringLiteral("#f5f5f5");
    const QString border = dark ? QStringLiteral("#424242") : QStringLiteral("#e0e0e0");
    const QString text = dark ? QStringLiteral("#ffffff") : QStringLiteral("#212121");
    setStyleSheet(QStringLiteral("#NotesList { background: %1; border-right: 1px solid %2; }"
                                 "#NotesListBody { background: %1; border: none; }"
                                 "QLabel { color: %3; }")
                      .arg(background, border, text));
    m_empty->setStyleSheet(QStringLiteral("color: #808080; background: transparent;"));
    m_create->setIcon(plusIcon(dark ? QColor(Qt::white) : QColor(0x42, 0x42, 0x42)));
    m_delegate->setColorScheme(m_scheme);
    m_view->viewport()->update();
}

int NotesList::entryCount() const
{
    return m_model->rowCount();
}

bool NotesList::isSelectable(const Json& entry)
{
    return NotesListModel::isSelectable(entry);
}

void NotesList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once in the view's life; a list built again later shows the cache as it stands.
    if (!m_service.hasRequestedFirstPage()) {
        m_service.loadNotes();
    }
}

void NotesList::cacheChanged()
{
    // The model has followed the cache already (it connected first).
    const int count = entryCount();
    m_nextPage->setVisible(m_service.cache().hasMore());
    m_empty->setVisible(m_service.cache().isEmpty());
    m_view->refreshFooter();
    // A menu whose entry left the list closes with it.
    if (m_menu->isVisible() && m_menuIndex >= count) {
        m_menu->close();
    }
    if (m_dialog && m_dialog->isVisible() && !m_deleting && m_model->rowOf(m_dialogId) < 0) {
        m_dialog->close(); // its entry left the list
    }
    if (m_keyRow >= count) {
        m_keyRow = count - 1;
    }
    markRow();
    // An entry now showing another note must not keep the highlight of the one before.
    syncHover();
}

void NotesList::syncHover()
{
    m_view->syncHover();
}

void NotesList::markRow()
{
    const bool shown = m_keyboardInUse && hasFocus();
    const int before = m_delegate->markedRow();
    const int now = shown ? m_keyRow : -1;
    m_delegate->setMarkedRow(now);
    if (before != now) {
        m_view->viewport()->update();
    }
}

void NotesList::setKeyboardRow(int row)
{
    m_keyRow = row;
    m_keyboardInUse = true;
    markRow();
    m_view->reveal(row);
}

void NotesList::keyPressEvent(QKeyEvent* event)
{
    const int count = entryCount();
    if (count == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The keyboard selection starts from the current note's entry.
    int row = m_keyRow;
    if (row < 0 && m_current.value()) {
        row = m_model->rowOf(m_current.value()->id);
    }
    switch (event->key()) {
    case Qt::Key_Down:
        setKeyboardRow(row < 0 ? 0 : std::min(row + 1, count - 1));
        break;
    case Qt::Key_Up:
        setKeyboardRow(row < 0 ? 0 : std::max(row - 1, 0));
        break;
    case Qt::Key_Home:
        setKeyboardRow(0);
        break;
    case Qt::Key_End:
        setKeyboardRow(count - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (row >= 0) {
            setKeyboardRow(row);
            selectEntry(row);
        }
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void NotesList::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Tabbing in shows where the arrow keys start; a click shows nothing more than the selection.
    m_keyboardInUse = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    if (m_current.value()) {
        m_keyRow = m_model->rowOf(m_current.value()->id);
    }
    markRow();
}

void NotesList::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_keyboardInUse = false;
    markRow();
}

bool NotesList::makeCurrent(const Json& entry)
{
    if (!isSelectable(entry)) {
        return false;
    }
    // Already current: its newest text lives in the CurrentNote, not in the entry.
    if (m_current.isCurrent(idOf(entry))) {
        return true;
    }
    m_current.select(idOf(entry), NotesListModel::titleOfEntry(entry),
        decodeDocumentText(NotesListModel::contentOfEntry(entry)));
    return true;
}

void NotesList::selectEntry(int index)
{
    if (index >= 0 && index < entryCount()) {
        m_keyRow = index;
        markRow();
        makeCurrent(m_model->entry(index));
    }
}

void NotesList::openContextMenu(int index, const QPoint& globalPos)
{
    if (index >= entryCount()) {
        return;
    }
    m_menuIndex = index < 0 ? -1 : index;
    const bool onEntry = m_menuIndex >= 0;
    m_openAction->setVisible(onEntry);
    m_deleteAction->setVisible(onEntry);
    m_exportAction->setVisible(onEntry);
    m_menu->popup(globalPos + QPoint(2, -6));
}

void NotesList::createNote()
{
    m_service.addNote(this, [this](Result<Json, HttpError> result) {
        if (!result.ok()) {
            return; // a failed create shows nothing
        }
        const Json id = result.value().value("id", Json());
        m_current.select(id, kUntitled, Json(""));
        const int row = m_model->rowOf(id);
        if (row >= 0) {
            m_keyRow = row;
            markRow();
            m_view->reveal(row);
        }
    });
}

void NotesList::openDeleteDialog(int index)
{
    if (index < 0 || index >= entryCount()) {
        return;
    }
    const Json& entry = m_model->entry(index);
    if (m_dialog) {
        m_dialog->close();
        m_dialog->deleteLater();
    }
    m_dialogId = idOf(entry);
    m_deleting = false;
    m_dialog = new DeleteNoteDialog(NotesListModel::titleOfEntry(entry), m_scheme, this);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &DeleteNoteDialog::deleteRequested, this, &NotesList::confirmDelete);
    // The dialog took the pointer's enter and leave events while it was open.
    connect(m_dialog, &DeleteNoteDialog::closed, this,
        [this] { QTimer::singleShot(0, this, &NotesList::syncHover); });
    m_dialog->open();
    syncHover();
}

void NotesList::confirmDelete()
{
    // One deletion per dialog at a time: a second press while the request runs sends nothing.
    if (m_deleting) {
        return;
    }
    m_deleting = true;
    QPointer<DeleteNoteDialog> dialog = m_dialog;
    const Json id = m_dialogId;
    m_service.delNote(id, this, [this, dialog, id](Result<Unit, HttpError> result) {
        if (dialog == m_dialog) {
            m_deleting = false;
        }
        if (!result.ok()) {
            return; // "删除失败" is reported by the service; the dialog stays open
        }
        if (m_current.isCurrent(id)) {
            m_current.clear();
        }
        if (dialog) {
            dialog->close();
        }
    });
}

bool NotesList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu && watched == m_view->viewport()) {
        // Below the entries (or with none): the list's own menu.
        auto* menuEvent = static_cast<QContextMenuEvent*>(event);
        if (!m_view->indexAt(menuEvent->pos()).isValid()) {
            openContextMenu(-1, menuEvent->globalPos());
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // The Windows logo key with Backspace and no other modifier (keypad state aside).
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Backspace && modifiers == Qt::MetaModifier && widget
            && widget->window() == window() && isVisible() && !isTextInput(QApplication::focusWidget())
            && !isTextInput(widget) && !m_current.isNone() && !key->isAutoRepeat()) {
            const int row = m_model->rowOf(m_current.value()->id);
            if (row >= 0) {
                openDeleteDialog(row);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NotesList::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

void NotesList::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        importFiles(paths);
    }
}

} // namespace kavro
