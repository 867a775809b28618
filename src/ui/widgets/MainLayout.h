#pragma once
// What a signed-in user sees at route "/": the sidebar, the notes list and the editor area, which
// shows "请选择" while no note is current and the current note otherwise. Until the note editor
// exists the area shows the note read-only, rendered by NoteRenderer.
#include "host/Palette.h"

#include <QWidget>

#include <functional>

class QLabel;
class QStackedWidget;
class QTextEdit;

namespace kavro {

class CurrentNote;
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
    QTextEdit* preview() const { return m_preview; }
    bool showsPlaceholder() const;

private:
    void showCurrent();

    MainLayoutServices m_services;
    ColorScheme m_scheme = ColorScheme::Light;
    Sidebar* m_sidebar;
    NotesList* m_list;
    QStackedWidget* m_editorArea;
    QLabel* m_placeholder;
    QTextEdit* m_preview;
};

} // namespace kavro
