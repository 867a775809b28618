#include "notes/NetworkStatus.h"

#include <QNetworkInformation>

namespace kavro {

namespace {
bool reachable(QNetworkInformation::Reachability reachability)
{
    // "Unknown" must not hold requests back: only a definite "disconnected" does.
    return reachability != QNetworkInformation::Reachability::Disconnected;
}
} // namespace

SystemNetworkStatus::SystemNetworkStatus(QObject* parent) : NetworkStatus(parent)
{
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        return;   // no backend on this system: stay "online"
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

} // namespace kavro
