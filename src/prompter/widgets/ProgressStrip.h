#pragma once
// The 4 px progress bar along the top edge: primary-coloured fill over a half-bright track. A new value
// is reached over 400 ms (linear), driven by the injected clock.
//
// The fill's edge is a whole pixel (the rounded fill width), and the strip repaints only the columns
// between the edge it shows and the new one, only when that edge moves, and at most once per frame
// (~16 ms). While playing a long note the value creeps by a small fraction of a pixel per tick, so most
// ticks repaint nothing here and no frame timer runs between the edge's moves.
#include "host/Clock.h"

#include <QWidget>
#include <memory>

namespace kavro {

class ProgressStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 4;
    static constexpr qint64 kTransitionMs = 400;
    static constexpr qint64 kFrameMs = 16;

    ProgressStrip(Clock& clock, QWidget* parent = nullptr);
    ~ProgressStrip() override;

    // Target value in percent, 0..100.
    void setProgress(double percent);
    double progress() const { return m_target; }
    // The value on its way to progress() right now (linear over kTransitionMs from the value shown when
    // the target last changed).
    double shownProgress() const;
    // The fill width in pixels for `percent` at the current width: what the strip draws.
    int fillWidthFor(double percent) const;
    // The fill width last drawn (or about to be drawn by a pending repaint).
    int fillWidth() const { return m_fillWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Brings the drawn edge to the shown value (repainting the columns in between) and sets the frame
    // timer for the moment the edge moves next, if it moves again in this transition.
    void follow();
    qint64 nextEdgeMoveMs() const;

    Clock& m_clock;
    std::unique_ptr<Timer> m_frame;
    double m_from = 0;
    double m_target = 0;
    qint64 m_startMs = 0;
    qint64 m_lastFrameMs = 0;
    bool m_moving = false;
    int m_fillWidth = 0;
};

} // namespace kavro
