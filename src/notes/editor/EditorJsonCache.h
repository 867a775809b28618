#pragma once
// The editor's tree as the JSON value that leaves the editor on every change (the CurrentNote's
// content, then the "note" entry the prompter shows), built in proportion to the change.
//
// The value is block-built (SharedJson::fromBlocks): one shared JSON block per top-level node. After a
// change that replaced the top-level nodes [topFrom, topFrom + topOldCount) by topNewCount nodes, only
// those are encoded again; every other block is the previous value's own, and the new value says that
// it was made from the previous one by replacing that run (so the prompter, which shows the previous
// value, re-reads only that run). A document load, a change that does not fit the previous value, or a
// root that is not a doc with blocks is encoded in full, without saying where it came from.
//
// The value equals encodeTree(doc) in every case: read as a Json, dumped, or compared.
#include "host/SharedJson.h"
#include "notes/NoteDocument.h"
#include "notes/editor/EditorChange.h"

#include <optional>

namespace kavro {

class EditorJsonCache {
public:
    // The value of `doc` after `change`.
    SharedJson encode(const Node& doc, const EditorChange& change);
    // The whole of `doc`, with nothing kept from before (a note was loaded).
    SharedJson encodeAll(const Node& doc);
    // Forgets the previous value: the next change is encoded in full.
    void reset() { m_last.reset(); }

private:
    static Json shellOf(const Node& doc);

    std::optional<SharedJson> m_last;
};

} // namespace kavro
