#pragma once
// A one-shot HTTP peer on 127.0.0.1 for client tests: records every raw request it receives and
// answers each with the scripted reply bytes, then closes the connection.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <optional>

namespace kavro::test {

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent, values trimmed
    QByteArray body;

    // nullopt when the header was not sent at all (an empty value is still "sent").
    std::optional<QByteArray> header(const QByteArray& name) const;
};

class ScriptedPeer : public QObject {
    Q_OBJECT
public:
    explicit ScriptedPeer(QObject* parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    // A reply with this status line code and body (Content-Type application/json unless given).
    void setReply(int status, const QByteArray& body, const QByteArray& contentType = "application/json");
    // A reply for requests whose path ends with `pathEnd` (e.g. the endpoint name), before the general one.
    void setReplyFor(const QByteArray& pathEnd, int status, const QByteArray& body,
        const QByteArray& contentType = "application/json");
    // A reply for the requests `match` picks; the latest rule that matches wins.
    void setReplyWhen(std::function<bool(const RecordedRequest&)> match, int status, const QByteArray& body,
        const QByteArray& contentType = "application/json");
    // Exactly these bytes, nothing added.
    void setRawReply(const QByteArray& bytes) { m_reply = bytes; }
    // Answer the first bytes that arrive at once, without waiting for an HTTP request (for a client
    // that speaks TLS to a plain peer).
    void setAnswerImmediately(bool on) { m_immediate = on; }

    const QList<RecordedRequest>& requests() const { return m_requests; }

private:
    void serve(class QTcpSocket* socket);

    QTcpServer m_server;
    QByteArray m_reply;
    QList<QPair<std::function<bool(const RecordedRequest&)>, QByteArray>> m_rules; // newest last
    bool m_immediate = false;
    QList<RecordedRequest> m_requests;
};

} // namespace kavro::test
