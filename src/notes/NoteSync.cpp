/*
 * NoteContent holds a title and either a tree or its document text, and writes the text from the
 * tree only when first asked. NoteSyncTable keeps one NoteSync per note, keyed by the id's JSON
 * text.
 */
#include "notes/NoteSync.h"

namespace kavro {

NoteContent::NoteContent(QString title, SharedJson tree)
    : m_title(std::move(title))
    , m_tree(std::move(tree))
    , m_hasTree(true)
{
}

NoteContent::NoteContent(QString title, std::string documentText)
    : m_title(std::move(title))
    , m_text(std::make_shared<const std::string>(std::move(documentText)))
{
}

const std::string& NoteContent::documentText() const
{
    // The written text is cached in a mutable shared pointer that later copies of this object
    // share.
    if (!m_text) {
        // The empty string dumps as `""`, the empty document text; a tree as its compact JSON text.
        m_text = std::make_shared<const std::string>(m_tree.dump());
    }
    return *m_text;
}

bool NoteContent::sameAs(const NoteContent& other) const
{
    if (m_title != other.m_title) {
        return false;
    }
    // Two contents holding the same tree compare equal without writing any text.
    if (m_hasTree && other.m_hasTree && m_tree.sameAs(other.m_tree)) {
        return true;
    }
    // Equal pointers mean one shared written text, so no string comparison is needed.
    if (m_text && other.m_text && m_text == other.m_text) {
        return true;
    }
    return documentText() == other.documentText();
}

NoteSync& NoteSyncTable::at(const Json& id)
{
    // operator[] creates a default record for an unknown id; its id is set only when still null.
    NoteSync& sync = m_syncs[keyOf(id)];
    if (sync.id.is_null()) {
        sync.id = id;
    }
    return sync;
}

NoteSync* NoteSyncTable::find(const Json& id)
{
    const auto it = m_syncs.find(keyOf(id));
    return it == m_syncs.end() ? nullptr : &it->second;
}

const NoteSync* NoteSyncTable::find(const Json& id) const
{
    const auto it = m_syncs.find(keyOf(id));
    return it == m_syncs.end() ? nullptr : &it->second;
}

bool NoteSyncTable::hasUnsaved(const Json& id) const
{
    const NoteSync* sync = find(id);
    return sync && sync->unsaved.has_value();
}

} // namespace kavro
