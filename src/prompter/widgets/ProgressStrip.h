#pragma once
// The 4 px progress bar along the top edge: primary-coloured fill over a half-bright track. A new value
// is reached over 400 ms (linear), driven by the injected clock.
#include "prompter/ClockAnimation.h"

#include <QWidget>

namespace kavro {

class ProgressStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 4;
    static constexpr qint64 kTransitionMs = 400;

    ProgressStrip(Clock& clock, QWidget* parent = nullptr);

    // Target value in percent, 0..100.
    void setProgress(double percent);
    double progress() const { return m_target; }
    // What is painted right now (moves towards progress() during the transition).
    double shownProgress() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClockAnimation m_animation;
    double m_target = 0;
    double m_shown = 0;
};

} // namespace kavro
