#pragma once
// The notes column of the main window: header "列表" with the "新建" button, the entries of every
// loaded page, "下一页" while more pages exist, and "没有内容" while the cache is empty. Selecting an
// entry makes it the CurrentNote; the list shows the current note's title from the CurrentNote (it
// follows the editor keystroke by keystroke) and every other title from the cache.
//
// An entry whose document text is not valid JSON cannot be made current: it is shown greyed with a
// tooltip, and selecting or opening it does nothing, so its stored text is never overwritten.
//
// Selecting the current note's entry again (or "打开" on it) leaves the CurrentNote as it is: the
// editor keeps its newest text. The list loads its first page once per view (the notes service
// remembers it) and restores its scroll position when it is built again after a route change.
// Keyboard: Up/Down (and Home/End) move the keyboard selection, Enter or Return makes the selected
// entry current, so the editor opens it.
#include "host/Json.h"
#include "host/Palette.h"
#include "notes/widgets/DeleteNoteDialog.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kavro {

class CurrentNote;
class NoteListItem;
class NotesService;

class NotesList : public QWidget {
    Q_OBJECT
public:
    // `openPrompter` opens the prompter window (the "打开" menu item), after the entry became current.
    NotesList(NotesService& service, CurrentNote& current, std::function<void()> openPrompter,
        QWidget* parent = nullptr);
    ~NotesList() override;

    void setColorScheme(ColorScheme scheme);

    // For tests and the layout: the entry widgets in list order, and the controls.
    std::vector<NoteListItem*> items() const;
    QToolButton* createButton() const { return m_create; }
    QPushButton* nextPageButton() const { return m_nextPage; }
    QLabel* emptyLabel() const { return m_empty; }
    QMenu* contextMenu() const { return m_menu; }
    DeleteNoteDialog* deleteDialog() const { return m_dialog; }
    QScrollArea* body() const { return m_scroll; }

    // True when the entry's document text can be read as JSON (so it may become current).
    static bool isSelectable(const Json& entry);
    // Makes the entry at `index` current (a left click).
    void selectEntry(int index);
    // Opens the context menu of the entry at `index` at a global position.
    void openContextMenu(int index, const QPoint& globalPos);
    // Opens the DeleteNoteDialog of the entry at `index`.
    void openDeleteDialog(int index);
    // The entry the keyboard selection rests on, or -1.
    int keyboardRow() const { return m_keyRow; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void refreshEntry(const Json& id);
    void syncHover();
    int rowOf(const Json& id) const;
    void setKeyboardRow(int row);
    void markRow();
    void reveal(int row);
    void refreshSelection();
    void createNote();
    void confirmDelete();
    void applyColors();
    bool makeCurrent(const Json& entry);

    NotesService& m_service;
    CurrentNote& m_current;
    std::function<void()> m_openPrompter;
    ColorScheme m_scheme = ColorScheme::Light;
    class Memory;
    Memory* m_memory;
    std::optional<int> m_scrollToRestore;
    int m_keyRow = -1;
    bool m_keyboardInUse = false;
    bool m_deleting = false;

    QWidget* m_header;
    QLabel* m_heading;
    QToolButton* m_create;
    QScrollArea* m_scroll;
    QWidget* m_content;
    QVBoxLayout* m_entriesLayout;
    QPushButton* m_nextPage;
    QLabel* m_empty;
    QMenu* m_menu;
    std::vector<NoteListItem*> m_items;
    std::vector<Json> m_entries;
    int m_menuIndex = -1;
    QPointer<DeleteNoteDialog> m_dialog;
    Json m_dialogId;
};

} // namespace kavro
