#include "account/ApiClient.h"

#include "host/DiagnosticLog.h"
#include "kavro/BuildSettings.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <limits>
#include <memory>

namespace kavro {

namespace {

const QString kLogSource = QStringLiteral("api");

// Errors that mean no complete reply arrived (connection, TLS, proxy, protocol). The remaining
// QNetworkReply errors only mirror the HTTP status, which the reply envelope overrides.
bool isTransportError(QNetworkReply::NetworkError error)
{
    const int value = static_cast<int>(error);
    return (value >= 1 && value <= 199) || (value >= 301 && value <= 399);
}

// The words for a failure that never produced a readable reply. The transport's own text (English,
// and meant for developers) is kept for the log.
QString transportFailureText(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::SslHandshakeFailedError:
        return ApiClient::kSecureConnectionFailureText;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return ApiClient::kUnreadableReplyText;
    default:
        return ApiClient::kNetworkFailureText;
    }
}

bool isLoopbackHost(const QString& host)
{
    const QString lower = host.toLower();
    return lower == QLatin1String("localhost") || QHostAddress(lower).isLoopback();
}

QString jsonKind(const Json& value)
{
    return QString::fromUtf8(value.type_name());
}

// The envelope's `code` as an int when it is an integral number that fits; nullopt otherwise.
std::optional<int> integralCode(const Json& code)
{
    if (code.is_number_integer()) {
        if (code.is_number_unsigned()) {
            const auto v = code.get<std::uint64_t>();
            return v <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                ? std::optional<int>(static_cast<int>(v))
                : std::nullopt;
        }
        const auto v = code.get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
        return static_cast<int>(v);
    }
    if (code.is_number_float()) {
        const double v = code.get<double>();
        if (std::isfinite(v) && std::trunc(v) == v && v >= std::numeric_limits<int>::min()
            && v <= std::numeric_limits<int>::max()) {
            return static_cast<int>(v);
        }
    }
    return std::nullopt;
}

} // namespace

ApiServers ApiServers::fromBuildSettings()
{
    return ApiServers { QString::fromUtf8(build::kApiProdBaseUrl), QString::fromUtf8(build::kApiDevBaseUrl) };
}

