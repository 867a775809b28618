#pragma once
// Route "/" of the main window: the main layout with its notes. The view's NotesSession (notes service,
// current note, autosave, the wait for saves before closing) belongs to the window's view (built with
// the first "/" screen of a view, dropped with the view on sign-out or an environment switch), so going
// to another route and back keeps the loaded pages and the current note.
//
// When the server rejects the session (40100), the view is not restarted: the same user signing in
// again finds the list, the current note and the saves that were held back where they were. If
// another user signs in instead, the view restarts so that nothing of the first user's is shown.
// Requests to an API server on this machine never wait for the system's network.
#include "ui/widgets/SettingsDialogPages.h"

#include <QString>
#include <functional>

class QWidget;

namespace kavro {

class NetworkStatus;
class NoteJournal;
class PrompterWindow;
class RouteTable;
class WindowView;

struct MainRouteSetup {
    NetworkStatus* network = nullptr;
    PrompterWindow* prompter = nullptr;
    // Unsent edits of every view (may be null: nothing is kept between runs).
    NoteJournal* journal = nullptr;
    // Settings dialog pages supplied by the composition root, by name ("about").
    ViewPageFactories settingsPages;
};

void installMainRoute(RouteTable& routes, MainRouteSetup setup);

} // namespace kavro
