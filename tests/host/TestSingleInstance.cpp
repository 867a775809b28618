// One program per user: a later launch hands over to the running one, which comes forward; nothing
// else on the socket is acted upon; a socket left behind by a crash is taken over; and the peer check
// tells the same user from another one (a child process that changed its user, when run as root).
#include "host/SingleInstance.h"
#include "host/platform/LocalPeer.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kavro;

class TestSingleInstance : public QObject {
    Q_OBJECT
private slots:
    void laterLaunchHandsOver();
    void nothingRunning();
    void secondListenerRefused();
    void malformedRequestIgnored_data();
    void malformedRequestIgnored();
    void socketLeftByACrashIsTakenOver();
    void peerUser_data();
    void peerUser();

private:
    QTemporaryDir m_dir;
    int m_n = 0;
    QString nextName() { return m_dir.filePath(QStringLiteral("instance-%1").arg(++m_n)); }
};

namespace {
// Runs `work` on another thread while this one keeps serving events; its result once done.
template <typename Work> auto whileServing(Work work)
{
    auto future = std::async(std::launch::async, work);
    while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return future.get();
}

sockaddr_un unixAddress(const QString& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    qstrncpy(address.sun_path, bytes.constData(), sizeof(address.sun_path));
    return address;
}
} // namespace

void TestSingleInstance::laterLaunchHandsOver()
{
    const QString name = nextName();
    SingleInstance running(name);
    QVERIFY(running.listen());
    QSignalSpy activated(&running, &SingleInstance::activationRequested);
    QVERIFY(whileServing([name] { return SingleInstance(name).handOver(); }));
    QTRY_COMPARE(activated.size(), 1);
    // And again: every later launch is heard.
    QVERIFY(whileServing([name] { return SingleInstance(name).handOver(); }));
    QTRY_COMPARE(activated.size(), 2);
}

void TestSingleInstance::nothingRunning()
{
    QVERIFY(!SingleInstance(nextName()).handOver(500));
}

void TestSingleInstance::secondListenerRefused()
{
    const QString name = nextName();
    SingleInstance first(name);
    QVERIFY(first.listen());
    QString error;
    QVERIFY(!whileServing([name, &error] {
        SingleInstance second(name);
        const bool listening = second.listen();
        error = second.error();
        return listening;
    }));
    QVERIFY(!error.isEmpty());
    // The first one still serves.
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    QVERIFY(whileServing([name] { return SingleInstance(name).handOver(); }));
    QTRY_COMPARE(activated.size(), 1);
}

void TestSingleInstance::malformedRequestIgnored_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("other line") << QByteArray("hello\n");
    QTest::newRow("request with extra") << QByteArray("kavro:activate now\n");
    QTest::newRow("endless line") << QByteArray(4096, 'a');
}

void TestSingleInstance::malformedRequestIgnored()
{
    QFETCH(QByteArray, request);
    const QString name = nextName();
    SingleInstance running(name);
    QVERIFY(running.listen());
    QSignalSpy activated(&running, &SingleInstance::activationRequested);
    const QByteArray answer = whileServing([name, request] {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(2000)) {
            return QByteArray("no connection");
        }
        socket.write(request);
        socket.waitForBytesWritten(2000);
        socket.waitForReadyRead(1000);
        return socket.readAll();
    });
    QVERIFY(answer.isEmpty());
    QCoreApplication::processEvents();
    QCOMPARE(activated.size(), 0);
}

void TestSingleInstance::socketLeftByACrashIsTakenOver()
{
    // A socket file nobody listens on, as a crashed program leaves it.
    const QString name = nextName();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    const sockaddr_un address = unixAddress(name);
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFile::exists(name));
    QVERIFY(!SingleInstance(name).handOver(500));

    SingleInstance running(name);
    QVERIFY2(running.listen(), qPrintable(running.error()));
    QSignalSpy activated(&running, &SingleInstance::activationRequested);
    QVERIFY(whileServing([name] { return SingleInstance(name).handOver(); }));
    QTRY_COMPARE(activated.size(), 1);
}

void TestSingleInstance::peerUser_data()
{
    QTest::addColumn<bool>("otherUser");
    QTest::newRow("same user") << false;
    QTest::newRow("another user") << true;
}

void TestSingleInstance::peerUser()
{
    QFETCH(bool, otherUser);
    if (otherUser && geteuid() != 0) {
        QSKIP("needs root to connect as another user");
    }
    // An open listening socket (the owner-only access of the real one would keep the other user out
    // before the peer check is reached).
    QTemporaryDir open;
    QVERIFY(::chmod(QFile::encodeName(open.path()).constData(), 0777) == 0);
    const QString path = open.filePath(QStringLiteral("s"));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = unixAddress(path);
    QCOMPARE(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0777) == 0);
    QCOMPARE(::listen(listener, 1), 0);

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (otherUser && setuid(65534) != 0) {
            _exit(3);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
            _exit(4);
        }
        char byte = 0;
        (void)::read(fd, &byte, 1); // until the parent has looked
        _exit(0);
    }
    const int accepted = ::accept(listener, nullptr, nullptr);
    QVERIFY(accepted >= 0);
    const std::optional<bool> same = localPeerIsSameUser(accepted);
    ::close(accepted);
    ::close(listener);
    int status = 0;
    waitpid(child, &status, 0);
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(same.has_value());
    QCOMPARE(*same, !otherUser);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
