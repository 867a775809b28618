#pragma once
// Route "/" of the main window: the main layout with its notes services. The notes service, the
// current note and its autosave belong to the window's view (built with the first "/" screen of a
// view, dropped with the view on sign-out or an environment switch), so going to another route and
// back keeps the loaded pages and the current note.
#include <QString>

#include <functional>

class QWidget;

namespace kavro {

class NetworkStatus;
class PrompterWindow;
class RouteTable;
class WindowView;

struct MainRouteSetup {
    NetworkStatus* network = nullptr;
    PrompterWindow* prompter = nullptr;
    // Opens the settings dialog's page ("profile", "basic") in `view`.
    std::function<void(WindowView& view, const QString& page)> openSettings;
};

void installMainRoute(RouteTable& routes, MainRouteSetup setup);

} // namespace kavro
