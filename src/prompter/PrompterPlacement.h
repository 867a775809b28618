#pragma once
// Where the prompter window opens: its last position and size, kept per user in the settings entry
// "prompterWindow" as {"x","y","width","height"} (logical pixels, the window's outer rectangle, which
// for a frameless window is its content). The stored place is used when at least a 64 x 64 px part of
// it (the whole window when it is smaller) lies on the work area of one of the screens present now;
// otherwise, and when nothing usable is stored, the window opens at its default place. A stored size
// below the window's minimum is raised to it.
#include "host/Json.h"
#include "host/SettingKey.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <optional>

namespace kavro {

namespace settings {
// Null until the prompter window first closes.
inline const SettingKey<Json> prompterWindow { "prompterWindow", nullptr };
} // namespace settings

class PrompterPlacement {
public:
    static constexpr int kVisiblePart = 64;

    // The rectangle of a stored entry; nullopt unless it holds four integral numbers with a positive size.
    static std::optional<QRect> fromStored(const Json& stored);
    static Json record(const QRect& geometry);

    // Where to open: the stored rectangle when enough of it is on one of `workAreas`, else `fallback`.
    static QRect restore(
        const Json& stored, const QList<QRect>& workAreas, const QRect& fallback, const QSize& minimum);
};

} // namespace kavro
