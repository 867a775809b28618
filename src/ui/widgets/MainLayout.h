#pragma once
// What a signed-in user sees at route "/": the sidebar, the notes list and the editor area, which
// shows "请选择" while no note is current and the note editor otherwise. The editor is created when a
// note becomes current after none and removed when the current note becomes none.
#include "host/Palette.h"

#include <QWidget>
#include <functional>

class QLabel;
class QStackedWidget;

namespace kavro {

class Clock;
class CurrentNote;
class NoteEditor;
class NotesList;
class NotesService;
class SettingsStore;
class Sidebar;

struct MainLayoutServices {
    SettingsStore& settings;
    NotesService& notes;
    CurrentNote& current;
    // Opens the settings dialog on a page ("profile", "basic"); may be empty until the dialog exists.
    std::function<void(const QString& page)> openSettings;
    // Opens the prompter window; may be empty.
    std::function<void()> openPrompter;
    // Opens an address with the system's web handler; empty means QDesktopServices::openUrl.
    std::function<void(const QUrl&)> openUrl;
    // Time for the editor (undo grouping, the toolbar's delays); null means the system clock.
    Clock* clock = nullptr;
    // Opens the prompter window from the editor's "打开"; may be empty.
    std::function<void()> openPrompterFromEditor;
};

class MainLayout : public QWidget {
    Q_OBJECT
public:
    explicit MainLayout(MainLayoutServices services, QWidget* parent = nullptr);
    ~MainLayout() override;

    void setColorScheme(ColorScheme scheme);

    Sidebar* sidebar() const { return m_sidebar; }
    NotesList* notesList() const { return m_list; }
    QLabel* placeholder() const { return m_placeholder; }
    // The editor of the current note, or null while none is current.
    NoteEditor* editor() const { return m_editor; }
    bool showsPlaceholder() const;

private:
    void showCurrent();

    MainLayoutServices m_services;
    ColorScheme m_scheme = ColorScheme::Light;
    Sidebar* m_sidebar;
    NotesList* m_list;
    QStackedWidget* m_editorArea;
    QLabel* m_placeholder;
    NoteEditor* m_editor = nullptr;
};

} // namespace kavro
