#pragma once
// What both login panels share: the services they use (LoginContext), the requests of the SMS panel
// and the end of every login. A successful login reply is split into the `Session` ("token") and the
// `UserInfo` ("user"), in that order; whenever a session is present, the screen replaces its route
// with "/". One lives with each login screen; the panels come and go beneath it.
#include "account/HttpError.h"
#include "host/Json.h"

#include <QObject>
#include <QString>
#include <functional>

namespace kavro {

class ApiClient;
class Clock;
class NetworkStatus;
class DiagnosticLog;
class SettingsStore;

// Replaces the window's current route (the history keeps no entry of the route left).
using RouteReplacer = std::function<void(const QString& route)>;
// Shows a toast in the window: `success` picks the success style, otherwise the error style.
using LoginNotifier = std::function<void(const QString& text, bool success)>;

struct LoginContext {
    SettingsStore* store = nullptr;
    ApiClient* api = nullptr;
    Clock* clock = nullptr;
    DiagnosticLog* log = nullptr; // may be null
    RouteReplacer replaceRoute;
    LoginNotifier notify; // may be empty: nothing is shown
    // The network as the login requests see it (null: always online); normally the view's
    // ServerNetworkStatus, so a server on this machine never waits for the system's network.
    NetworkStatus* network = nullptr;
};

class LoginController : public QObject {
    Q_OBJECT
public:
    static inline const QString kHomeRoute = QStringLiteral("/");

    LoginController(const LoginContext& context, QObject* parent = nullptr);
    ~LoginController() override;

    const LoginContext& context() const { return m_context; }
    bool hasSession() const;

    // Writes the session and the user details of a successful login reply. The route change follows
    // from the stored session (queued, so both entries are written before the screen goes).
    void complete(const Json& reply);

    // "get_sms_code": on success a toast, the 60 s wait stored, then done(true); on failure the
    // error toast and done(false). `done` may be dropped when the controller is gone.
    void requestSmsCode(const QString& phone, std::function<void(bool sent)> done);
    // "sms_login": on success the toast and complete(); on failure the error toast and done(false).
    void smsLogin(const QString& phone, const QString& code, std::function<void(bool ok)> done);

    void notify(const QString& text, bool success) const;
    void log(const QString& message) const;

private:
    void followSession();

    LoginContext m_context;
    bool m_leaving = false;
};

} // namespace kavro
