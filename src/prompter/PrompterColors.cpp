/*
 * Reads the prompter's colour settings from stored JSON. The background uses a lenient
 * pair-scanning reading that gives black when no pair is found. The text colour uses a stricter
 * parser of hex, rgb()/rgba() and letter-only colour names that falls back to white. The
 * two-argument prompterBackground() joins the backgroundColor and backgroundAlpha settings, and
 * scrollProgress() turns a scroll offset into a percentage.
 */
#include "prompter/PrompterColors.h"

#include "prompter/PrompterSettings.h"

#include <QRegularExpression>
#include <cmath>

namespace kavro {
namespace {

// ASCII letters, digits and underscore only, so letters outside ASCII never start a pair.
bool isWordChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

int hexDigit(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
        return c.unicode() - '0';
    }
    if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) {
        return c.unicode() - 'a' + 10;
    }
    if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) {
        return c.unicode() - 'A' + 10;
    }
    return -1;
}

// Clamps, then rounds to the nearest whole byte: -5 gives 0, 300 gives 255, 127.5 gives 128.
int clampByte(double v)
{
    return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// One rgb() component: a number 0..255 or a percentage.
std::optional<double> component(const QString& text, double percentScale)
{
    bool ok = false;
    if (text.endsWith(QLatin1Char('%'))) {
        const double v = text.chopped(1).toDouble(&ok);
        return ok ? std::optional<double>(v / 100.0 * percentScale) : std::nullopt;
    }
    const double v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

} // namespace

std::optional<QColor> prompterBackground(const QString& colorText, double alpha)
{
    // Successive, non-overlapping pairs, scanning left to right as a global /\w\w/ match does.
    std::vector<QString> pairs;
    // E.g. "#1a2b3c" skips '#' and yields "1a", "2b", "3c"; "a-bc" yields only "bc".
    for (qsizetype i = 0; i + 1 < colorText.size();) {
        if (isWordChar(colorText[i]) && isWordChar(colorText[i + 1])) {
            pairs.push_back(colorText.mid(i, 2));
            i += 2;
        } else {
            ++i;
        }
    }
    QColor color(0, 0, 0);
    // No pair at all, as for empty text or "#", keeps black; one or two pairs reject the colour,
    // and pairs beyond the third are ignored.
    if (!pairs.empty()) {
        if (pairs.size() < 3) {
            return std::nullopt;
        }
        int rgb[3];
        for (int k = 0; k < 3; ++k) {
            const int high = hexDigit(pairs[k][0]);
            const int low = hexDigit(pairs[k][1]);
            // A pair whose first character is no hex digit, such as "zz", rejects the whole
            // colour.
            if (high < 0) {
                return std::nullopt;
            }
            rgb[k] = low < 0 ? high : high * 16 + low; // "leading hex digits" only: "0g" is 0
        }
        color = QColor(rgb[0], rgb[1], rgb[2]);
    }
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor readBackgroundColor(const Json& stored, const SettingKey<QColor>&)
{
    // A stored value that is not a string reads as its JSON text, as string conversion would show it.
    const QString text
        = stored.is_string() ? QString::fromStdString(stored.get<std::string>()) : dumpJsonQ(stored);
    // A rejected text reads as an invalid QColor, which the two-argument prompterBackground()
    // below turns into nullopt.
    return prompterBackground(text, 1.0).value_or(QColor());
}

std::optional<QColor> prompterBackground(const Json& color, const Json& alpha)
{
    QColor background = settings::backgroundColor.read(color);
    if (!background.isValid()) {
        return std::nullopt;
    }
    background.setAlphaF(static_cast<float>(settings::backgroundAlpha.read(alpha)));
    return background;
}

std::optional<QColor> parseCssColor(const QString& raw)
{
    // Trimmed and lower-cased first, so "  #FFF " and "RGB(1,2,3)" are read too.
    const QString text = raw.trimmed().toLower();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    if (text == QLatin1String("transparent")) {
        return QColor(0, 0, 0, 0);
    }
    if (text.startsWith(QLatin1Char('#'))) {
        const QString hex = text.mid(1);
        for (QChar c : hex) {
            if (hexDigit(c) < 0) {
                return std::nullopt;
            }
        }
        // One hex digit is multiplied by 17 (f gives 255, 8 gives 136); two digits are read as
        // they are. Sizes 4 and 8 carry alpha last.
        const auto at = [&](int i, int width) {
            const int v = hex.mid(i * width, width).toInt(nullptr, 16);
            return width == 1 ? v * 17 : v;
        };
        switch (hex.size()) {
        case 3:
            return QColor(at(0, 1), at(1, 1), at(2, 1));
        case 4:
            return QColor(at(0, 1), at(1, 1), at(2, 1), at(3, 1));
        case 6:
            return QColor(at(0, 2), at(1, 2), at(2, 2));
        case 8:
            return QColor(at(0, 2), at(1, 2), at(2, 2), at(3, 2));
        default:
            return std::nullopt;
        }
    }
    static const QRegularExpression function(QStringLiteral(R"(^rgba?\(\s*([^)]*)\)$)"));
    if (const auto match = function.match(text); match.hasMatch()) {
        QString body = match.captured(1);
        // Slashes and commas become spaces, so "1, 2, 3", "1 2 3 / 50%" and "1,2,3,0.5" split into
        // three or four parts; rgb and rgba accept either count.
        body.replace(QLatin1Char('/'), QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char(' '));
        const QStringList parts = body.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 3 && parts.size() != 4) {
            return std::nullopt;
        }
        double values[4] = { 0, 0, 0, 1 };
        for (int i = 0; i < parts.size(); ++i) {
            const auto v = component(parts[i], i < 3 ? 255.0 : 1.0);
            if (!v) {
                return std::nullopt;
            }
            values[i] = *v;
        }
        // Channels are clamped and rounded, alpha only clamped: rgb(300, -1, 127.5) gives 255, 0,
        // 128.
        QColor color(clampByte(values[0]), clampByte(values[1]), clampByte(values[2]));
        color.setAlphaF(static_cast<float>(std::clamp(values[3], 0.0, 1.0)));
        return color;
    }
    // Colour names; letters only, so that QColor's own "#AARRGGBB" reading never applies.
    for (QChar c : text) {
        if (c < QLatin1Char('a') || c > QLatin1Char('z')) {
            return std::nullopt;
        }
    }
    const QColor named = QColor::fromString(text);
    return named.isValid() ? std::optional<QColor>(named) : std::nullopt;
}

QColor readTextColor(const Json& stored, const SettingKey<QColor>&)
{
    // Non-string JSON and text the parser rejects both read as opaque white.
    if (stored.is_string()) {
        if (auto color = parseCssColor(QString::fromStdString(stored.get<std::string>()))) {
            return *color;
        }
    }
    return QColor(255, 255, 255);
}

double scrollProgress(int offset, int maximum)
{
    // A maximum of 0 or below, with nothing to scroll, reads as 0%; otherwise offset 150 of 600
    // gives 25, clamped to 0..100.
    if (maximum <= 0) {
        return 0.0;
    }
    return std::clamp(static_cast<double>(offset) / maximum * 100.0, 0.0, 100.0);
}

} // namespace kavro
