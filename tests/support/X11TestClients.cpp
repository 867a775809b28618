/*
 * Runs outside processes for X tests. xdotool runs as a blocking child to type or hold keys. Two
 * helper processes belong to small classes that start them in their constructors and end them in
 * their destructors. The focused-window helper's output is read line by line: a line starting with
 * "window " sets the window id, and every other line is kept as a press. The grabber's first
 * output line is its result.
 */
#include "support/X11TestClients.h"

#include <QDeadlineTimer>
#include <QtTest>

namespace kavro::test {

bool typeKeys(const QString& keys)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
        { QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30"), keys });
    // False on a timeout, a crash or a nonzero exit; if xdotool never started, waitForFinished
    // also returns false.
    return xdotool.waitForFinished(5000) && xdotool.exitStatus() == QProcess::NormalExit
        && xdotool.exitCode() == 0;
}

bool holdKeys(const QString& keys, int ms)
{
    QProcess xdotool;
    // One xdotool call does keydown, sleep and keyup; the sleep is given in seconds, so 500 ms
    // becomes "0.5".
    xdotool.start(QStringLiteral("xdotool"),
        { QStringLiteral("keydown"), keys, QStringLiteral("sleep"), QString::number(ms / 1000.0),
            QStringLiteral("keyup"), keys });
    // The hold time is added to the usual five seconds of waiting.
    return xdotool.waitForFinished(5000 + ms) && xdotool.exitStatus() == QProcess::NormalExit
        && xdotool.exitCode() == 0;
}

X11FocusedWindow::X11FocusedWindow(const QString& helperPath)
{
    // The helper's standard error goes straight to the test's own, leaving only its standard
    // output to be read here.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(helperPath, { QStringLiteral("window") });
}

X11FocusedWindow::~X11FocusedWindow()
{
    m_process.kill();
    m_process.waitForFinished(2000);
}

void X11FocusedWindow::readOutput()
{
    while (m_process.canReadLine()) {
        const QString line = QString::fromLatin1(m_process.readLine()).trimmed();
        // mid(7) skips the "window " prefix; an id that is not a number reads as 0, so waitReady
        // keeps waiting.
        if (line.startsWith(QLatin1String("window ")))
            m_windowId = line.mid(7).toUInt();
        else
            m_lines << line;
    }
}

bool X11FocusedWindow::waitReady(int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // Each poll waits only briefly, so qWaitFor can process events between polls.
            m_process.waitForReadyRead(10);
            readOutput();
            return m_windowId != 0;
        },
        timeoutMs);
}

QStringList X11FocusedWindow::presses()
{
    m_process.waitForReadyRead(10);
    readOutput();
    return m_lines;
}

bool X11FocusedWindow::hasPress(unsigned keySym)
{
    // The trailing space keeps a search for 0x20 from matching a line for 0x200.
    const QString prefix = QStringLiteral("press 0x%1 ").arg(keySym, 0, 16);
    for (const QString& line : presses())
        if (line.startsWith(prefix))
            return true;
    return false;
}

bool X11FocusedWindow::waitForPress(unsigned keySym, int timeoutMs)
{
    return QTest::qWaitFor([&] { return hasPress(keySym); }, timeoutMs);
}

X11KeyGrabber::X11KeyGrabber(const QString& helperPath, unsigned x11Mask, unsigned keySym)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(
        helperPath, { QStringLiteral("grab"), QString::number(x11Mask), QString::number(keySym) });
}

X11KeyGrabber::~X11KeyGrabber()
{
    // If the helper has not ended two seconds after its input closes, it is killed.
    m_process.closeWriteChannel(); // the helper lets go of its grab and ends
    if (!m_process.waitForFinished(2000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QString X11KeyGrabber::waitResult(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Polls in 50 ms steps until a whole line has arrived or the deadline passes; a line without
    // its newline gives an empty result.
    while (!m_process.canReadLine() && !deadline.hasExpired())
        m_process.waitForReadyRead(50);
    return m_process.canReadLine() ? QString::fromLatin1(m_process.readLine()).trimmed() : QString();
}

} // namespace kavro::test
