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
#include <QTextEdit>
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

NotesList::NotesList(NotesService& service, CurrentNote& current, std::function<void()> openPrompter, QWidget* parent)
    : QWidget(parent), m_service(service), m_current(current), m_openPrompter(std::move(openPrompter))
{
    setObjectName(QStringLiteral("NotesList"));
    setFixedWidth(kColumnWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setAttribute(Qt::WA_StyledBackground);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 1, 0);   // the 1 px right border is drawn by the style sheet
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
    connect(remove, &QAction::triggered, this, [this] {
        const int index = m_menuIndex;
        m_menu->close();
        openDeleteDialog(index);
    });

    connect(m_create, &QToolButton::clicked, this, &NotesList::createNote);
    connect(m_nextPage, &QPushButton::clicked, this, [this] { m_service.loadNextPage(); });
    connect(&m_service.cache(), &NotesCache::changed, this, &NotesList::rebuild);
    connect(&m_current, &CurrentNote::valueChanged, this, &NotesList::refreshSelection);
    qApp->installEventFilter(this);

    applyColors();
    rebuild();
}

NotesList::~NotesList()
{
    qApp->removeEventFilter(this);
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
    if (!m_shownOnce) {
        m_shownOnce = true;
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
    refreshSelection();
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
    m_current.select(entry.value("id", Json()), titleOfEntry(entry), decodeDocumentText(contentOfEntry(entry)));
    return true;
}

void NotesList::selectEntry(int index)
{
    if (index >= 0 && index < static_cast<int>(m_entries.size())) {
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
            return;   // a failed create shows nothing
        }
        self->m_current.select(result.value().value("id", Json()), kUntitled, Json(""));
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
    m_dialog = new DeleteNoteDialog(titleOfEntry(entry), m_scheme, this);
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &DeleteNoteDialog::deleteRequested, this, &NotesList::confirmDelete);
    m_dialog->open();
}

void NotesList::confirmDelete()
{
    QPointer<NotesList> self(this);
    QPointer<DeleteNoteDialog> dialog = m_dialog;
    const Json id = m_dialogId;
    m_service.delNote(id, [self, dialog, id](Result<Unit, HttpError> result) {
        if (!self || !result.ok()) {
            return;   // "删除失败" is shown by the service; the dialog stays open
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
