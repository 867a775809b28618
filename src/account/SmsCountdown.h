#pragma once
// The wait before another SMS code may be requested. The moment it ends is stored under
// "codeCountdown" (milliseconds since the Unix epoch), so the wait survives leaving the panel,
// closing the window and restarting the program; this object turns it into whole seconds left,
// recomputed at once and every 1,000 ms while the moment lies ahead. One lives with each SMS panel.
#include "host/Clock.h"

#include <QObject>
#include <memory>

namespace kavro {

class SettingsStore;

class SmsCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kWaitMs = 60'000;
    static constexpr qint64 kTickMs = 1'000;

    // Starts counting at once when the stored moment lies in the future.
    SmsCountdown(SettingsStore& store, Clock& clock, QObject* parent = nullptr);
    ~SmsCountdown() override;

    // Whole seconds left; 0 when the send button should show.
    int secondsLeft() const { return m_secondsLeft; }
    bool isRunning() const { return m_secondsLeft > 0; }

    // Whole seconds that lie fully ahead of `nowMs`: 59 right after a 60,000 ms wait was stored,
    // 0 once at most one second is left.
    static int secondsLeftAt(qint64 momentMs, qint64 nowMs);

signals:
    void secondsLeftChanged(int secondsLeft);

private:
    void restart();
    void tick();
    void setSecondsLeft(int seconds);

    SettingsStore& m_store;
    Clock& m_clock;
    std::unique_ptr<Timer> m_timer;
    qint64 m_moment = 0;
    int m_secondsLeft = 0;
};

} // namespace kavro
