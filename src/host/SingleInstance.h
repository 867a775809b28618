#pragma once
// One running program per user. The first launch listens on a local socket whose name belongs to the
// user (a socket file in the user's runtime folder on Unix, a pipe named after the user elsewhere),
// created for its owner only; a later launch connects, asks the running program to come forward and
// ends. The running program acts only on a well-formed request from a peer of the same user.
//
// A socket left behind by a program that crashed is recognised (nobody answers on it) and replaced.
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace kavro {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kActivateRequest = "kavro:activate\n";
    static constexpr const char* kAcknowledgement = "kavro:ok\n";

    // The per-user server name for the program `identifier` ("com.kavro.teleprompter").
    static QString defaultServerName(const QString& identifier);

    explicit SingleInstance(QString serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Blocking, for the start of a launch: asks a running program to come forward. True when it
    // acknowledged (this launch should end); false when none is running or it did not answer in time.
    bool handOver(int timeoutMs = 3000);
    // Becomes the running program; false (see error()) when the name cannot be taken.
    bool listen();
    QString error() const { return m_error; }
    const QString& serverName() const { return m_serverName; }

signals:
    // A later launch of the same user asked this program to come forward.
    void activationRequested();

private:
    void serve(QLocalSocket* socket);

    const QString m_serverName;
    QLocalServer* m_server = nullptr;
    QString m_error;
};

} // namespace kavro
