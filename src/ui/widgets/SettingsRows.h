#pragma once
// The building blocks the settings pages share: a heading row (transparent background, 14 px medium
// text, an optional widget at its right end), a setting row (label with an optional second line, a
// control at the right), and the small text button used in heading rows.
#include <QString>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace kavro::settingsrows {

QHBoxLayout* addHeading(QBoxLayout* page, QWidget* parent, const QString& text, QWidget* trailing = nullptr);
// A row with `label` (and `secondLine` under it when not empty) at the left, `control` at the right.
QHBoxLayout* addRow(
    QBoxLayout* page, QWidget* parent, const QString& label, const QString& secondLine, QWidget* control);
QPushButton* textButton(const QString& text, QWidget* parent);
QLabel* rowLabel(const QString& text, QWidget* parent);

} // namespace kavro::settingsrows
