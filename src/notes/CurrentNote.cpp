/*
 * Keeps the window's current note as an optional value. select starts a fresh value with `changed`
 * unset, edit keeps the id and sets `changed`, and clear empties it. Every change goes through
 * setValue, which emits valueChanged; clearing an empty note emits nothing.
 */
#include "notes/CurrentNote.h"

namespace kavro {

void CurrentNote::select(const Json& id, const QString& title, SharedJson content)
{
    setValue(CurrentNoteValue { id, title, std::move(content), std::nullopt });
}

void CurrentNote::edit(const QString& title, SharedJson content)
{
    if (!m_value) {
        return;
    }
    setValue(CurrentNoteValue { m_value->id, title, std::move(content), true });
}

void CurrentNote::clear()
{
    if (m_value) {
        setValue(std::nullopt);
    }
}

void CurrentNote::setValue(std::optional<CurrentNoteValue> value)
{
    m_value = std::move(value);
    emit valueChanged();
}

} // namespace kavro
