#pragma once
// Paints one entry of the notes list: the note's title on one line, cut with an ellipsis, in a
// rounded box that is highlighted while it is the current note's entry, while the pointer is over it
// and while the list's keyboard selection rests on it (then with an outline too). An entry whose
// document text cannot be read is greyed and explains itself in a tooltip.
//
// An item delegate, not a widget: the list paints only the entries in view, so a thousand loaded
// entries cost no more to lay out than fifty. The view tells it which row the pointer is over and
// where the keyboard selection is shown; the model gives title, current and unreadable.
#include "host/Palette.h"

#include <QStyledItemDelegate>

namespace kavro {

class NoteListItem : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit NoteListItem(QObject* parent = nullptr);

    void setColorScheme(ColorScheme scheme) { m_scheme = scheme; }
    // The row under the pointer, or -1.
    void setHoveredRow(int row) { m_hoveredRow = row; }
    int hoveredRow() const { return m_hoveredRow; }
    // The row on which the keyboard selection is shown, or -1.
    void setMarkedRow(int row) { m_markedRow = row; }
    int markedRow() const { return m_markedRow; }

    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

    // Every entry has this height: one 14 px line at line height 1.6, and 4 px above and below.
    static int rowHeight();
    // The box an entry draws in, inside its row (the margins left out).
    static QRect boxRect(const QRect& row);
    static QString unreadableTip();

private:
    ColorScheme m_scheme = ColorScheme::Light;
    int m_hoveredRow = -1;
    int m_markedRow = -1;
};

} // namespace kavro
