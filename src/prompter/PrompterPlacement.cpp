/*
 * Turns the prompter window's stored rectangle into the place it opens at: integral() screens each
 * number, fromStored() builds the rectangle, restore() raises it to the minimum size and keeps it
 * only if enough lies on one work area; record() writes the same four members back.
 */
#include "prompter/PrompterPlacement.h"

#include <cmath>
#include <limits>

namespace kavro {

namespace {
// Example: 12 and 12.0 give 12; 12.5, "12" or a missing member give nullopt.
std::optional<int> integral(const Json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number()) {
        return std::nullopt;
    }
    const double value = it->get<double>();
    // Far beyond any screen, but safe to add and subtract without overflow.
    if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) > 1'000'000) {
        return std::nullopt;
    }
    return int(value);
}
} // namespace

std::optional<QRect> PrompterPlacement::fromStored(const Json& stored)
{
    if (!stored.is_object()) {
        return std::nullopt;
    }
    const auto x = integral(stored, "x");
    const auto y = integral(stored, "y");
    const auto width = integral(stored, "width");
    const auto height = integral(stored, "height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0) {
        return std::nullopt;
    }
    return QRect(*x, *y, *width, *height);
}

Json PrompterPlacement::record(const QRect& geometry)
{
    Json value = Json::object();
    value["x"] = geometry.x();
    value["y"] = geometry.y();
    value["width"] = geometry.width();
    value["height"] = geometry.height();
    return value;
}

QRect PrompterPlacement::restore(
    const Json& stored, const QList<QRect>& workAreas, const QRect& fallback, const QSize& minimum)
{
    std::optional<QRect> place = fromStored(stored);
    if (!place) {
        return fallback;
    }
    // Raised before the check, so the enlarged rectangle is what must be visible.
    place->setSize(place->size().expandedTo(minimum));
    // A window under 64 px in one direction must lie wholly on the area that way: width 40 needs
    // all 40 px.
    const int needWidth = std::min(kVisiblePart, place->width());
    const int needHeight = std::min(kVisiblePart, place->height());
    // The visible part must lie on one area; parts on two screens are not added together.
    for (const QRect& area : workAreas) {
        const QRect visible = area.intersected(*place);
        if (visible.width() >= needWidth && visible.height() >= needHeight) {
            return *place;
        }
    }
    return fallback;
}

} // namespace kavro
