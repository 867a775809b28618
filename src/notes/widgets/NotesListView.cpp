#include "notes/widgets/NotesListView.h"

#include "notes/widgets/NoteListItem.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace kavro {

namespace {
constexpr int kWheelStep = 20; // as the scroll area before it
} // namespace

NotesListView::NotesListView(NoteListItem* delegate, QWidget* parent)
    : QListView(parent)
    , m_delegate(delegate)
{
    setItemDelegate(delegate);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus); // the arrow keys belong to the list
    setMouseTracking(true);
    setSpacing(0);
    verticalScrollBar()->setSingleStep(kWheelStep);
    // Rows that move under a still pointer (a scroll, rows inserted or removed) change the hover.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &NotesListView::syncHover);
}

void NotesListView::setFooter(QWidget* nextPage, QWidget* empty)
{
    m_nextPage = nextPage;
    m_empty = empty;
    nextPage->setParent(viewport());
    empty->setParent(viewport());
    refreshFooter();
}

void NotesListView::refreshFooter()
{
    updateGeometries();
}

int NotesListView::entriesHeight() const
{
    return model() ? model()->rowCount() * NoteListItem::rowHeight() : 0;
}

int NotesListView::footerHeight() const
{
    int height = 0;
    if (m_nextPage && !m_nextPage->isHidden()) {
        height += m_nextPage->sizeHint().height();
    }
    if (m_empty && !m_empty->isHidden()) {
        height += m_empty->sizeHint().height();
    }
    return height;
}

void NotesListView::updateGeometries()
{
    // The list view sets a range without the footer, which would pull a view scrolled to the
    // footer up by its height on every layout: a position so cut is put back once the range is
    // whole (one set while the range changed, a restored one, stays).
    const int value = verticalScrollBar()->value();
    QListView::updateGeometries();
    // The footer scrolls with the entries, so it counts in the scroll range.
    const int content = entriesHeight() + footerHeight();
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    if (verticalScrollBar()->value() < value) {
        verticalScrollBar()->setValue(value);
    }
    placeFooter();
}

void NotesListView::placeFooter()
{
    if (!m_nextPage || !m_empty) {
        return;
    }
    const int width = viewport()->width();
    int y = entriesHeight() - verticalOffset();
    if (!m_nextPage->isHidden()) {
        const QSize hint = m_nextPage->sizeHint();
        m_nextPage->setGeometry((width - hint.width()) / 2, y, hint.width(), hint.height());
        y += hint.height();
    }
    if (!m_empty->isHidden()) {
        const int height = std::max(m_empty->sizeHint().height(), viewport()->height() - y);
        m_empty->setGeometry(0, y, width, height);
    }
}

void NotesListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeFooter();
}

void NotesListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    placeFooter();
}

int NotesListView::rowAt(const QPoint& viewportPos) const
{
    const QModelIndex index = indexAt(viewportPos);
    return index.isValid() ? index.row() : -1;
}

QRect NotesListView::entryRect(int row) const
{
    return model() ? visualRect(model()->index(row, 0)) : QRect();
}

void NotesListView::reveal(int row)
{
    if (!model() || row < 0 || row >= model()->rowCount()) {
        return;
    }
    scrollTo(model()->index(row, 0), QAbstractItemView::EnsureVisible);
}

int NotesListView::hoveredRow() const
{
    return m_delegate->hoveredRow();
}

void NotesListView::setHoveredRow(int row)
{
    const int before = m_delegate->hoveredRow();
    if (row == before) {
        return;
    }
    m_delegate->setHoveredRow(row);
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    for (const int r : { before, row }) {
        if (r >= 0) {
            viewport()->update(entryRect(r));
        }
    }
}

void NotesListView::syncHover()
{
    if (!isVisible()) {
        setHoveredRow(-1);
        return;
    }
    const QPoint global = QCursor::pos();
    // Only when the viewport itself is what the pointer is over: not a menu, a dialog or "下一页".
    if (QApplication::widgetAt(global) != viewport()) {
        setHoveredRow(-1);
        return;
    }
    setHoveredRow(rowAt(viewport()->mapFromGlobal(global)));
}

bool NotesListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter:
        setHoveredRow(rowAt(static_cast<QEnterEvent*>(event)->position().toPoint()));
        break;
    case QEvent::Leave:
        setHoveredRow(-1);
        break;
    default:
        break;
    }
    return QListView::viewportEvent(event);
}

void NotesListView::mouseMoveEvent(QMouseEvent* event)
{
    setHoveredRow(rowAt(event->position().toPoint()));
    event->accept();
}

void NotesListView::mousePressEvent(QMouseEvent* event)
{
    m_pressRow = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : -1;
    event->accept();
}

void NotesListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void NotesListView::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressRow;
    m_pressRow = -1;
    if (event->button() == Qt::LeftButton && pressed >= 0 && rowAt(event->position().toPoint()) == pressed) {
        emit entryClicked(pressed);
    }
    event->accept();
}

void NotesListView::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = rowAt(event->pos());
    if (row >= 0) {
        emit entryMenuRequested(row, event->globalPos());
    }
    event->accept();
}

} // namespace kavro
