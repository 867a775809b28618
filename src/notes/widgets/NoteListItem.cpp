/*
 * Draws each notes-list row as a rounded box set in from the row's edges. The box is filled while
 * the entry is current, keyboard-marked or hovered, and outlined when marked. rowHeight and
 * boxRect share the same pixel constants, so code outside the delegate can match the layout. The
 * hovered and marked rows are set from outside and read again at each repaint.
 */
#include "notes/widgets/NoteListItem.h"

#include "notes/NotesListModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace kavro {

namespace {
constexpr int kMarginV = 4;
constexpr int kMarginH = 16;
constexpr int kInset = 8;
constexpr int kFontPx = 14;
constexpr double kLineHeight = 1.6;
constexpr int kRadius = 4;
} // namespace

NoteListItem::NoteListItem(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

int NoteListItem::rowHeight()
{
    // 14 × 1.6 = 22.4 rounds to 22, plus 4 px above and below gives 30 px.
    return qRound(kFontPx * kLineHeight) + 2 * kMarginV;
}

QRect NoteListItem::boxRect(const QRect& row)
{
    // For example, a 200×30 row gives a 168×22 box at (16, 4).
    return row.adjusted(kMarginH, kMarginV, -kMarginH, -kMarginV);
}

QString NoteListItem::unreadableTip()
{
    return QStringLiteral("这条笔记的内容无法读取，不能打开");
}

QSize NoteListItem::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // As narrow as the box allows: the view gives every row its whole width.
    return { 2 * (kMarginH + kInset), rowHeight() };
}

void NoteListItem::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    const bool current = index.data(NotesListModel::CurrentRole).toBool();
    const bool marked = row == m_markedRow;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect box = boxRect(option.rect);
    if (current || marked || row == m_hoveredRow) {
        QPainterPath path;
        path.addRoundedRect(QRectF(box), kRadius, kRadius);
        painter->fillPath(path, m_scheme == ColorScheme::Dark ? colors::grey800 : colors::grey300);
    }
    if (marked) {
        painter->setPen(QPen(colors::primary, 1));
        // Moving the path half a pixel inward keeps the 1 px stroke inside the filled box and on
        // whole pixels.
        painter->drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
    const QRect textRect = box.adjusted(kInset, 0, -kInset, 0);
    QColor text = m_scheme == ColorScheme::Dark ? QColor(Qt::white) : QColor(0x21, 0x21, 0x21);
    if (index.data(NotesListModel::UnreadableRole).toBool()) {
        // Grey replaces the scheme's text colour for unreadable entries, in both light and dark
        // schemes.
        text = QColor(0x80, 0x80, 0x80);
    }
    QFont font = option.font;
    font.setPixelSize(kFontPx);
    painter->setFont(font);
    painter->setPen(text);
    const QString shown = QFontMetrics(font).elidedText(
        index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    painter->restore();
}

bool NoteListItem::helpEvent(
    QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip) {
        if (index.isValid() && index.data(NotesListModel::UnreadableRole).toBool()) {
            QToolTip::showText(event->globalPos(), unreadableTip(), view, option.rect);
        } else {
            QToolTip::hideText();
        }
        // Every tooltip event is consumed here, so the base class shows none; other rows hide any
        // tip left over from an unreadable one.
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace kavro
