#include "prompter/widgets/ProgressStrip.h"

#include "prompter/widgets/PrompterStyle.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kavro {

ProgressStrip::ProgressStrip(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_frame(clock.createTimer())
{
    setFixedHeight(kHeight);
    // Both colours are opaque and fill the strip: its repaints need nothing behind it painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_frame->setCallback([this] { follow(); });
}

ProgressStrip::~ProgressStrip() = default;

void ProgressStrip::setProgress(double percent)
{
    percent = std::clamp(percent, 0.0, 100.0);
    if (percent == m_target) {
        return;
    }
    m_from = shownProgress();
    m_target = percent;
    m_startMs = m_clock.monotonicMs();
    follow();
}

double ProgressStrip::shownProgress() const
{
    const qint64 elapsed = m_clock.monotonicMs() - m_startMs;
    if (elapsed >= kTransitionMs || m_from == m_target) {
        return m_target;
    }
    return m_from
        + (m_target - m_from) * static_cast<double>(qMax<qint64>(0, elapsed))
        / static_cast<double>(kTransitionMs);
}

int ProgressStrip::fillWidthFor(double percent) const
{
    return std::clamp(qRound(width() * percent / 100.0), 0, qMax(0, width()));
}

void ProgressStrip::follow()
{
    const qint64 now = m_clock.monotonicMs();
    const int edge = fillWidthFor(shownProgress());
    if (edge != m_fillWidth) {
        const int left = std::min(edge, m_fillWidth);
        update(QRect(left, 0, std::max(edge, m_fillWidth) - left, height()));
        m_fillWidth = edge;
        m_lastFrameMs = now;
    }
    const qint64 next = nextEdgeMoveMs();
    if (next < 0) {
        m_frame->stop();
        return;
    }
    // A frame at most every kFrameMs, but the last one exactly when the transition ends.
    const qint64 due = std::max({ next, m_lastFrameMs + kFrameMs, now + 1 });
    m_frame->start(std::min(due, std::max(m_startMs + kTransitionMs, now + 1)) - now);
}

qint64 ProgressStrip::nextEdgeMoveMs() const
{
    const int endEdge = fillWidthFor(m_target);
    if (endEdge == m_fillWidth || width() <= 0 || m_from == m_target) {
        return -1; // the value moves monotonically: an edge equal at both ends stays put in between
    }
    const qint64 end = m_startMs + kTransitionMs;
    // The value at which the rounded edge first leaves the drawn one, in the direction of travel.
    const double half = endEdge > m_fillWidth ? 0.5 : -0.5;
    const double boundary = (m_fillWidth + half) * 100.0 / width();
    const double fraction = (boundary - m_from) / (m_target - m_from);
    const auto at = m_startMs + static_cast<qint64>(std::ceil(fraction * static_cast<double>(kTransitionMs)));
    return std::clamp(at, m_startMs, end);
}

void ProgressStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), prompter::kPrimaryTrack);
    painter.fillRect(QRect(0, 0, m_fillWidth, height()), prompter::kPrimary);
}

void ProgressStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_fillWidth = fillWidthFor(shownProgress());
    update();
    follow();
}

} // namespace kavro
