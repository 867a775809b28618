/*
 * A local HTTP server for tests that records each request and answers it with a canned reply. Each
 * connection collects bytes until the header block and the body its Content-Length announces have
 * arrived, then the request is recorded, the reply is taken from the latest matching rule or else
 * the default, and the connection is closed. With m_immediate set, the default reply goes out on
 * the first bytes, unparsed and unrecorded.
 */
#include "ScriptedPeer.h"

#include <QTcpSocket>

namespace kavro::test {

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const
{
    // Header names match regardless of case; the first one found wins, and a missing header gives
    // nullopt.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

ScriptedPeer::ScriptedPeer(QObject* parent)
    : QObject(parent)
{
    // A default reply exists before any test sets one.
    setReply(200, "{}");
    // Port 0 lets the system choose a free port on the loopback address.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this]() {
        // One signal can cover several connections, so all pending ones are taken.
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            serve(socket);
        }
    });
}

namespace {
QByteArray replyBytes(int status, const QByteArray& body, const QByteArray& contentType)
{
    // Connection: close matches the disconnect after every reply.
    return "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\nContent-Type: " + contentType
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}
} // namespace

void ScriptedPeer::setReply(int status, const QByteArray& body, const QByteArray& contentType)
{
    m_reply = replyBytes(status, body, contentType);
}

void ScriptedPeer::setReplyFor(
    const QByteArray& pathEnd, int status, const QByteArray& body, const QByteArray& contentType)
{
    // The path as sent, query included, must end with pathEnd.
    setReplyWhen([pathEnd](const RecordedRequest& request) { return request.path.endsWith(pathEnd); }, status,
        body, contentType);
}

void ScriptedPeer::setReplyWhen(std::function<bool(const RecordedRequest&)> match, int status,
    const QByteArray& body, const QByteArray& contentType)
{
    // Later rules win, since serve searches from the last one back.
    m_rules.append({ std::move(match), replyBytes(status, body, contentType) });
}

void ScriptedPeer::serve(QTcpSocket* socket)
{
    // Each connection has its own buffer, kept alive by the handler that captures it.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer]() {
        buffer->append(socket->readAll());
        if (m_immediate) {
            socket->write(m_reply);
            socket->disconnectFromHost();
            return;
        }
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        RecordedRequest request;
        // Lines are split on \n and trimmed, which also drops each \r.
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        qsizetype contentLength = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon < 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({ name, value });
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                contentLength = value.toLongLong();
            }
        }
        // With the header ending at 100 and Content-Length 13, 117 bytes must have arrived;
        // without that header the body is empty.
        if (buffer->size() < headerEnd + 4 + contentLength) {
            return; // wait for the rest of the body
        }
        request.body = buffer->mid(headerEnd + 4, contentLength);
        // Each connection carries one request, since the reply closes it.
        buffer->clear();
        m_requests.append(request);
        QByteArray reply = m_reply;
        for (auto rule = m_rules.crbegin(); rule != m_rules.crend(); ++rule) {
            if (rule->first(request)) {
                reply = rule->second;
                break;
            }
        }
        socket->write(reply);
        socket->disconnectFromHost();
    });
}

} // namespace kavro::test
