#pragma once
// What every window view of the process is built from: the shared settings database, the clock, the
// system's colour preference, the route table and the hooks that attach per-view services. Built once
// by the composition root and handed to the WindowManager.
#include <functional>
#include <vector>

namespace kavro {

class Clock;
class RouteTable;
class SettingsDatabase;
class SystemColorScheme;
class WindowView;

class InterfaceRoot {
public:
    // Runs for every new view (also after a restart), before its first screen is built: the place to
    // attach the view's own services (API client, notes cache, current note...).
    using ViewHook = std::function<void(WindowView& view)>;

    InterfaceRoot(
        SettingsDatabase& database, Clock& clock, SystemColorScheme& systemScheme, RouteTable& routes)
        : m_database(database)
        , m_clock(clock)
        , m_systemScheme(systemScheme)
        , m_routes(routes)
    {
    }

    void addViewHook(ViewHook hook) { m_hooks.push_back(std::move(hook)); }
    const std::vector<ViewHook>& viewHooks() const { return m_hooks; }

    SettingsDatabase& database() const { return m_database; }
    Clock& clock() const { return m_clock; }
    SystemColorScheme& systemScheme() const { return m_systemScheme; }
    RouteTable& routes() const { return m_routes; }

private:
    SettingsDatabase& m_database;
    Clock& m_clock;
    SystemColorScheme& m_systemScheme;
    RouteTable& m_routes;
    std::vector<ViewHook> m_hooks;
};

} // namespace kavro
