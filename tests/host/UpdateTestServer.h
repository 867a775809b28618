#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update tests: each path answers with a scripted status,
// body and framing (Content-Length, chunked, or headers and then silence), and every request is
// recorded. Runs on the test's thread; the client under test is asynchronous, so both make progress
// while the test waits for an outcome.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <optional>

namespace kavro::test {

class UpdateTestServer : public QObject {
    Q_OBJECT
public:
    enum class Framing {
        ContentLength, // the whole body with its length
        Chunked, // no length: chunks of `chunkBytes`
        HeadersThenStall, // the headers (with the body's length) and the first `chunkBytes`, then nothing
        NoAnswer, // the connection is accepted and nothing is ever sent
    };
    struct Route {
        Route(int status = 200, QByteArray body = {}, QByteArray contentType = "application/json",
            Framing framing = Framing::ContentLength, qsizetype chunkBytes = 5000)
            : status(status)
            , body(std::move(body))
            , contentType(std::move(contentType))
            , framing(framing)
            , chunkBytes(chunkBytes)
        {
        }
        int status;
        QByteArray body;
        QByteArray contentType;
        Framing framing;
        qsizetype chunkBytes;
        std::optional<qint64> announcedLength; // a Content-Length other than the body's
    };
    struct Request {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        std::optional<QByteArray> header(const QByteArray& name) const;
    };

    explicit UpdateTestServer(QObject* parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const;

    void setRoute(const QByteArray& path, Route route) { m_routes[path] = std::move(route); }
    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsFor(const QByteArray& path) const;

private:
    void serve(class QTcpSocket* socket);

    QTcpServer m_server;
    QMap<QByteArray, Route> m_routes;
    QList<Request> m_requests;
};

} // namespace kavro::test
