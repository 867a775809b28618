#include "notes/widgets/NotesList.h"

#include "notes/CurrentNote.h"
#include "notes/NoteDocument.h"
#include "notes/NotesService.h"
#include "notes/widgets/DeleteNoteDialog.h"
#include "notes/widgets/NoteListItem.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavro {

namespace {
constexpr int kColumnWidth = 200;

QString titleOfEntry(const Json& entry)
{
    const auto it = entry.find("title");
    if (it != entry.end() && it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return kUntitled;
}

QString contentOfEntry(const Json& entry)
{
    const auto it = entry.find("content");
    if (it != entry.end() && it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return kEmptyDocumentText;
}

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
{
    setObjectName(QStringLiteral("NotesList"));
    setFixedWidth(kColumnWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus); // a click on an entry gives the list the keyboard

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

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus); // the arrow keys move the selection, not the view
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("NotesListBody"));
    auto* body = new QVBoxLayout(m_content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    m_entriesLayout = new QVBoxLayout;
    m_entriesLayout->setContentsMargins(0, 0, 0, 0);
    m_entriesLayout->setSpacing(0);
    body->addLayout(m_entriesLayout);
    m_nextPage = new QPushButton(QStringLiteral("下一页"), m_content);
    m_nextPage->setFlat(true);
    m_nextPage->setCursor(Qt::PointingHandCursor);
    QFont small = m_nextPage->font();
    small.setPixelSize(13);
    m_nextPage->setFont(small);
    body->addWidget(m_nextPage, 0, Qt::AlignHCenter);
    m_empty = new QLabel(QStringLiteral("没有内容"), m_content);
    m_empty->setAlignment(Qt::AlignCenter);
    QFont emptyFont = m_empty->font();
    emptyFont.setPixelSize(12);
    m_empty->setFont(emptyFont);
    body->addWidget(m_empty, 1);
    body->addStretch(0);
    m_scroll->setWidget(m_content);
    column->addWidget(m_scroll, 1);

    m_menu = new QMenu(this);
    QAction* open = m_menu->addAction(QStringLiteral("打开"));
    QAction* remove = m_menu->addAction(QStringLiteral("删除"));
    connect(open, &QAction::triggered, this, [this] {
        const int index = m_menuIndex;
        m_menu->close();
        if (index < 0 || index >= static_cast<int>(m_entries.size())) {
            return;
        }
        if (makeCurrent(m_entries[static_cast<std::size_t>(index)]) && m_openPrompter) {
            m_openPrompter();
        }
    });
    // The menu took the pointer's enter and leave events while it was open.
    connect(
        m_menu, &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, &NotesList::syncHover); });
    connect(remove, &QAction::triggered, this, [this] {
        const int index = m_menuIndex;
        m_menu->close();
        openDeleteDialog(index);
    });

    connect(m_create, &QToolButton::clicked, this, &NotesList::createNote);
    connect(m_nextPage, &QPushButton::clicked, this, [this] { m_service.loadNextPage(); });
    connect(&m_service.cache(), &NotesCache::changed, this, &NotesList::rebuild);
    connect(&m_service.cache(), &NotesCache::entryEdited, this, &NotesList::refreshEntry);
    connect(&m_current, &CurrentNote::valueChanged, this, &NotesList::refreshSelection);
    qApp->installEventFilter(this);

    applyColors();
    rebuild();

    // Back where the list was when the view last showed it, as soon as the entries fill that far.
    QScrollBar* bar = m_scroll->verticalScrollBar();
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
    m_scroll->verticalScrollBar()->disconnect(this);
}

void NotesList::setColorScheme(ColorScheme scheme)
{
    m_scheme = scheme;
    applyColors();
}

void NotesList::applyColors()
{
    const bool dark = m_scheme == ColorScheme::Dark;
    const QString background = dark ? QStringLiteral("#212121") : QStringLiteral("#f5f5f5");
    const QString border = dark ? QStringLiteral("#424242") : QStringLiteral("#e0e0e0");
    const QString text = dark ? QStringLiteral("#ffffff") : QStringLiteral("#212121");
    setStyleSheet(QStringLiteral("#NotesList { background: %1; border-right: 1px solid %2; }"
                                 "#NotesListBody { background: %1; }"
                                 "QScrollArea { background: %1; }"
                                 "QLabel { color: %3; }")
                      .arg(background, border, text));
    m_empty->setStyleSheet(QStringLiteral("color: #808080;"));
    m_create->setIcon(plusIcon(dark ? QColor(Qt::white) : QColor(0x42, 0x42, 0x42)));
    for (NoteListItem* item : m_items) {
        item->setColorScheme(m_scheme);
    }
}

