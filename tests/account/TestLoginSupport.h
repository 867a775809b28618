#pragma once
// Shared pieces of the login tests: kavro-server on a free loopback port whose console is read to
// count the requests that reached it and to pick up SMS codes; the QR confirm page's POST; a login
// context that records toasts and route changes.
#include "account/ApiClient.h"
#include "account/LoginController.h"
#include "account/widgets/LoginNotices.h"
#include "host/DiagnosticLog.h"
#include "host/NetworkStatus.h"
#include "host/SettingsStore.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

namespace kavro::test {

class LoginServer {
public:
    ~LoginServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    bool start()
    {
        m_process.setProgram(QStringLiteral(KAVRO_SERVER_PATH));
        m_process.setArguments({ QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
            m_dir.filePath(QStringLiteral("server.sqlite3")) });
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            read();
            const auto match = listening.match(m_output);
            if (match.hasMatch()) {
                m_port = match.captured(1).toUShort();
                return true;
            }
            m_process.waitForReadyRead(50);
        }
        return false;
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // How many calls of `endpoint` the server has answered so far.
    int count(const QString& endpoint)
    {
        read();
        return int(
            m_output.count(QStringLiteral("POST /api/razedo/v1/") + endpoint + QStringLiteral(" -> ")));
    }

    // Runs the event loop until `count(endpoint)` reaches `n` (false on timeout).
    bool waitForCount(const QString& endpoint, int n, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (count(endpoint) < n && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_process.waitForReadyRead(10);
        }
        return count(endpoint) >= n;
    }

    QString smsCode(const QString& phone)
    {
        const QRegularExpression pattern(QStringLiteral("SMS code for %1: (\\d{4})").arg(phone));
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            read();
            QString last;
            for (auto it = pattern.globalMatch(m_output); it.hasNext();) {
                last = it.next().captured(1);
            }
            if (!last.isEmpty()) {
                return last;
            }
            m_process.waitForReadyRead(50);
        }
        return {};
    }

    // What a person does on the confirm page: POST the ticket with a user name.
    bool confirm(const QString& confirmUrl, const QString& name)
    {
        const QUrl url(confirmUrl);
        const QString ticket = QUrlQuery(url).queryItemValue(QStringLiteral("ticket"));
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(baseUrl() + QStringLiteral("/weixin/confirm")));
        request.setHeader(
            QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("ticket"), ticket);
        form.addQueryItem(QStringLiteral("name"), name);
        QNetworkReply* reply = network.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
        QDeadlineTimer deadline(10000);
        while (!reply->isFinished() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        const QString page = QString::fromUtf8(reply->readAll());
        delete reply;
        return page.contains(QStringLiteral("已确认登录"));
    }

    QString output()
    {
        read();
        return m_output;
    }

private:
    void read() { m_output += QString::fromUtf8(m_process.readAllStandardOutput()); }

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
    quint16 m_port = 0;
};

// Records what the login screen does to its window.
struct LoginRecorder {
    QStringList routes; // every replaceRoute call
    QList<QPair<QString, bool>> toasts; // text, success style
    // The network the screen sees: setOnline() announces a change like the system status does.
    struct Network final : NetworkStatus {
        bool online = true;
        bool isOnline() const override { return online; }
        void setOnline(bool value)
        {
            online = value;
            emit onlineChanged(value);
        }
    } network;

    LoginContext context(SettingsStore& store, ApiClient& api, Clock& clock, DiagnosticLog* log = nullptr)
    {
        LoginContext c;
        c.store = &store;
        c.api = &api;
        c.clock = &clock;
        c.log = log;
        c.replaceRoute = [this](const QString& route) { routes.append(route); };
        c.notify = [this](const LoginNotice& notice) {
            toasts.append({ loginNoticeText(notice), notice.success() });
        };
        c.network = &network;
        return c;
    }
};

// What every login test stands on: its own settings and store, virtual time, a client of the server at
// `baseUrl`, and a recorder of what the screen does.
struct LoginRig {
    explicit LoginRig(const QString& baseUrl)
        : api(ApiServers { baseUrl, baseUrl }, nullptr)
    {
    }
    LoginContext context() { return recorder.context(*store, api, clock); }

    TempSettings settings;
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    VirtualClock clock;
    ApiClient api;
    LoginRecorder recorder;
};

} // namespace kavro::test
