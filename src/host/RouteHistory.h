#pragma once
// The routes a window view has shown: navigate() pushes, replace() swaps the current one, back()
// returns to the previous one (never past the first).
#include <QString>
#include <QStringList>

namespace kavro {

class RouteHistory {
public:
    explicit RouteHistory(QString initial)
        : m_routes { std::move(initial) }
    {
    }

    const QString& current() const { return m_routes.last(); }
    int depth() const { return int(m_routes.size()); }
    bool canGoBack() const { return m_routes.size() > 1; }

    void push(const QString& route) { m_routes.append(route); }
    void replace(const QString& route) { m_routes.last() = route; }
    bool back()
    {
        if (!canGoBack()) {
            return false;
        }
        m_routes.removeLast();
        return true;
    }

private:
    QStringList m_routes;
};

} // namespace kavro
