#pragma once
// Ends the program the way closing its windows does, whatever asks for the end: SIGTERM or SIGINT,
// and the update service (after handing over to an installer, or to start the program again).
//
// - request(code) asks every window to close. Each main window's view holds its close back while its
//   notes are being saved (at most a few seconds, "正在保存…"), so the waiting save goes out and
//   anything not acknowledged stays in the journal. The event loop then ends with `code` once no
//   window is left, or after kLongestWaitMs whatever still stands.
// - A program to start again (the update service's relaunch) is started only after this process has
//   let go of its single-instance name (takePendingStart(), run at the very end of main), so the new
//   process does not find this one still running and hand over to it.
// - On Unix, installSignalHandlers() turns SIGTERM and SIGINT into request(0) through a self-pipe
//   read on the GUI thread; a second signal while the windows are closing ends the loop at once.
#include "host/ProcessControl.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace kavro {

class Clock;
class Timer;
class WindowManager;

class OrderlyExit : public QObject, public ProcessControl {
    Q_OBJECT
public:
    // The longest the windows may take to close: their save wait plus a margin.
    static constexpr qint64 kLongestWaitMs = 5000;

    OrderlyExit(WindowManager& windows, Clock& clock, QObject* parent = nullptr);
    ~OrderlyExit() override;

    void request(int code);
    bool isUnderWay() const { return m_code.has_value(); }

    // ProcessControl: the start is kept for startPending(); exit() is request().
    bool startDetached(const QString& program, const QStringList& arguments) override;
    void exit(int code) override;
    // What starts the program kept by startDetached() (empty when there is none); to be run once the
    // single-instance name is free.
    std::function<void()> takePendingStart();

    // SIGTERM and SIGINT call request(0) (Unix; elsewhere nothing). Once per process.
    bool installSignalHandlers();

private:
    void finishIfDone();
    void onSignal();

    WindowManager& m_windows;
    std::unique_ptr<Timer> m_deadline;
    std::optional<int> m_code;
    std::optional<std::pair<QString, QStringList>> m_pendingStart;
    QSocketNotifier* m_signals = nullptr;
};

} // namespace kavro
