/*
 * Provides two live network statuses. SystemNetworkStatus mirrors QNetworkInformation's
 * reachability, and ServerNetworkStatus combines another status with a check for a local server.
 * Each keeps the last value it reported and emits onlineChanged only when a recomputed value
 * differs.
 */
#include "host/NetworkStatus.h"

#include <QNetworkInformation>

namespace kavro {

namespace {
bool reachable(QNetworkInformation::Reachability reachability)
{
    // "Unknown" must not hold requests back: only a definite "disconnected" does.
    return reachability != QNetworkInformation::Reachability::Disconnected;
}
} // namespace

SystemNetworkStatus::SystemNetworkStatus(QObject* parent)
    : NetworkStatus(parent)
{
    // A backend that is already loaded is reused; otherwise one with reachability is loaded. If
    // that fails, m_online keeps its initial true.
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        return; // no backend on this system: stay "online"
    }
    auto* information = QNetworkInformation::instance();
    if (!information) {
        return;
    }
    m_online = reachable(information->reachability());
    connect(information, &QNetworkInformation::reachabilityChanged, this,
        [this](QNetworkInformation::Reachability reachability) {
            const bool online = reachable(reachability);
            if (online != m_online) {
                m_online = online;
                emit onlineChanged(online);
            }
        });
}

ServerNetworkStatus::ServerNetworkStatus(
    NetworkStatus* system, std::function<bool()> serverIsLocal, QObject* parent)
    : NetworkStatus(parent)
    , m_system(system)
    , m_serverIsLocal(std::move(serverIsLocal))
{
    // m_last starts from the current answer, so a system change emits only when the combined value
    // moves. A change in serverIsLocal alone emits nothing until the system status next changes.
    m_last = isOnline();
    if (system) {
        connect(system, &NetworkStatus::onlineChanged, this, [this](bool) {
            const bool online = isOnline();
            if (online != m_last) {
                m_last = online;
                emit onlineChanged(online);
            }
        });
    }
}

bool ServerNetworkStatus::isOnline() const
{
    if (m_serverIsLocal && m_serverIsLocal()) {
        return true;
    }
    return !m_system || m_system->isOnline();
}

} // namespace kavro
