/*
 * Draws a checkable button as a switch: a pill-shaped track, green when checked and the palette's
 * Mid colour otherwise, with a light round thumb at the left or right end. Clicking, the space key
 * and toggled() come from QAbstractButton, so this code only sets up the button and paints it.
 */
#include "ui/widgets/ToggleSwitch.h"

#include <QPainter>

namespace kavro {

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Strong focus lets the switch take focus by Tab and by click, and paintEvent outlines the
    // track while it has focus.
    setFocusPolicy(Qt::StrongFocus);
}

QSize ToggleSwitch::sizeHint() const
{
    return QSize(40, 22);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The track is inset 3 px top and bottom, so the thumb, nearly as tall as the widget, stands
    // out past it; at 40x22 the track is 38x16.
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    const QColor primary(0x4c, 0xaf, 0x50);
    QColor trackColor = isChecked() ? primary : palette().color(QPalette::Mid);
    if (!isEnabled()) {
        // Only the track is dimmed when disabled; the thumb keeps its colour.
        trackColor.setAlphaF(0.4f);
    }
    painter.setPen(hasFocus() ? QPen(primary.lighter(130), 1.5) : Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal diameter = height() - 2;
    // At 40x22 the diameter is 20, so the thumb sits at x 19 when checked and x 1 when not, 1 px
    // from either edge.
    const qreal x = isChecked() ? width() - diameter - 1 : 1;
    painter.setPen(QPen(QColor(0, 0, 0, 40), 1));
    painter.setBrush(QColor(0xfa, 0xfa, 0xfa));
    painter.drawEllipse(QRectF(x, 1, diameter, diameter));
}

} // namespace kavro