std::vector<NoteListItem*> NotesList::items() const
{
    return m_items;
}

bool NotesList::isSelectable(const Json& entry)
{
    return parseJson(contentOfEntry(entry)).has_value();
}

void NotesList::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Once in the view's life; a list built again later shows the cache as it stands.
    if (!m_service.hasRequestedFirstPage()) {
        m_service.loadNotes();
    }
}

void NotesList::rebuild()
{
    m_entries = m_service.cache().entries();
    const std::size_t count = m_entries.size();
    // Entry widgets are reused; only the surplus is created or removed.
    while (m_items.size() > count) {
        NoteListItem* item = m_items.back();
        m_items.pop_back();
        m_entriesLayout->removeWidget(item);
        delete item;
    }
    while (m_items.size() < count) {
        auto* item = new NoteListItem(m_content);
        item->setColorScheme(m_scheme);
        connect(item, &NoteListItem::clicked, this, [this, item] {
            const auto it = std::find(m_items.begin(), m_items.end(), item);
            if (it != m_items.end()) {
                selectEntry(static_cast<int>(it - m_items.begin()));
            }
        });
        connect(item, &NoteListItem::contextMenuRequested, this, [this, item](const QPoint& pos) {
            const auto it = std::find(m_items.begin(), m_items.end(), item);
            if (it != m_items.end()) {
                openContextMenu(static_cast<int>(it - m_items.begin()), pos);
            }
        });
        m_entriesLayout->addWidget(item);
        m_items.push_back(item);
    }
    for (std::size_t i = 0; i < count; ++i) {
        m_items[i]->setUnreadable(!isSelectable(m_entries[i]));
    }
    m_nextPage->setVisible(m_service.cache().hasMore());
    m_empty->setVisible(m_service.cache().isEmpty());
    // A menu whose entry left the list closes with it.
    if (m_menu->isVisible() && (m_menuIndex < 0 || m_menuIndex >= static_cast<int>(count))) {
        m_menu->close();
    }
    if (m_dialog && m_dialog->isVisible() && !m_deleting && rowOf(m_dialogId) < 0) {
        m_dialog->close(); // its entry left the list
    }
    if (m_keyRow >= static_cast<int>(count)) {
        m_keyRow = static_cast<int>(count) - 1;
    }
    markRow();
    refreshSelection();
    // An entry widget now showing another note must not keep the highlight of the one before.
    syncHover();
}

void NotesList::refreshEntry(const Json& id)
{
    const auto entry = m_service.cache().entry(id);
    if (!entry) {
        return;
    }
    for (std::size_t i = 0; i < m_entries.size() && i < m_items.size(); ++i) {
        if (m_entries[i].value("id", Json()) == id) {
            m_entries[i] = *entry;
            m_items[i]->setUnreadable(!isSelectable(*entry));
        }
    }
    refreshSelection();
}

void NotesList::syncHover()
{
    for (NoteListItem* item : m_items) {
        item->syncHover();
    }
}

int NotesList::rowOf(const Json& id) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].value("id", Json()) == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void NotesList::markRow()
{
    const bool shown = m_keyboardInUse && hasFocus();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        m_items[i]->setKeyboardMark(shown && static_cast<int>(i) == m_keyRow);
    }
}

void NotesList::setKeyboardRow(int row)
{
    m_keyRow = row;
    m_keyboardInUse = true;
    markRow();
    reveal(row);
}

