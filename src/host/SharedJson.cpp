#include "host/SharedJson.h"

#include <mutex>

namespace kavro {
namespace {

constexpr const char* kContent = "content";

} // namespace

struct SharedJson::Rep {
    // A plain value has `whole` from the start. A block-built one has `shell` and `parts`; its `whole`
    // is put together on first use (under `joined`, so any thread may ask).
    mutable Json whole;
    bool blockBuilt = false;
    mutable std::once_flag joined;
    Json shell;
    std::vector<Block> parts;
    // The value this one was made from, when it says so; weak, so that versions never form a chain
    // that keeps every earlier note alive. Its control block outlives it while this pointer does, so
    // comparing owners stays exact.
    std::weak_ptr<const Rep> base;
    std::optional<Edit> edit;
};

SharedJson::SharedJson()
    : SharedJson(Json())
{
}

SharedJson::SharedJson(const Json& value)
    : SharedJson(Json(value))
{
}

SharedJson::SharedJson(Json&& value)
{
    auto rep = std::make_shared<Rep>();
    rep->whole = std::move(value);
    m_rep = std::move(rep);
}

SharedJson::SharedJson(const char* text)
    : SharedJson(Json(text))
{
}

SharedJson SharedJson::fromBlocks(
    Json shell, std::vector<Block> blocks, const SharedJson* base, std::optional<Edit> edit)
{
    auto rep = std::make_shared<Rep>();
    rep->blockBuilt = true;
    rep->shell = std::move(shell);
    rep->parts = std::move(blocks);
    if (base && edit) {
        rep->base = base->m_rep;
        rep->edit = edit;
    }
    return SharedJson(std::shared_ptr<const Rep>(std::move(rep)));
}

const Json& SharedJson::get() const
{
    const Rep& rep = *m_rep;
    if (!rep.blockBuilt) {
        return rep.whole;
    }
    std::call_once(rep.joined, [&rep] {
        Json whole = rep.shell;
        Json& content = whole[kContent];
        content = Json::array();
        content.get_ref<Json::array_t&>().reserve(rep.parts.size());
        for (const Block& block : rep.parts) {
            content.push_back(*block);
        }
        rep.whole = std::move(whole);
    });
    return rep.whole;
}

const std::vector<SharedJson::Block>* SharedJson::blocks() const
{
    return m_rep->blockBuilt ? &m_rep->parts : nullptr;
}

const Json* SharedJson::shell() const
{
    return m_rep->blockBuilt ? &m_rep->shell : nullptr;
}

std::optional<SharedJson::Edit> SharedJson::editFrom(const SharedJson& base) const
{
    const Rep& rep = *m_rep;
    if (!rep.edit || rep.base.owner_before(base.m_rep) || base.m_rep.owner_before(rep.base)) {
        return std::nullopt;
    }
    return rep.edit;
}

std::string SharedJson::dump() const
{
    const Rep& rep = *m_rep;
    if (!rep.blockBuilt) {
        return dumpJson(rep.whole);
    }
    // The same text dumpJson gives for the whole value: members in order, compact, the blocks in place
    // of the shell's empty content.
    std::string out = "{";
    bool first = true;
    for (auto it = rep.shell.begin(); it != rep.shell.end(); ++it) {
        if (!first) {
            out += ',';
        }
        first = false;
        out += dumpJson(Json(it.key()));
        out += ':';
        if (it.key() != kContent) {
            out += dumpJson(it.value());
            continue;
        }
        out += '[';
        for (std::size_t i = 0; i < rep.parts.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            out += dumpJson(*rep.parts[i]);
        }
        out += ']';
    }
    out += '}';
    return out;
}

namespace {

bool sameBlocks(const std::vector<SharedJson::Block>& a, const std::vector<SharedJson::Block>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && !(*a[i] == *b[i])) {
            return false;
        }
    }
    return true;
}

// A block-built value against a whole one, member by member, without putting the former together.
bool sameAsWhole(const Json& shell, const std::vector<SharedJson::Block>& parts, const Json& whole)
{
    if (!whole.is_object() || whole.size() != shell.size()) {
        return false;
    }
    auto it = whole.begin();
    for (auto own = shell.begin(); own != shell.end(); ++own, ++it) {
        if (own.key() != it.key()) {
            return false;
        }
        if (own.key() != kContent) {
            if (!(own.value() == it.value())) {
                return false;
            }
            continue;
        }
        const Json& content = it.value();
        if (!content.is_array() || content.size() != parts.size()) {
            return false;
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (!(*parts[i] == content[i])) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool operator==(const SharedJson& a, const SharedJson& b)
{
    if (a.m_rep == b.m_rep) {
        return true;
    }
    const SharedJson::Rep& x = *a.m_rep;
    const SharedJson::Rep& y = *b.m_rep;
    if (x.blockBuilt && y.blockBuilt) {
        return x.shell == y.shell && sameBlocks(x.parts, y.parts);
    }
    if (x.blockBuilt) {
        return sameAsWhole(x.shell, x.parts, y.whole);
    }
    if (y.blockBuilt) {
        return sameAsWhole(y.shell, y.parts, x.whole);
    }
    return x.whole == y.whole;
}

} // namespace kavro
