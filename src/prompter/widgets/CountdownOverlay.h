#pragma once
// The 3-2-1 shown large in the middle of the prompter before playback starts from the top, so that the
// presenter, already on camera, knows when the text begins to move. It counts on the injected Clock (one
// number a second), takes no mouse input and runs `done` when the last number has been shown.
#include "host/Clock.h"

#include <QWidget>
#include <functional>
#include <memory>

namespace kavro {

class CountdownOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSeconds = 3;
    static constexpr qint64 kStepMs = 1000;
    static constexpr int kSize = 160;

    CountdownOverlay(Clock& clock, QWidget* parent);
    ~CountdownOverlay() override;

    // Shows kSeconds, kSeconds − 1, … 1, a second each, then hides and runs `done`. Starting again
    // starts over.
    void start(std::function<void()> done);
    // Hides without running `done`.
    void cancel();
    bool isRunning() const { return m_number > 0; }
    // The number shown (0 while not running).
    int number() const { return m_number; }
    // Keeps the overlay in the middle of its parent.
    void place();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step();

    std::unique_ptr<Timer> m_timer;
    std::function<void()> m_done;
    int m_number = 0;
};

} // namespace kavro
