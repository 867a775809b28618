#pragma once
// The bar along the bottom edge: reset, play/pause, and the opacity and speed sliders. It slides up into
// the window when shown (225 ms) and down out of it when hidden (195 ms); while hidden or leaving it
// takes no input. Slider movements are reported at once; the view writes them to the settings. Under the
// sliders, where the presenter is: the time played so far and the reading time left at the current speed.
#include "prompter/ClockAnimation.h"

#include <QWidget>

class QLabel;
class QToolButton;

namespace kavro {

class ValueSlider;

class ControlBar : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kEnterMs = 225;
    static constexpr qint64 kExitMs = 195;

    ControlBar(Clock& clock, QWidget* parent);

    // Shows the play or the pause button.
    void setPlaying(bool playing);
    // Slider positions from the settings; no movement signal is sent for them.
    void setAlpha(double alpha);
    void setSpeed(double speed);
    // "已播 01:05 · 剩余 03:20": time played and reading time left.
    void setTimes(qint64 playedMs, qint64 remainingMs);
    QLabel* timesLabel() const { return m_times; }
    // 65 s as "01:05", an hour and more as "1:02:05".
    static QString clockText(qint64 ms);

    // Slides in or out; the bar's geometry is kept inside the parent's bottom edge.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    // Re-places the bar after the parent was resized.
    void place();

    QToolButton* resetButton() const { return m_reset; }
    QToolButton* playButton() const { return m_play; }
    ValueSlider* alphaSlider() const { return m_alpha; }
    ValueSlider* speedSlider() const { return m_speed; }

signals:
    void resetClicked();
    void playClicked();
    void pauseClicked();
    void alphaMoved(double alpha);
    void speedMoved(double speed);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int shownY() const;
    int hiddenY() const;

    ClockAnimation m_slide;
    QToolButton* m_reset;
    QToolButton* m_play;
    ValueSlider* m_alpha;
    ValueSlider* m_speed;
    QLabel* m_times;
    bool m_playing = false;
    bool m_shown = true;
};

} // namespace kavro
