#pragma once
// The note editor: shows and edits the CurrentNote while one is current.
//
// Top to bottom: the 34 px header bar (the note's title centred in grey, a 14 px busy spinner 8 px
// after it while saves are under way, the "打开" button at the right end that opens the prompter), the
// text area (EditorTextView over a RichTextEditor) and, fixed to the bottom-right corner, the count
// box "N 字数". Until the first document is ready a 40 px spinner stands in the middle.
//
// Showing a note (first, and whenever a note with another id becomes current): the previous document
// and its undo history are discarded, the note's content is read; a note titled "未命名" gets the cursor
// at the start of its title line and the keyboard focus. The same id again rebuilds nothing. A note
// shown before in this session gets back its caret and scroll position (not the keyboard focus).
// Every change of the document: the title is derived from the new tree and the CurrentNote replaced
// (title, tree, changed); the list, the header and the autosave follow the CurrentNote.
// A note whose content cannot be read is shown empty and read-only with a notice, so that no keystroke
// can overwrite the unreadable original on the server.
#include "host/Json.h"
#include "host/Palette.h"
#include "notes/editor/EditorJsonCache.h"
#include "notes/editor/RichTextEditor.h"

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QToolButton;

namespace kavro {

class BusyIndicator;
class Clock;
class CurrentNote;
class EditorTextView;
class FloatingToolbar;
class NotesService;
class Timer;

class NoteEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 34;
    static constexpr qint64 kToolbarFollowMs = 250;
    static inline const QString kUnreadableNotice
        = QStringLiteral("这篇笔记的内容无法读取，已以只读方式打开，不会保存修改。");

    NoteEditor(CurrentNote& current, NotesService& service, Clock& clock, std::function<void()> openPrompter,
        QWidget* parent = nullptr);
    ~NoteEditor() override;

    void setColorScheme(ColorScheme scheme);

    RichTextEditor& editor() { return m_editor; }
    EditorTextView* textView() const { return m_text; }
    FloatingToolbar* toolbar() const { return m_toolbar; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    QLabel* noticeLabel() const { return m_notice; }
    // "未同步": shown while the current note has changes the server does not have (see
    // NotesService::isUnsynced).
    QLabel* unsyncedLabel() const { return m_unsynced; }
    static inline const QString kUnsyncedText = QStringLiteral("未同步");
    QToolButton* openButton() const { return m_open; }
    BusyIndicator* saveSpinner() const { return m_saveSpinner; }
    BusyIndicator* loadSpinner() const { return m_loadSpinner; }
    bool isReady() const { return m_ready; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showCurrent();
    void showNote();
    void onDocumentChanged(const EditorChange& change);
    void onSelectionChanged();
    void updateToolbar();
    void placeHeader();
    void placeCount();
    void updateUnsynced();
    void updateCount();
    bool selectionHasCharacters() const;

    CurrentNote& m_current;
    NotesService& m_service;
    Clock& m_clock;
    std::function<void()> m_openPrompter;
    RichTextEditor m_editor;
    EditorJsonCache m_json; // the value handed to the CurrentNote, rebuilt block by block
    std::optional<Json> m_noteId;
    // Where each note shown this session was left (caret and scroll position), by its id, so that
    // switching back shows the same place.
    struct Place {
        Selection selection;
        int scroll = 0;
    };
    std::map<std::string, Place> m_places;
    bool m_ready = false;
    bool m_loading = false;
    ColorScheme m_scheme = ColorScheme::Light;

    QWidget* m_header;
    QLabel* m_title;
    BusyIndicator* m_saveSpinner;
    QLabel* m_unsynced;
    QToolButton* m_open;
    QLabel* m_notice;
    EditorTextView* m_text;
    BusyIndicator* m_loadSpinner;
    QLabel* m_count;
    FloatingToolbar* m_toolbar;
    std::unique_ptr<Timer> m_follow;
};

} // namespace kavro
