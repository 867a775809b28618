#pragma once
// The notes column of the main window: header "列表" with the "新建" button, the entries of every
// loaded page, "下一页" while more pages exist, and "没有内容" while the cache is empty. Selecting an
// entry makes it the CurrentNote; the list shows the current note's title from the CurrentNote (it
// follows the editor keystroke by keystroke) and every other title from the cache.
//
// An entry whose document text is not valid JSON cannot be made current: it is shown greyed with a
// tooltip, and selecting or opening it does nothing, so its stored text is never overwritten.
#include "host/Json.h"
#include "host/Palette.h"
#include "notes/widgets/DeleteNoteDialog.h"

#include <QPointer>
#include <QWidget>

#include <functional>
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

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void refreshSelection();
    void createNote();
    void confirmDelete();
    void applyColors();
    bool makeCurrent(const Json& entry);

    NotesService& m_service;
    CurrentNote& m_current;
    std::function<void()> m_openPrompter;
    ColorScheme m_scheme = ColorScheme::Light;
    bool m_shownOnce = false;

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