ApiClient::ApiClient(ApiServers servers, DiagnosticLog* log, QObject* parent)
    : QObject(parent)
    , m_servers(std::move(servers))
    , m_log(log)
    , m_network(new QNetworkAccessManager(this))
{
    // A redirect would turn the POST into another request to another place; the reply is judged as
    // it arrives instead.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiClient::~ApiClient()
{
    // Requests already handed to the network (the last save of a note when its view ends) must still
    // reach the server: the manager outlives the client until they are done, at most 30 s. Their
    // completions were connected to this client and are dropped with it.
    QList<QNetworkReply*> pending = m_network->findChildren<QNetworkReply*>();
    pending.removeIf([](QNetworkReply* reply) { return reply->isFinished(); });
    if (pending.isEmpty()) {
        return;
    }
    QNetworkAccessManager* network = m_network;
    network->setParent(nullptr);
    auto remaining = std::make_shared<qsizetype>(pending.size());
    for (QNetworkReply* reply : pending) {
        connect(reply, &QNetworkReply::finished, network, [network, remaining] {
            if (--*remaining == 0) {
                network->deleteLater();
            }
        });
    }
    QTimer::singleShot(30000, network, &QObject::deleteLater);
}

void ApiClient::setToken(const QString& token)
{
    if (token == m_token) {
        return;
    }
    m_token = token;
    emit tokenChanged(token);
}

QString ApiClient::currentBaseUrl() const
{
    return m_environment == QLatin1String("prod") ? m_servers.productionBaseUrl
                                                  : m_servers.developmentBaseUrl;
}

bool ApiClient::targetsLoopback() const
{
    const QString base = currentBaseUrl();
    return baseUrlProblem(base).isEmpty() && isLoopbackHost(QUrl(base).host());
}

void ApiClient::setEnvironment(const QString& environment)
{
    m_environment = environment;
}

QString ApiClient::baseUrlProblem(const QString& baseUrl)
{
    const QUrl url(baseUrl, QUrl::StrictMode);
    if (baseUrl.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        return QStringLiteral("the API server address \"%1\" is not a valid address").arg(baseUrl);
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return {};
    }
    if (scheme == QLatin1String("http")) {
        const QString host = url.host().toLower();
        if (isLoopbackHost(host)) {
            return {};
        }
        return QStringLiteral("refusing plain http:// to the non-loopback host \"%1\"; use https://")
            .arg(host);
    }
    return QStringLiteral("the API server address must start with https:// (got \"%1\")").arg(url.scheme());
}

void ApiClient::request(const QString& endpoint, QObject* context, Callback<Json, HttpError> done)
{
    request(endpoint, Json(), context, std::move(done));
}

void ApiClient::log(const QString& endpoint, const HttpError& error, const QString& logText)
{
    if (m_log) {
        m_log->write(
            kLogSource, QStringLiteral("%1 failed (%2): %3").arg(endpoint).arg(error.code).arg(logText));
    }
}

void ApiClient::request(
    const QString& endpoint, const Json& arguments, QObject* context, Callback<Json, HttpError> done)
{
    // The configuration is read once, here; later changes affect only later requests.
    const QString base = currentBaseUrl();
    const QString token = m_token;
    // Completions run while both the caller's context and this client live: the connection below has
    // this client as its receiver, and the caller's context is checked when the reply arrives.
    QPointer<QObject> caller(context ? context : this);

    if (const QString problem = baseUrlProblem(base); !problem.isEmpty()) {
        HttpError error { QStringLiteral("HttpError"), 400, kUnusableServerText };
        log(endpoint, error, problem);
        QMetaObject::invokeMethod(
            caller, [done, error]() { done(Result<Json, HttpError>::failure(error)); }, Qt::QueuedConnection);
        return;
    }

    QNetworkRequest request(QUrl(base + QStringLiteral("/api/razedo/v1/") + endpoint));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The header goes out even without a token; a non-null empty value keeps Qt from dropping it.
    request.setRawHeader(QByteArrayLiteral("Authorization"),
        token.isEmpty() ? QByteArray("", 0) : QByteArrayLiteral("Bearer ") + token.toUtf8());
    // A reply that never comes fails like a lost connection (OperationCanceledError), so that a
    // caller that retries (a save) tries again instead of waiting for ever.
    request.setTransferTimeout(m_timeoutMs);
    const QByteArray body
        = arguments.is_null() ? QByteArrayLiteral("{}") : QByteArray::fromStdString(dumpJson(arguments));

    QNetworkReply* reply = m_network->post(request, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, endpoint, token, caller, done]() {
        reply->deleteLater();
        auto failWith = [&](int code, const QString& message, const QString& logText) {
            QString safeLog = logText;
            if (!token.isEmpty()) {
                safeLog.replace(token, QStringLiteral("<redacted>"));
            }
            HttpError error { QStringLiteral("HttpError"), code, message };
            log(endpoint, error, safeLog);
            if (caller) {
                done(Result<Json, HttpError>::failure(std::move(error)));
            }
        };

        if (isTransportError(reply->error())) {
            const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError;
            failWith(400, transportFailureText(reply->error()),
                timedOut ? QStringLiteral("no reply within %1 ms").arg(m_timeoutMs) : reply->errorString());
            return;
        }

        const QByteArray bytes = reply->readAll();
        std::optional<Json> parsed = parseBoundedJson(bytes.toStdString(), kServerReplyJsonLimits);
        if (!parsed) {
            // The body itself is never quoted: it may be anything, including a credential.
            failWith(400, kUnreadableReplyText,
                QStringLiteral("the reply is not JSON (%1 bytes)").arg(bytes.size()));
            return;
        }
        Json& value = *parsed;
        if (value.is_null() || value.is_number() || value.is_string() || value.is_boolean()) {
            failWith(400, kUnreadableReplyText,
                QStringLiteral("the reply is a JSON %1, not an object").arg(jsonKind(value)));
            return;
        }
        if (!value.is_object()) {
            failWith(500, dumpJsonQ(value),
                QStringLiteral("the reply is a JSON %1 (%2 bytes), not an object")
                    .arg(jsonKind(value))
                    .arg(bytes.size()));
            return;
        }

        const auto codeIt = value.find("code");
        const std::optional<int> code = codeIt == value.end() ? std::optional<int>(0) : integralCode(*codeIt);
        if (code && *code == 0) {
            if (caller) {
                done(Result<Json, HttpError>::success(std::move(value)));
            }
            return;
        }

        QString message;
        if (const auto msgIt = value.find("msg"); msgIt != value.end() && !msgIt->is_null()) {
            message
                = msgIt->is_string() ? QString::fromStdString(msgIt->get<std::string>()) : dumpJsonQ(*msgIt);
        }
        if (code && *code == kSessionRejectedCode && !token.isEmpty() && token == m_token) {
            // Told before the caller hears of the failure, so that whoever ends the session does so
            // before the caller reacts to it.
            m_rejectedToken = token;
            emit sessionRejected();
        }
        if (code) {
            failWith(*code, message, QStringLiteral("server code %1: %2").arg(*code).arg(message));
            return;
        }
        // A failed call whose code is not a number we can carry (text, fraction, out of range): 500,
        // with the server's words, or the code itself when there are none.
        if (message.isEmpty()) {
            message = dumpJsonQ(*codeIt);
        }
        failWith(
            500, message, QStringLiteral("non-numeric server code %1: %2").arg(dumpJsonQ(*codeIt), message));
    });
}

} // namespace kavro
