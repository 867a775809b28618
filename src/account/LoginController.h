#pragma once
// What both login panels share: the services they use (LoginContext), the requests of the SMS panel
// and the end of every login. A successful login reply is split into the `Session` ("token") and the
// `UserInfo` ("user"), in that order; whenever a session is present, the screen replaces its route
// with "/". One lives with each login screen; the panels come and go beneath it. What a request came
// to is reported as a LoginNotice; the screen words it (account/widgets/LoginNotices.h).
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
// What a login request came to, for the screen to show.
struct LoginNotice {
    enum class Kind { SmsCodeSent, SmsCodeFailed, LoggedIn, LoginFailed };
    Kind kind;
    QString serverMessage; // LoginFailed: the failure's message as it came
    bool success() const { return kind == Kind::SmsCodeSent || kind == Kind::LoggedIn; }
};
// Shows a notice in the window (a toast in the success or the error style).
using LoginNotifier = std::function<void(const LoginNotice& notice)>;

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

    // "get_sms_code": on success a notice, the 60 s wait stored, then done(true); on failure the
    // error notice and done(false). Nothing runs once this controller is gone, and `done` only while
    // `context` exists.
    void requestSmsCode(const QString& phone, QObject* context, std::function<void(bool sent)> done);
    // "sms_login": on success the notice and complete(); on failure the error notice and done(false).
    void smsLogin(
        const QString& phone, const QString& code, QObject* context, std::function<void(bool ok)> done);

    void notify(const LoginNotice& notice) const;
    void log(const QString& message) const;

private:
    void followSession();

    LoginContext m_context;
    bool m_leaving = false;
};

} // namespace kavro
