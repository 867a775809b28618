/*
 * Builds each route's screen through the root's RouteTable and swaps it into a zero-margin
 * vertical layout, keeping the ToastHost stacked above it. The palette follows this view's
 * paletteMode setting and the system scheme, unless the current route is alwaysDark. The root's
 * view hooks get the view before the toast host and first screen exist, and the destructor tears
 * things down screens first, then services, toasts and settings.
 */
#include "host/widgets/WindowView.h"

#include "host/HostSettings.h"
#include "host/SettingsStore.h"
#include "host/SystemColorScheme.h"
#include "host/widgets/InterfaceRoot.h"
#include "host/widgets/RouteTable.h"
#include "host/widgets/ToastHost.h"

#include <QVBoxLayout>

namespace kavro {

WindowView::WindowView(
    InterfaceRoot& root, QString windowLabel, const QString& route, bool transparentWindow, QWidget* parent)
    : QWidget(parent)
    , m_root(root)
    , m_windowLabel(std::move(windowLabel))
    , m_openingRoute(route)
    , m_transparentWindow(transparentWindow)
    , m_settings(std::make_unique<SettingsStore>(root.database()))
    , // reads every entry now
    m_toasts(std::make_unique<ToastQueue>(root.clock()))
    , m_history(route)
{
    setObjectName(QStringLiteral("windowView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_settings->watch(settings::paletteMode, this, [this](const Json&) { updatePalette(); });
    connect(&root.systemScheme(), &SystemColorScheme::changed, this, &WindowView::updatePalette);

    // Hooks run before the toast host and the first screen are built, so a screen built below can
    // find whatever they attached.
    for (const auto& hook : root.viewHooks()) {
        hook(*this);
    }

    m_toastHost = new ToastHost(*m_toasts, this);
    showCurrentRoute();
}

WindowView::~WindowView()
{
    // Screens first (they use the services), then the services newest first, then the store.
    delete m_toastHost;
    // This catches the current screen and any replaced screen still waiting for deleteLater, so no
    // screen outlives the services it uses.
    const auto children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
    // Popping one at a time destroys the newest service first.
    while (!m_services.empty()) {
        m_services.pop_back();
    }
    m_toasts.reset();
    m_settings.reset();
}

Clock& WindowView::clock() const
{
    return m_root.clock();
}

void WindowView::navigate(const QString& route)
{
    m_history.push(route);
    showCurrentRoute();
}

void WindowView::replace(const QString& route)
{
    m_history.replace(route);
    showCurrentRoute();
}

bool WindowView::back()
{
    // With no earlier entry the history is unchanged and no screen is rebuilt.
    if (!m_history.back()) {
        return false;
    }
    showCurrentRoute();
    return true;
}

void WindowView::restart(const QString& route)
{
    emit restartRequested(route);
}

void WindowView::showToast(const QString& text, ToastStyle style)
{
    m_toasts->show(text, style);
}

void WindowView::showCurrentRoute()
{
    const QString route = m_history.current();
    // Set before updatePalette so that the new screen is built under the route's scheme.
    m_alwaysDark = m_root.routes().options(route).alwaysDark;
    updatePalette();

    if (m_screen) {
        QWidget* old = m_screen;
        layout()->removeWidget(old);
        old->hide();
        // Deferred deletion lets the old screen call navigate from inside its own handler.
        old->deleteLater();
    }
    QWidget* screen = m_root.routes().build(route, *this);
    m_screen = screen;
    // Reparented only if the factory did not already make this view its parent.
    if (screen->parentWidget() != this) {
        screen->setParent(this);
    }
    layout()->addWidget(screen);
    screen->show();
    if (m_toastHost) {
        // The new screen was added after the toast host, so it is raised again to stay on top.
        m_toastHost->raise();
    }
    emit routeChanged(route);
}

void WindowView::updatePalette()
{
    const ColorScheme scheme = m_alwaysDark
        ? ColorScheme::Dark
        : schemeForMode(m_settings->get(settings::paletteMode), m_root.systemScheme().prefersDark());
    // Until setPalette has run once, the palette is set even when the scheme equals the initial
    // Light, and that first setting emits no colorSchemeChanged.
    const bool first = !testAttribute(Qt::WA_SetPalette);
    setAutoFillBackground(!m_transparentWindow);
    if (first || scheme != m_scheme) {
        m_scheme = scheme;
        setPalette(paletteFor(scheme));
        if (!first) {
            emit colorSchemeChanged(scheme);
        }
    }
}

} // namespace kavro
