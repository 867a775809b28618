#include "prompter/widgets/ProgressStrip.h"

#include "prompter/widgets/PrompterStyle.h"

#include <QPainter>
#include <algorithm>

namespace kavro {

ProgressStrip::ProgressStrip(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_animation(clock)
{
    setFixedHeight(kHeight);
    // Both colours are opaque and fill the strip: its repaints need nothing behind it painted first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ProgressStrip::setProgress(double percent)
{
    percent = std::clamp(percent, 0.0, 100.0);
    if (percent == m_target) {
        return;
    }
    m_target = percent;
    m_animation.start(m_shown, m_target, kTransitionMs, QEasingCurve::Linear, [this](double value) {
        m_shown = value;
        update();
    });
}

void ProgressStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), prompter::kPrimaryTrack);
    painter.fillRect(QRectF(0, 0, width() * m_shown / 100.0, height()), prompter::kPrimary);
}

} // namespace kavro
