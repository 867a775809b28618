/*
 * Converts between stored colour entries and what the colour buttons and the picker show, parsing
 * with the prompter's own readers.
 */
#include "ui/ColorChoice.h"

#include "prompter/PrompterColors.h"

namespace kavro {

QString colorChoiceText(const QColor& color)
{
    const QColor rgb = color.toRgb();
    // Only fully transparent black becomes "transparent". Any other colour loses its alpha, so red
    // at zero alpha is written "#ff0000".
    if (rgb.alpha() == 0 && rgb.red() == 0 && rgb.green() == 0 && rgb.blue() == 0) {
        return QStringLiteral("transparent");
    }
    // QColor::name() writes lower-case hexadecimal digits.
    return rgb.name(QColor::HexRgb);
}

QString colorCaption(const Json& value)
{
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    // A value that is not a string shows as its JSON text, so the number 12 shows as "12".
    return value.is_null() ? QString() : dumpJsonQ(value);
}

std::optional<QColor> colorCaptionColor(const Json& value)
{
    if (!value.is_string()) {
        return std::nullopt;
    }
    return parseCssColor(QString::fromStdString(value.get<std::string>()));
}

QColor pickerStartColor(const Json& value, bool background)
{
    // A CSS colour text wins; the hex-pair reading is tried only for the background.
    if (const auto css = colorCaptionColor(value)) {
        return *css;
    }
    if (background && value.is_string()) {
        if (const auto pairs = prompterBackground(QString::fromStdString(value.get<std::string>()), 1.0)) {
            return *pairs;
        }
    }
    return QColor(Qt::black);
}

} // namespace kavro
