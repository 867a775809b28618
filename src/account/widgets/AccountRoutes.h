#pragma once
// Plugs the account screens into the interface: an ApiClient for every view that has none (with the
// SessionExpiry that ends the session when the server rejects it), the login screen at "/login", the
// session guard in front of "/" and "/notes/detail", and the personal center page for the settings dialog.
#include "account/ApiClient.h"

#include <QObject>
#include <functional>

class QWidget;

namespace kavro {

class DiagnosticLog;
class InterfaceRoot;
class NetworkStatus;
class RouteTable;
class WindowView;

struct AccountSetup {
    ApiServers servers;
    DiagnosticLog* log = nullptr;
    // The system's network state (null: always online). Each view sees it through a
    // ServerNetworkStatus of its own (attached with its ApiClient), which the notes take too.
    NetworkStatus* network = nullptr;
};

// Call after "/" and "/notes/detail" have been added to `routes` and before any window is created.
void installAccount(InterfaceRoot& root, RouteTable& routes, AccountSetup setup);

// The personal center page of a view (the settings dialog's `profile` page).
QWidget* makePersonalCenterPage(WindowView& view, QWidget* parent = nullptr);

} // namespace kavro
