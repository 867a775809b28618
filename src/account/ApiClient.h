#pragma once
// Every call to the service's server: POST <base>/api/razedo/v1/<endpoint> with a JSON body, judged by
// the reply envelope's `code`. One client per window view; its configuration (environment, token) lives
// only as long as that view.
//
// Every request is bound to a context object: its completion runs on the GUI thread after the call
// returns, and never once the context (or the client) is gone. Every request has a time-out
// (kRequestTimeoutMs): a reply that has not arrived by then fails as a transport failure.
//
// Failures carry words a person can read: the server's own `msg` when it gave one, otherwise a short
// Chinese text for the kind of failure ("网络连接失败", ...); the transport's own English detail goes
// to the diagnostic log only.
//
// A reply with code 40100 to a request that carried the client's current token means the server no
// longer accepts the session: sessionRejected() is emitted (before the request's callback runs) and
// isSessionRejected() stays true until another token is set.
#include "account/HttpError.h"
#include "host/Json.h"
#include "host/Result.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace kavro {

class DiagnosticLog;

struct ApiServers {
    QString productionBaseUrl; // origin without trailing slash
    QString developmentBaseUrl;

    // The two addresses this build was configured with (KAVRO_API_PROD_BASE_URL / _DEV_BASE_URL).
    static ApiServers fromBuildSettings();
};

class ApiClient : public QObject {
    Q_OBJECT
public:
    // The server's code for a session it does not accept (unknown, expired or signed out).
    static constexpr int kSessionRejectedCode = 40100;

    ApiClient(ApiServers servers, DiagnosticLog* log, QObject* parent = nullptr);
    ~ApiClient() override;

    // A request that has no reply after this long fails (and a save is then retried by its caller).
    static constexpr int kRequestTimeoutMs = 20000;

    // `arguments` null sends the body "{}". Completes asynchronously with the whole reply object (code
    // and msg included) or an HttpError, only while `context` lives (null: while the client lives).
    void request(
        const QString& endpoint, const Json& arguments, QObject* context, Callback<Json, HttpError> done);
    void request(const QString& endpoint, QObject* context, Callback<Json, HttpError> done);
    // For tests: another time-out for the requests started afterwards.
    void setRequestTimeoutMs(int ms) { m_timeoutMs = ms; }

    void setToken(const QString& token);
    void setEnvironment(const QString& environment);
    QString token() const { return m_token; }
    QString environment() const { return m_environment; }
    // The current token was answered with 40100; cleared by setting another token.
    bool isSessionRejected() const { return !m_token.isEmpty() && m_rejectedToken == m_token; }
    // The server of the current environment runs on this machine (a loopback host), so reaching it
    // never depends on the system's network connection.
    bool targetsLoopback() const;

    // Why a base address may not be used, or empty when it may: it must be an https:// origin, or an
    // http:// origin on a loopback host (127.0.0.0/8, ::1, localhost), never plain HTTP across a network.
    static QString baseUrlProblem(const QString& baseUrl);
    // The words shown for failures that carry no message of the server.
    static inline const QString kNetworkFailureText = QStringLiteral("网络连接失败");
    static inline const QString kSecureConnectionFailureText = QStringLiteral("安全连接失败");
    static inline const QString kUnreadableReplyText = QStringLiteral("服务器的回复无法识别");
    static inline const QString kUnusableServerText
        = QStringLiteral("服务器地址不可用（须为 https:// 地址）");

signals:
    void sessionRejected();
    // The token changed (a new session, or none).
    void tokenChanged(const QString& token);

private:
    QString currentBaseUrl() const;
    void log(const QString& endpoint, const HttpError& error, const QString& logText);

    ApiServers m_servers;
    DiagnosticLog* m_log;
    QNetworkAccessManager* m_network;
    QString m_token;
    QString m_environment = QStringLiteral("prod");
    QString m_rejectedToken;
    int m_timeoutMs = kRequestTimeoutMs;
};

} // namespace kavro
