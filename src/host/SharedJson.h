#pragma once
// An immutable JSON value shared by reference: copying a SharedJson copies a pointer, never the tree.
// Large values that travel on every keystroke (the note tree in the CurrentNote, the settings entry
// "note" in every window's store) are held this way, so that passing them on costs nothing.
//
// It reads as a `const Json&` wherever one is expected; a new value is built from a Json (copied or,
// better, moved in). Equality compares the trees, and is immediate for two copies of one value.
//
// A document (an object whose "content" is an array of blocks) can also be held as its shell plus a
// list of blocks, each block itself shared: the next version of a long note then shares every block
// that did not change, and building it costs the changed blocks only. Such a value may say how it was
// made (edit()): "from value X by replacing the blocks [from, from + oldCount) with newCount blocks", so
// whoever holds X knows what changed without comparing. The whole Json of a block-built value is put
// together only when someone reads it as a Json (once, thread-safe); dump(), equality between two
// block-built values and blocks() never need it.
#include "host/Json.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavro {

class SharedJson {
public:
    using Block = std::shared_ptr<const Json>;

    // How a block-built value was made from another value.
    struct Edit {
        std::size_t from = 0;
        std::size_t oldCount = 0;
        std::size_t newCount = 0;
    };

    // JSON null.
    SharedJson();
    SharedJson(const Json& value);
    SharedJson(Json&& value);
    // A JSON string ("" for a note never edited).
    SharedJson(const char* text);

    // A document: `shell` is the object with an empty array under "content" (where the blocks go),
    // `blocks` the content. With `base` and `edit`, the value is `base` with the blocks
    // [edit.from, edit.from + edit.oldCount) replaced by the `edit.newCount` blocks at edit.from; the
    // caller vouches for that (and for an equal shell). `base` is not kept alive by the new value.
    static SharedJson fromBlocks(Json shell, std::vector<Block> blocks, const SharedJson* base = nullptr,
        std::optional<Edit> edit = std::nullopt);

    const Json& get() const;
    operator const Json&() const { return get(); }
    const Json& operator*() const { return get(); }
    const Json* operator->() const { return &get(); }

    // The blocks of a block-built value (null for any other value) and its shell.
    const std::vector<Block>* blocks() const;
    const Json* shell() const;
    // When this value was made from `base` by replacing a run of blocks: that run.
    std::optional<Edit> editFrom(const SharedJson& base) const;

    // The compact text (dumpJson), written block by block for a block-built value.
    std::string dump() const;

    // True when both are copies of one value (not merely equal trees).
    bool sameAs(const SharedJson& other) const { return m_rep == other.m_rep; }

    friend bool operator==(const SharedJson& a, const SharedJson& b);
    friend bool operator==(const SharedJson& a, const Json& b) { return a.get() == b; }

private:
    struct Rep;
    explicit SharedJson(std::shared_ptr<const Rep> rep)
        : m_rep(std::move(rep))
    {
    }

    std::shared_ptr<const Rep> m_rep; // never null
};

} // namespace kavro
