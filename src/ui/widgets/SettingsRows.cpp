#include "ui/widgets/SettingsRows.h"

#include "host/widgets/InterfaceFonts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kavro::settingsrows {

QHBoxLayout* addHeading(QBoxLayout* page, QWidget* parent, const QString& text, QWidget* trailing)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 8, 16, 8);
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("SettingsHeading"));
    label->setFont(pageHeadingFont(label->font()));
    // No style sheet (a label is see-through anyway): a label under a style sheet stops taking its
    // parent's palette and would keep the application's text colour in the dark scheme.
    row->addWidget(label);
    row->addStretch(1);
    if (trailing) {
        row->addWidget(trailing);
    }
    page->addLayout(row);
    return row;
}

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    return label;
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
        texts->addWidget(second);
    }
    row->addLayout(texts, 1);
    if (control) {
        row->addSpacing(16);
        row->addWidget(control);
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
