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
//
// Files: "导入…" in the context menu, or files dropped on the list, become new notes (.txt, .md,
// .html); "导出…" writes the entry's note as Markdown, plain text or HTML. The file dialogs are
// injected (setFileChooser) so tests never open one.
#include "host/Json.h"
#include "host/Palette.h"
#include "host/ToastQueue.h"
#include "notes/widgets/DeleteNoteDialog.h"
#include "notes/widgets/NoteFileTransfer.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace kavro {

class CurrentNote;
class NoteListItem;
class NotesListModel;
class NotesListView;
class NotesService;

class NotesList : public QWidget {
    Q_OBJECT
public:
    // `openPrompter` opens the prompter window (the "打开" menu item), after the entry became current.
    NotesList(NotesService& service, CurrentNote& current, std::function<void()> openPrompter,
        QWidget* parent = nullptr);
    ~NotesList() override;

    void setColorScheme(ColorScheme scheme);
    void setFileChooser(NoteFileChooser chooser);
    // Where the list's own notices go (import and export results); normally the window's toasts.
    void setNotice(NoticeFunction notice);
    NoteFileTransfer* files() const { return m_files; }

    // For tests and the layout: the rows, how they are painted, and the controls.
    NotesListModel* model() const { return m_model; }
    NoteListItem* delegate() const { return m_delegate; }
    NotesListView* body() const { return m_view; }
    int entryCount() const;
    QToolButton* createButton() const { return m_create; }
    QPushButton* nextPageButton() const { return m_nextPage; }
    QLabel* emptyLabel() const { return m_empty; }
    QMenu* contextMenu() const { return m_menu; }
    DeleteNoteDialog* deleteDialog() const { return m_dialog; }

    // True when the entry's document text can be read as JSON (so it may become current).
    static bool isSelectable(const Json& entry);
    // Makes the entry at `index` current (a left click).
    void selectEntry(int index);
    // Opens the context menu of the entry at `index` (-1: the list's own menu) at a global position.
    void openContextMenu(int index, const QPoint& globalPos);
    // Opens the DeleteNoteDialog of the entry at `index`.
    void openDeleteDialog(int index);
    // The entry the keyboard selection rests on, or -1.
    int keyboardRow() const { return m_keyRow; }

    // Each file becomes a new note, in order; unreadable files are reported and skipped.
    void importFiles(const QStringList& paths);
    // Writes the note of the entry at `index` to a file the chooser names.
    void exportEntry(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void cacheChanged();
    void syncHover();
    void setKeyboardRow(int row);
    void markRow();
    void createNote();
    void confirmDelete();
    void applyColors();
    bool makeCurrent(const Json& entry);

    NotesService& m_service;
    CurrentNote& m_current;
    std::function<void()> m_openPrompter;
    NoteFileChooser m_chooser;
    NoteFileTransfer* m_files;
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
    NotesListModel* m_model;
    NoteListItem* m_delegate;
    NotesListView* m_view;
    QPushButton* m_nextPage;
    QLabel* m_empty;
    QMenu* m_menu;
    QAction* m_openAction;
    QAction* m_deleteAction;
    QAction* m_exportAction;
    int m_menuIndex = -1;
    QPointer<DeleteNoteDialog> m_dialog;
    Json m_dialogId;
};

} // namespace kavro
