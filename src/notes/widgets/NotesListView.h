#pragma once
// The scrolling body of the notes list: the entries (painted by NoteListItem from NotesListModel),
// followed by a footer of two widgets that NotesList owns, "下一页" centred under the last entry and
// "没有内容" centred in the space that remains. Only the entries in view are painted, and every entry
// has the same height, so laying out a thousand entries costs about as much as fifty.
//
// It reports a left click (press and release on the same entry) and a right click on an entry; it
// never takes the keyboard focus itself, so a click gives the focus to the list, which owns the keys.
// The hover highlight follows the pointer's real position: on moves, on scrolling, and whenever the
// list asks (after a menu or dialog that took the pointer's events away).
#include <QListView>

namespace kavro {

class NoteListItem;

class NotesListView : public QListView {
    Q_OBJECT
public:
    NotesListView(NoteListItem* delegate, QWidget* parent = nullptr);

    // `nextPage` and `empty` become children of the viewport, laid out after the entries.
    void setFooter(QWidget* nextPage, QWidget* empty);
    // The footer's widgets were shown or hidden: lay it out again.
    void refreshFooter();

    // The entry under the pointer, or -1.
    int hoveredRow() const;
    // Takes the hover highlight from where the pointer is now.
    void syncHover();
    // The rectangle of an entry in viewport coordinates.
    QRect entryRect(int row) const;
    // Scrolls so that the entry is in view.
    void reveal(int row);

signals:
    void entryClicked(int row);
    void entryMenuRequested(int row, const QPoint& globalPos);

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int rowAt(const QPoint& viewportPos) const;
    void setHoveredRow(int row);
    int entriesHeight() const;
    int footerHeight() const;
    void placeFooter();

    NoteListItem* m_delegate;
    QWidget* m_nextPage = nullptr;
    QWidget* m_empty = nullptr;
    int m_pressRow = -1;
};

} // namespace kavro
