#pragma once
// Every call to the service's server: POST <base>/api/razedo/v1/<endpoint> with a JSON body, judged by
// the reply envelope's `code`. One client per window view; its configuration (environment, token) lives
// only as long as that view.
#include "account/HttpError.h"
#include "host/Json.h"
#include "host/Result.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;

namespace kavro {

class DiagnosticLog;

struct ApiServers {
    QString productionBaseUrl;   // origin without trailing slash
    QString developmentBaseUrl;

    // The two addresses this build was configured with (KAVRO_API_PROD_BASE_URL / _DEV_BASE_URL).
    static ApiServers fromBuildSettings();
};

class ApiClient : public QObject {
    Q_OBJECT
public:
    ApiClient(ApiServers servers, DiagnosticLog* log, QObject* parent = nullptr);
    ~ApiClient() override;

    // `arguments` null (default) sends the body "{}". Completes asynchronously with the whole reply
    // object (code and msg included) or an HttpError.
    void request(const QString& endpoint, const Json& arguments, Callback<Json, HttpError> done);
    void request(const QString& endpoint, Callback<Json, HttpError> done);

    void setToken(const QString& token);
    void setEnvironment(const QString& environment);
    QString token() const { return m_token; }
    QString environment() const { return m_environment; }

    // Why a base address may not be used, or empty when it may: it must be an https:// origin, or an
    // http:// origin on a loopback host (127.0.0.0/8, ::1, localhost), never plain HTTP across a network.
    static QString baseUrlProblem(const QString& baseUrl);

private:
    void fail(const QString& endpoint, HttpError error, const QString& logText,
              const Callback<Json, HttpError>& done, bool deferred);

    ApiServers m_servers;
    DiagnosticLog* m_log;
    QNetworkAccessManager* m_network;
    QString m_token;
    QString m_environment = QStringLiteral("prod");
};

} // namespace kavro
