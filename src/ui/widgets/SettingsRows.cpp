#include "ui/widgets/SettingsRows.h"

#include "host/widgets/InterfaceFonts.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace kavro::settingsrows {

namespace {

// `from` with every colour set explicitly: the open list draws its items like menu items, whose
// colours fall back to the application's menu palette for every role not set explicitly.
QPalette explicitPalette(const QPalette& from)
{
    QPalette all;
    for (const auto group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto colorRole = QPalette::ColorRole(role);
            all.setColor(group, colorRole, from.color(group, colorRole));
        }
    }
    return all;
}

// The open list of a drop-down is a window of its own, and a window does not take its parent's
// palette: it kept the application's light colours in the dark scheme. It takes the list's palette
// (the page's, so the scheme's) each time it opens.
class DropDownList final : public QComboBox {
public:
    using QComboBox::QComboBox;

    void showPopup() override
    {
        const QPalette scheme = explicitPalette(palette());
        for (QWidget* part : { view()->window(), static_cast<QWidget*>(view()), view()->viewport() }) {
            part->setPalette(scheme);
        }
        QComboBox::showPopup();
    }
};

} // namespace

QHBoxLayout* addHeading(QBoxLayout* page, QWidget* parent, const QString& text, QWidget* trailing)
{
    // One height for every heading row, whatever sits beside the heading.
    auto* box = new QWidget(parent);
    box->setFixedHeight(kPageHeadingRowHeight);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 0, 16, 0);
    auto* label = new QLabel(text, box);
    label->setObjectName(QStringLiteral("SettingsHeading"));
    label->setFont(pageHeadingFont(label->font()));
    // No style sheet (a label is see-through anyway): a label under a style sheet stops taking its
    // parent's palette and would keep the application's text colour in the dark scheme.
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (trailing) {
        trailing->setMaximumHeight(kPageHeadingRowHeight);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    page->addWidget(box);
    return row;
}

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    // In a narrow window the text wraps (between the characters of Chinese text) rather than pushing
    // the row's control out of the page; a short label (a word or two) keeps its one line, and the gap
    // beside it gives way first.
    label->setWordWrap(true);
    if (text.size() <= 6) {
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text));
    }
    return label;
}

void addGap(QBoxLayout* row, int preferred)
{
    row->addSpacing(kLeastGap);
    row->addItem(
        new QSpacerItem(std::max(0, preferred - kLeastGap), 0, QSizePolicy::Maximum, QSizePolicy::Minimum));
}

QComboBox* dropDownList(QWidget* parent)
{
    auto* list = new DropDownList(parent);
    list->setMinimumWidth(110);
    list->setCursor(Qt::PointingHandCursor);
    return list;
}

QHBoxLayout* addRow(
    QBoxLayout* page, QWidget* parent, const QString& label, const QString& secondLine, QWidget* control)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(rowLabel(label, parent));
    if (!secondLine.isEmpty()) {
        auto* second = new QLabel(secondLine, parent);
        QFont font = second->font();
        font.setPixelSize(12);
        second->setFont(font);
        second->setStyleSheet(QStringLiteral("color: #808080;"));
        second->setWordWrap(true);
        texts->addWidget(second);
    }
    row->addLayout(texts, 1);
    if (control) {
        row->addSpacing(16);
        row->addWidget(control, 0, Qt::AlignVCenter);
    }
    page->addLayout(row);
    return row;
}

QPushButton* textButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: #4caf50; padding: 4px 5px; border: none; font-size: 13px; }"
                       "QPushButton:hover { background: rgba(76,175,80,0.08); border-radius: 4px; }"));
    return button;
}

} // namespace kavro::settingsrows
