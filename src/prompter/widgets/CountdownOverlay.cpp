/*
 * Runs the countdown on a repeating timer from the injected clock. start() resets the number to
 * kSeconds and shows the overlay. Each tick lowers the number and repaints, and the tick that
 * reaches 0 stops the timer, hides the overlay and runs the callback once. cancel() clears both
 * the number and the callback.
 */
#include "prompter/widgets/CountdownOverlay.h"

#include <QPainter>

namespace kavro {

CountdownOverlay::CountdownOverlay(Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_timer(clock.createTimer())
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer->setRepeating(true);
    m_timer->setCallback([this] { step(); });
    resize(kSize, kSize);
    hide();
}

CountdownOverlay::~CountdownOverlay() = default;

void CountdownOverlay::start(std::function<void()> done)
{
    m_done = std::move(done);
    m_number = kSeconds;
    place();
    show();
    raise();
    update();
    m_timer->start(kStepMs);
}

void CountdownOverlay::cancel()
{
    m_timer->stop();
    m_number = 0;
    m_done = nullptr;
    hide();
}

void CountdownOverlay::place()
{
    if (const QWidget* host = parentWidget()) {
        move((host->width() - width()) / 2, (host->height() - height()) / 2);
    }
}

void CountdownOverlay::step()
{
    // With kSeconds 3, the ticks go 3→2, then 2→1, and the third tick (1→0) ends the countdown, so
    // each number is shown for one kStepMs.
    if (--m_number > 0) {
        update();
        return;
    }
    m_timer->stop();
    hide();
    // The callback is moved out and cleared first, so that `done` may call start() again without
    // its new callback being wiped.
    auto done = std::move(m_done);
    m_done = nullptr;
    if (done) {
        done();
    }
}

void CountdownOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 160));
    painter.drawEllipse(rect().adjusted(2, 2, -2, -2));
    QFont font = painter.font();
    // The digits are 3/5 of the 160 px overlay, which is 96 px.
    font.setPixelSize(kSize * 3 / 5);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}

} // namespace kavro
