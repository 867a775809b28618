/*
 * Builds the small widgets the account screens share. Each factory creates its widget as a child
 * of the given parent, styles it and returns it for the caller to place in a layout. errorColorFor
 * chooses the error red from the widget's own window colour.
 */
#include "account/widgets/LoginStyle.h"

#include "host/Palette.h"

#include <QLabel>
#include <QPushButton>

namespace kavro::loginstyle {

QLabel* heading(const QString& text, QWidget* parent, int pixelSize)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

QPushButton* textButton(const QString& text, QWidget* parent, const QColor& color)
{
    auto* button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // An invalid QColor, which is the default argument, means no colour was given, so the primary
    // colour is used.
    const QColor c = color.isValid() ? color : colors::primary;
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 6px 8px; background: transparent; }"
                       "QPushButton:hover { background: rgba(76, 175, 80, 0.08); border-radius: 4px; }"
                       "QPushButton:disabled { color: rgba(127, 127, 127, 0.6); }")
            .arg(c.name()));
    return button;
}

QPushButton* filledButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(36);
    // Only the normal background follows colors::primary; the hover colour is a fixed literal.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px;"
                       " padding: 6px 16px; font-weight: 500; }"
                       "QPushButton:hover { background: #388e3c; }"
                       "QPushButton:disabled { background: rgba(127, 127, 127, 0.25);"
                       " color: rgba(127, 127, 127, 0.8); }")
            .arg(colors::primary.name()));
    return button;
}

QColor errorColorFor(const QWidget* widget)
{
    // Lightness runs from 0 to 255. A window colour of lightness 40 is below 128, so it counts as
    // dark and gets the dark scheme's red; lightness 200 gets the light one.
    const bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    return errorColor(dark ? ColorScheme::Dark : ColorScheme::Light);
}

} // namespace kavro::loginstyle
