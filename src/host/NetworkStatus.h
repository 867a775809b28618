#pragma once
// Whether the system reports a network connection. Requests made while it reports none wait for the
// connection to return (notes service). The system implementation follows QNetworkInformation when
// a reachability backend is available and otherwise reports "online" for good, so that nothing waits
// forever on a platform that cannot tell.
#include <QObject>
#include <QPointer>
#include <functional>

namespace kavro {

class NetworkStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~NetworkStatus() override = default;

    virtual bool isOnline() const = 0;

signals:
    // Emitted when isOnline() changes.
    void onlineChanged(bool online);
};

class SystemNetworkStatus final : public NetworkStatus {
    Q_OBJECT
public:
    explicit SystemNetworkStatus(QObject* parent = nullptr);
    bool isOnline() const override { return m_online; }

private:
    bool m_online = true;
};

// A status that is always online (views that have no system status to follow).
class AlwaysOnline final : public NetworkStatus {
    Q_OBJECT
public:
    using NetworkStatus::NetworkStatus;
    bool isOnline() const override { return true; }
};

// The network as seen by requests to one server: a server on this machine (a loopback address) is
// always reachable, whatever the system reports about its connection; any other server is reachable
// while the system is online.
class ServerNetworkStatus final : public NetworkStatus {
    Q_OBJECT
public:
    // `system` may be null (always online). `serverIsLocal` is asked each time.
    ServerNetworkStatus(
        NetworkStatus* system, std::function<bool()> serverIsLocal, QObject* parent = nullptr);
    bool isOnline() const override;

private:
    QPointer<NetworkStatus> m_system;
    std::function<bool()> m_serverIsLocal;
    bool m_last = true;
};

} // namespace kavro
