#pragma once
// One entry of the notes list: the note's title on one line, cut with an ellipsis, in a rounded box
// that is highlighted while it is the current note's entry and while the pointer is over it.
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
    QString m_title;
    bool m_selected = false;
    bool m_hovered = false;
    bool m_unreadable = false;
    ColorScheme m_scheme = ColorScheme::Light;
};

} // namespace kavro
