/*
 * Maps routes to screen factories and options; add replaces an earlier entry, wrap decorates one
 * in place, and build always returns a widget.
 */
#include "host/widgets/RouteTable.h"

#include <QLabel>

namespace kavro {

void RouteTable::add(const QString& route, Factory factory, RouteOptions options)
{
    m_routes[route] = Entry { std::move(factory), options };
}

bool RouteTable::wrap(const QString& route, const std::function<Factory(Factory inner)>& wrapper)
{
    const auto it = m_routes.find(route);
    if (it == m_routes.end()) {
        return false;
    }
    // The old factory moves into the wrapper, so wrapping twice nests.
    it->second.factory = wrapper(std::move(it->second.factory));
    return true;
}

RouteOptions RouteTable::options(const QString& route) const
{
    const auto it = m_routes.find(route);
    return it != m_routes.end() ? it->second.options : RouteOptions {};
}

QWidget* RouteTable::build(const QString& route, WindowView& view) const
{
    const auto it = m_routes.find(route);
    // An empty factory, or one returning nullptr, gets the unknown route's centred label.
    QWidget* screen = it != m_routes.end() && it->second.factory ? it->second.factory(view) : nullptr;
    if (!screen) {
        auto* label = new QLabel(route);
        label->setAlignment(Qt::AlignCenter);
        label->setObjectName(QStringLiteral("unknownRoute"));
        screen = label;
    }
    return screen;
}

} // namespace kavro
