#pragma once
// A settings entry: its key, the value that stands for it while nothing usable is stored, how the program
// reads a stored value (any JSON, damaged or written by another version) as a T, and the bounds of that
// reading. Each area declares the entries it owns next to the code that uses them (e.g.
// prompter/PrompterSettings.h); the store, the readers and the settings pages all take the entry's
// default and bounds from here, so a bound has one source.
//
//     inline const SettingKey<int> fontSize { "fontSize", 14, readNumber<int>, SettingBounds<int> { 12, 100 }
//     }; store.get(fontSize);          // the window's value as stored (Json), or the default
//     store.value(fontSize);        // the same read as an int: fontSize.read(store.get(fontSize))
//     fontSize.bounds->maximum;     // what a control that edits it offers
//
// `SettingKey { "name", default }` without a type is a SettingKey<Json>, read as stored.
// Stored texts never change shape: the store keeps JSON, T is only how the program reads it.
#include "host/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace kavro {

template <class T> struct SettingBounds {
    T minimum;
    T maximum;

    T clamp(T value) const { return std::clamp(value, minimum, maximum); }
};

// What a bound is made of: the value itself, or for an entry that may hold none (std::optional<U>) a U.
template <class T> struct SettingBoundOf {
    using type = T;
};
template <class U> struct SettingBoundOf<std::optional<U>> {
    using type = U;
};

template <class T = Json> struct SettingKey {
    // Reads a stored value (the default while nothing usable is stored) as a T; takes any JSON.
    using Reader = T (*)(const Json& stored, const SettingKey& key);

    const char* name;
    Json defaultValue; // as stored; for an entry without a default ("note") this is null: "no value"
    Reader reader = nullptr; // null: the value as stored (T is Json)
    std::optional<SettingBounds<typename SettingBoundOf<T>::type>> bounds = std::nullopt;

    T read(const Json& stored) const
    {
        if constexpr (std::is_same_v<T, Json>) {
            return reader ? reader(stored, *this) : stored;
        } else {
            return reader(stored, *this);
        }
    }
    // The default read as a T.
    T fallback() const { return read(defaultValue); }
};

// Without a type the entry is read as stored.
SettingKey(const char*, Json)->SettingKey<Json>;

// Reading rules shared by several entries.

// A finite number, clamped into the bounds when the entry has any and then, for an integral T, rounded to
// the nearest whole number; anything else gives the default.
template <class T> T readNumber(const Json& stored, const SettingKey<T>& key)
{
    if (!stored.is_number() || !std::isfinite(stored.get<double>())) {
        return key.defaultValue.template get<T>();
    }
    const double number = stored.get<double>();
    if constexpr (std::is_integral_v<T>) {
        if (stored.is_number_integer() && !key.bounds) {
            return stored.get<T>();
        }
        const double low
            = key.bounds ? key.bounds->minimum : static_cast<double>(std::numeric_limits<T>::min());
        const double high
            = key.bounds ? key.bounds->maximum : static_cast<double>(std::numeric_limits<T>::max());
        return static_cast<T>(std::llround(std::clamp(number, low, high)));
    } else {
        return key.bounds ? key.bounds->clamp(static_cast<T>(number)) : static_cast<T>(number);
    }
}

// A finite number clamped into the bounds, or none for anything else (null included).
template <class U>
std::optional<U> readOptionalNumber(const Json& stored, const SettingKey<std::optional<U>>& key)
{
    if (!stored.is_number() || !std::isfinite(stored.get<double>())) {
        return std::nullopt;
    }
    const U number = stored.get<U>();
    return key.bounds ? key.bounds->clamp(number) : number;
}

// A truth value: true only for JSON true.
inline bool readFlag(const Json& stored, const SettingKey<bool>&)
{
    return stored.is_boolean() && stored.get<bool>();
}

} // namespace kavro
