#pragma once
// Starts the built kavro-server on a free loopback port with a database in a temporary folder, and
// reads what it prints (the bound address, the development SMS codes).
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace kavro::test {

class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess() { stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // True once the server printed the address it listens on.
    bool start(const QStringList& extraArguments = {})
    {
        if (!m_dir.isValid()) {
            return false;
        }
        m_process.setProgram(QStringLiteral(KAVRO_SERVER_PATH));
        m_process.setArguments(QStringList { QStringLiteral("--port"), QStringLiteral("0"),
                                   QStringLiteral("--db"), m_dir.filePath(QStringLiteral("server.sqlite3")) }
            + extraArguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
        return waitFor(
            listening, [this](const QRegularExpressionMatch& m) { m_port = m.captured(1).toUShort(); });
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    // Ends the server at once with SIGKILL, as a crash would; start() brings it back on the same database.
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QString databasePath() const { return m_dir.filePath(QStringLiteral("server.sqlite3")); }

    quint16 port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QString output() const { return m_output; }

    // The last SMS code printed for `phone` after the output seen so far; empty after the timeout.
    QString smsCode(const QString& phone, int timeoutMs = 5000)
    {
        const QRegularExpression pattern(QStringLiteral("SMS code for %1: (\\d{4})").arg(phone));
        QString code;
        waitFor(
            pattern, [&code](const QRegularExpressionMatch& m) { code = m.captured(1); }, timeoutMs);
        return code;
    }

    // True once the server printed a line matching `pattern` (after what earlier waits consumed).
    bool waitForOutput(const QString& pattern, int timeoutMs = 5000)
    {
        return waitFor(
            QRegularExpression(pattern), [](const QRegularExpressionMatch&) {}, timeoutMs);
    }

private:
    template <typename OnMatch>
    bool waitFor(const QRegularExpression& pattern, OnMatch onMatch, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (true) {
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
            // Only output after what an earlier wait consumed counts, so an old code is never reused.
            QRegularExpressionMatchIterator it = pattern.globalMatch(m_output, m_consumed);
            QRegularExpressionMatch last;
            while (it.hasNext()) {
                last = it.next();
            }
            if (last.hasMatch()) {
                m_consumed = last.capturedEnd();
                onMatch(last);
                return true;
            }
            if (deadline.hasExpired() || m_process.state() != QProcess::Running) {
                return false;
            }
            m_process.waitForReadyRead(50);
        }
    }

    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
    qsizetype m_consumed = 0;
    quint16 m_port = 0;
};

} // namespace kavro::test
