/*
 * Positions and paints the eye-line band. setFraction() stores the fraction, places the band and
 * shows it only when a fraction is set. place() turns the fraction into a strip kHeight pixels
 * tall across the parent's full width, kept inside the parent.
 */
#include "prompter/widgets/EyeLineGuide.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kavro {

EyeLineGuide::EyeLineGuide(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("eyeLineGuide"));
    hide();
}

QColor EyeLineGuide::fillColor()
{
    return QColor(0x4c, 0xaf, 0x50, 70);
}

QColor EyeLineGuide::edgeColor()
{
    return QColor(0x4c, 0xaf, 0x50, 200);
}

void EyeLineGuide::setFraction(std::optional<double> fraction)
{
    m_fraction = fraction;
    // Placed before it is made visible, so it never appears at an old position.
    place();
    setVisible(m_fraction.has_value());
}

void EyeLineGuide::place()
{
    const QWidget* parent = parentWidget();
    if (!parent || !m_fraction) {
        return;
    }
    // Centred on the fraction of the height, then clamped: fraction 0.4 in a 500 px view gives a
    // centre of 200 and a top of 197, while fraction 1.0 gives a top of 494, not 497.
    const int centre = static_cast<int>(std::lround(*m_fraction * parent->height()));
    const int top = std::clamp(centre - kHeight / 2, 0, qMax(0, parent->height() - kHeight));
    setGeometry(0, top, parent->width(), kHeight);
}

void EyeLineGuide::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fillColor());
    painter.fillRect(QRect(0, 0, width(), 1), edgeColor());
    painter.fillRect(QRect(0, height() - 1, width(), 1), edgeColor());
}

} // namespace kavro
