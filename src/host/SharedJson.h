#pragma once
// An immutable JSON value shared by reference: copying a SharedJson copies a pointer, never the tree.
// Large values that travel on every keystroke (the note tree in the CurrentNote, the settings entry
// "note" in every window's store) are held this way, so that passing them on costs nothing.
//
// It reads as a `const Json&` wherever one is expected; a new value is built from a Json (copied or,
// better, moved in). Equality compares the trees, and is immediate for two copies of one value.
#include "host/Json.h"

#include <memory>

namespace kavro {

class SharedJson {
public:
    // JSON null.
    SharedJson()
        : m_value(std::make_shared<const Json>())
    {
    }
    SharedJson(const Json& value)
        : m_value(std::make_shared<const Json>(value))
    {
    }
    SharedJson(Json&& value)
        : m_value(std::make_shared<const Json>(std::move(value)))
    {
    }
    // A JSON string ("" for a note never edited).
    SharedJson(const char* text)
        : m_value(std::make_shared<const Json>(text))
    {
    }

    const Json& get() const { return *m_value; }
    operator const Json&() const { return *m_value; }
    const Json& operator*() const { return *m_value; }
    const Json* operator->() const { return m_value.get(); }

    // True when both are copies of one value (not merely equal trees).
    bool sameAs(const SharedJson& other) const { return m_value == other.m_value; }

    friend bool operator==(const SharedJson& a, const SharedJson& b)
    {
        return a.m_value == b.m_value || *a.m_value == *b.m_value;
    }
    friend bool operator==(const SharedJson& a, const Json& b) { return *a.m_value == b; }

private:
    std::shared_ptr<const Json> m_value; // never null
};

} // namespace kavro
