/*
 * Implements the scripted server: each accepted connection is parented to the server and served on
 * every readyRead, the request head is parsed and recorded, and the route for its path decides the
 * reply's status, body and framing. Paths without a route get a 404 with a plain-text body.
 */
#include "UpdateTestServer.h"

#include <QTcpSocket>

namespace kavro::test {

// Header names compare case-insensitively; with duplicate names the first match wins.
std::optional<QByteArray> UpdateTestServer::Request::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

UpdateTestServer::UpdateTestServer(QObject* parent)
    : QObject(parent)
{
    // Port 0 lets the system pick a free port, which port() and url() then report.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // Parenting the socket to the server ties its lifetime to the server's.
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

QString UpdateTestServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

QList<UpdateTestServer::Request> UpdateTestServer::requestsFor(const QByteArray& path) const
{
    QList<Request> found;
    for (const Request& request : m_requests) {
        if (request.path == path)
            found << request;
    }
    return found;
}

void UpdateTestServer::serve(QTcpSocket* socket)
{
    // A request head may arrive in pieces, so the bytes received so far are kept in a dynamic
    // property on the socket until the blank line ending the head appears.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", QByteArray());
    // Splitting on "\n" leaves "\r" at each line's end; trimmed() removes it from the request line
    // and from header names and values.
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    Request request;
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Lines without a colon, or starting with one, are skipped.
        if (colon > 0)
            request.headers.append({ lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed() });
    }
    m_requests.append(request);

    const auto found = m_routes.constFind(request.path);
    Route route = found != m_routes.constEnd() ? *found : Route { 404, "not found", "text/plain" };
    // The request is still recorded, but nothing is written and the connection stays open.
    if (route.framing == Framing::NoAnswer)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " Scripted\r\n";
    head += "Content-Type: " + route.contentType + "\r\n";
    head += "Connection: close\r\n";
    if (route.framing == Framing::Chunked) {
        head += "Transfer-Encoding: chunked\r\n\r\n";
        socket->write(head);
        // Example: a 12000-byte body with chunkBytes 5000 goes out as chunks of 5000, 5000 and
        // 2000 bytes with hex sizes 1388, 1388 and 7d0, then the zero-size chunk ends the body.
        for (qsizetype at = 0; at < route.body.size(); at += route.chunkBytes) {
            const QByteArray chunk = route.body.mid(at, route.chunkBytes);
            socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        }
        socket->write("0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    // announcedLength lets a route claim a length its body does not match.
    head += "Content-Length: " + QByteArray::number(route.announcedLength.value_or(route.body.size()))
        + "\r\n\r\n";
    socket->write(head);
    // Only the first chunkBytes of the body follow the headers, and the socket stays open with
    // nothing more sent.
    if (route.framing == Framing::HeadersThenStall) {
        socket->write(route.body.left(route.chunkBytes));
        return;
    }
    // A 204 reply sends headers only.
    if (route.status != 204)
        socket->write(route.body);
    socket->disconnectFromHost();
}

} // namespace kavro::test
