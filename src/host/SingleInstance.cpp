#include "host/SingleInstance.h"

#include "host/platform/LocalPeer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <memory>

namespace kavro {

namespace {
constexpr qsizetype kMaxRequestBytes = 64;
}

QString SingleInstance::defaultServerName(const QString& identifier)
{
#if defined(Q_OS_UNIX)
    // The runtime folder is the user's own (mode 0700), so the socket cannot be reached or squatted by
    // others.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        return QDir(runtime).filePath(identifier + QStringLiteral(".instance"));
    }
#endif
    // A pipe name of its own per user (the user name hashed: it may hold characters a name cannot).
    const QByteArray user = qEnvironmentVariable("USERNAME", qEnvironmentVariable("USER")).toUtf8();
    return identifier + QStringLiteral(".instance.")
        + QString::fromLatin1(QCryptographicHash::hash(user, QCryptographicHash::Sha256).toHex().left(16));
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent)
    , m_serverName(std::move(serverName))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::handOver(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_serverName);
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    socket.write(kActivateRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < kMaxRequestBytes) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            break;
        }
        answer += socket.readAll();
    }
    return answer == kAcknowledgement;
}

bool SingleInstance::listen()
{
    if (m_server) {
        return true;
    }
    // Never listen over a live program: with owner-only access the server is bound elsewhere and
    // renamed into place, which would silently replace the running program's socket.
    {
        QLocalSocket probe;
        probe.connectToServer(m_serverName);
        if (probe.waitForConnected(500)) {
            m_error = QStringLiteral("another instance is listening on %1").arg(m_serverName);
            return false;
        }
    }
    // Whatever is left under the name (a crashed program's socket) answers nobody: take it over.
    QLocalServer::removeServer(m_serverName);
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_serverName)) {
        m_error = server->errorString();
        return false;
    }
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, [this]() {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            serve(socket);
        }
    });
    return true;
}

void SingleInstance::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (localPeerIsSameUser(socket->socketDescriptor()) == false) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer]() {
        *buffer += socket->readAll();
        if (!buffer->contains('\n') && buffer->size() < kMaxRequestBytes) {
            return; // wait for the rest of the line
        }
        const bool valid = *buffer == kActivateRequest;
        buffer->clear();
        if (!valid) {
            socket->abort();
            return;
        }
        socket->write(kAcknowledgement);
        socket->flush();
        socket->disconnectFromServer();
        emit activationRequested();
    });
}

} // namespace kavro
