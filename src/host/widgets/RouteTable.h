#pragma once
// The screens of every window, by route. Filled once by the composition root; each window view asks
// it for the screen of the route it shows. A factory may return a widget that itself decides what to
// show (a guard that swaps in the login screen, for instance).
#include <QString>
#include <functional>
#include <map>

class QWidget;

namespace kavro {

class WindowView;

struct RouteOptions {
    bool alwaysDark = false; // the screen ignores "paletteMode" (the prompter view)
};

class RouteTable {
public:
    // Builds the screen for `view`; the view takes ownership of the widget.
    using Factory = std::function<QWidget*(WindowView& view)>;

    void add(const QString& route, Factory factory, RouteOptions options = {});
    // Wraps the factory of an existing route (e.g. behind a session guard); false if there is none.
    bool wrap(const QString& route, const std::function<Factory(Factory inner)>& wrapper);
    bool contains(const QString& route) const { return m_routes.count(route) > 0; }
    RouteOptions options(const QString& route) const;
    // The route's screen, or a plain "nothing here" screen for an unknown route.
    QWidget* build(const QString& route, WindowView& view) const;

private:
    struct Entry {
        Factory factory;
        RouteOptions options;
    };
    std::map<QString, Entry> m_routes;
};

} // namespace kavro