void NotesList::reveal(int row)
{
    if (row < 0 || row >= static_cast<int>(m_items.size())) {
        return;
    }
    if (row == 0) {
        m_scroll->verticalScrollBar()->setValue(0);
        return;
    }
    // A widget added just now has its place only once the layout has run.
    QPointer<NoteListItem> item = m_items[static_cast<std::size_t>(row)];
    m_content->layout()->activate();
    m_scroll->ensureWidgetVisible(item, 0, 0);
    QTimer::singleShot(0, this, [this, item] {
        if (item) {
            m_scroll->ensureWidgetVisible(item, 0, 0);
        }
    });
}

void NotesList::keyPressEvent(QKeyEvent* event)
{
    const int count = static_cast<int>(m_items.size());
    if (count == 0 || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The keyboard selection starts from the current note's entry.
    int row = m_keyRow;
    if (row < 0 && m_current.value()) {
        row = rowOf(m_current.value()->id);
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
        m_keyRow = rowOf(m_current.value()->id);
    }
    markRow();
}

void NotesList::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    m_keyboardInUse = false;
    markRow();
}

void NotesList::refreshSelection()
{
    const auto& current = m_current.value();
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Json& entry = m_entries[i];
        const bool isCurrent = current && entry.value("id", Json()) == current->id;
        m_items[i]->setSelected(isCurrent);
        m_items[i]->setTitle(isCurrent ? current->title : titleOfEntry(entry));
    }
}

bool NotesList::makeCurrent(const Json& entry)
{
    if (!isSelectable(entry)) {
        return false;
    }
    // Already current: its newest text lives in the CurrentNote, not in the entry.
    if (m_current.isCurrent(entry.value("id", Json()))) {
        return true;
    }
    m_current.select(
        entry.value("id", Json()), titleOfEntry(entry), decodeDocumentText(contentOfEntry(entry)));
    return true;
}

void NotesList::selectEntry(int index)
{
    if (index >= 0 && index < static_cast<int>(m_entries.size())) {
        m_keyRow = index;
        markRow();
        makeCurrent(m_entries[static_cast<std::size_t>(index)]);
    }
}

void NotesList::openContextMenu(int index, const QPoint& globalPos)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size())) {
        return;
    }
    m_menuIndex = index;
    m_menu->popup(globalPos + QPoint(2, -6));
}

void NotesList::createNote()
{
    QPointer<NotesList> self(this);
    m_service.addNote([self](Result<Json, HttpError> result) {
        if (!self || !result.ok()) {
            return; // a failed create shows nothing
        }
        const Json id = result.value().value("id", Json());
        self->m_current.select(id, kUntitled, Json(""));
        const int row = self->rowOf(id);
        if (row >= 0) {
            self->m_keyRow = row;
            self->markRow();
            self->reveal(row);
        }
    });
}

void NotesList::openDeleteDialog(int index)
{
    if (index < 0 || index >= static_cast<int>(m_entries.size())) {
        return;
    }
    const Json& entry = m_entries[static_cast<std::size_t>(index)];
    if (m_dialog) {
        m_dialog->close();
        m_dialog->deleteLater();
    }
    m_dialogId = entry.value("id", Json());
    m_deleting = false;
    m_dialog = new DeleteNoteDialog(titleOfEntry(entry), m_scheme, this);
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
    QPointer<NotesList> self(this);
    QPointer<DeleteNoteDialog> dialog = m_dialog;
    const Json id = m_dialogId;
    m_service.delNote(id, [self, dialog, id](Result<Unit, HttpError> result) {
        if (!self) {
            return;
        }
        if (dialog == self->m_dialog) {
            self->m_deleting = false;
        }
        if (!result.ok()) {
            return; // "删除失败" is shown by the service; the dialog stays open
        }
        if (self->m_current.isCurrent(id)) {
            self->m_current.clear();
        }
        if (dialog) {
            dialog->close();
        }
    });
}

bool NotesList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // The Windows logo key with Backspace and no other modifier (keypad state aside).
        const auto modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_Backspace && modifiers == Qt::MetaModifier && widget
            && widget->window() == window() && isVisible() && !isTextInput(QApplication::focusWidget())
            && !isTextInput(widget) && !m_current.isNone() && !key->isAutoRepeat()) {
            const auto& current = m_current.value();
            for (std::size_t i = 0; i < m_entries.size(); ++i) {
                if (m_entries[i].value("id", Json()) == current->id) {
                    openDeleteDialog(static_cast<int>(i));
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kavro
