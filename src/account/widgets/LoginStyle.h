#pragma once
// The few looks the account screens share: headings, text buttons, the filled primary button, the
// error colour of the current palette.
#include <QColor>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace kavro::loginstyle {

QLabel* heading(const QString& text, QWidget* parent, int pixelSize = 24);
// A flat button showing only its text in the primary colour (or `color` when given).
QPushButton* textButton(const QString& text, QWidget* parent, const QColor& color = QColor());
QPushButton* filledButton(const QString& text, QWidget* parent);
// The error red that suits the widget's palette (lighter on a dark background).
QColor errorColorFor(const QWidget* widget);

} // namespace kavro::loginstyle
