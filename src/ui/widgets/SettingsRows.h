#pragma once
// The building blocks the settings pages share: a heading row (transparent background, 14 px medium
// text, an optional widget at its right end, one fixed height on every page), a setting row (label with
// an optional second line, a control at the right), the small text button used in heading rows, and
// the drop-down list whose open list follows the page's colour scheme.
//
// Narrow windows: row texts wrap and the gaps between a label and its control shrink to 16 px, so that
// every control stays inside the page.
#include <QString>

class QBoxLayout;
class QComboBox;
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
// A row's label: 14 px, wrapping when the row is narrow.
QLabel* rowLabel(const QString& text, QWidget* parent);
// The space between a label and its control: `preferred` px where the row has room, down to
// kLeastGap where it has not.
constexpr int kLeastGap = 16;
void addGap(QBoxLayout* row, int preferred);
QComboBox* dropDownList(QWidget* parent);

} // namespace kavro::settingsrows
