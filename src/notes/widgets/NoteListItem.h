#pragma once
// One entry of the notes list: the note's title on one line, cut with an ellipsis, in a rounded box
// that is highlighted while it is the current note's entry, while the pointer is over it and while
// the list's keyboard selection rests on it (then with an outline too).
//
// Whether the pointer is over it is taken from where the pointer really is (syncHover), not only
// from enter and leave events: a context menu or a dialog that opened over the entry takes those
// events away, and an entry widget that shows another note after a delete must not keep the
// highlight of the one before.
#include "host/Palette.h"

#include <QWidget>

namespace kavro {

class NoteListItem : public QWidget {
    Q_OBJECT
public:
    explicit NoteListItem(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return m_title; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // An entry whose document text cannot be read: shown greyed, and it cannot become current.
    void setUnreadable(bool unreadable);
    bool isUnreadable() const { return m_unreadable; }
    void setColorScheme(ColorScheme scheme);
    // The list's keyboard selection rests on this entry.
    void setKeyboardMark(bool marked);
    bool hasKeyboardMark() const { return m_keyboardMark; }
    bool isHovered() const { return m_hovered; }
    // Takes the hover highlight from the pointer's real position: on when this entry is the widget
    // under it, off otherwise (hidden, covered by a dialog, pointer elsewhere).
    void syncHover();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The box the entry draws in (margins excluded).
    QRect boxRect() const;

signals:
    void clicked();
    void contextMenuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setHovered(bool hovered);

    QString m_title;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_unreadable = false;
    bool m_keyboardMark = false;
    ColorScheme m_scheme = ColorScheme::Light;
};

} // namespace kavro
