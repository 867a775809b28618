#include "OrderlyExit.h"

#include "host/Clock.h"
#include "host/widgets/WindowManager.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <utility>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kavro {

namespace {
#ifdef Q_OS_UNIX
int signalPipe[2] = { -1, -1 };

void onQuitSignal(int)
{
    // Only what is safe in a signal handler: one byte into the pipe; the GUI thread does the rest.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}
#endif
} // namespace

OrderlyExit::OrderlyExit(WindowManager& windows, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_windows(windows)
    , m_deadline(clock.createTimer())
{
    m_deadline->setRepeating(false);
    m_deadline->setCallback([this] {
        if (m_code) {
            QCoreApplication::exit(*m_code);
        }
    });
    connect(&m_windows, &WindowManager::windowClosed, this, &OrderlyExit::finishIfDone);
}

OrderlyExit::~OrderlyExit()
{
#ifdef Q_OS_UNIX
    if (m_signals) {
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGINT, SIG_DFL);
    }
#endif
}

void OrderlyExit::request(int code)
{
    if (m_code) {
        return;
    }
    m_code = code;
    m_deadline->start(kLongestWaitMs);
    // A window that holds its close (saves under way) closes by itself once they are done.
    for (const QString& label : m_windows.labels()) {
        m_windows.close(label);
    }
    finishIfDone();
}

void OrderlyExit::finishIfDone()
{
    if (m_code && m_windows.labels().isEmpty()) {
        m_deadline->stop();
        QCoreApplication::exit(*m_code);
    }
}

bool OrderlyExit::startDetached(const QString& program, const QStringList& arguments)
{
    // Started once this process has ended its windows and let go of its name (see the header); what
    // can be checked now is whether there is a program to start at all.
    const QFileInfo file(program);
    if (!file.isFile() || !file.isExecutable()) {
        return false;
    }
    m_pendingStart.emplace(program, arguments);
    return true;
}

void OrderlyExit::exit(int code)
{
    request(code);
}

std::function<void()> OrderlyExit::takePendingStart()
{
    const auto start = std::exchange(m_pendingStart, std::nullopt);
    if (!start) {
        return {};
    }
    return [start] { QProcess::startDetached(start->first, start->second); };
}

bool OrderlyExit::installSignalHandlers()
{
#ifdef Q_OS_UNIX
    if (m_signals || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return false;
    }
    for (const int end : signalPipe) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    m_signals = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(m_signals, &QSocketNotifier::activated, this, &OrderlyExit::onSignal);
    struct sigaction action { };
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
#else
    return false;
#endif
}

void OrderlyExit::onSignal()
{
#ifdef Q_OS_UNIX
    char bytes[16];
    while (::read(signalPipe[1], bytes, sizeof bytes) > 0) { }
#endif
    if (m_code) {
        QCoreApplication::exit(*m_code); // asked again: the journal keeps whatever is still unsent
        return;
    }
    request(0);
}

} // namespace kavro
