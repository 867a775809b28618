#include "account/widgets/BusyIndicator.h"

#include "host/Palette.h"

#include <QPainter>
#include <QTimer>

namespace kavro {

BusyIndicator::BusyIndicator(int diameter, QWidget* parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Animation only: nothing in the program's logic depends on this timer.
    m_timer->setInterval(30);
    connect(m_timer, &QTimer::timeout, this, [this]() {
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

bool BusyIndicator::isSpinning() const
{
    return m_timer->isActive();
}

void BusyIndicator::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_timer->start();
}

void BusyIndicator::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void BusyIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = qMax(2.0, width() / 10.0);
    QPen arcPen(colors::primary, pen, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arcPen);
    const QRectF box = QRectF(rect()).adjusted(pen / 2 + 1, pen / 2 + 1, -pen / 2 - 1, -pen / 2 - 1);
    // Qt angles are in 1/16 degree, counter-clockwise; turning the start clockwise spins it.
    painter.drawArc(box, -m_angle * 16, 270 * 16);
}

} // namespace kavro
