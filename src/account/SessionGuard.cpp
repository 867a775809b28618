#include "account/SessionGuard.h"

#include "account/AccountSettings.h"
#include "account/ApiClient.h"
#include "account/Session.h"
#include "host/SettingsStore.h"

namespace kavro {

SessionGuard::SessionGuard(SettingsStore& store, ApiClient& api, RouteReplacer replaceRoute, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_api(api)
    , m_replaceRoute(std::move(replaceRoute))
{
    m_store.watch(settings::token, this, [this](const Json&) { evaluate(); });
    m_store.watch(settings::env, this, [this](const Json&) { evaluate(); });
    evaluate();
}

SessionGuard::~SessionGuard() = default;

void SessionGuard::evaluate()
{
    const bool showedScreen = showsScreen();
    const auto session = Session::fromStored(m_store.get(settings::token));
    m_hasSession = session.has_value();
    if (session) {
        m_api.setEnvironment(m_store.value(settings::env));
        m_api.setToken(session->token());
        m_ready = true;
    } else if (!m_leaving) {
        m_leaving = true;
        // Queued: the route is not changed under whoever is building or notifying this screen, and a
        // session that returns before then keeps the window where it is.
        QMetaObject::invokeMethod(
            this,
            [this]() {
                m_leaving = false;
                if (!m_hasSession && m_replaceRoute) {
                    m_replaceRoute(kLoginRoute);
                }
            },
            Qt::QueuedConnection);
    }
    if (showsScreen() != showedScreen) {
        emit showsScreenChanged(showsScreen());
    }
}

} // namespace kavro
