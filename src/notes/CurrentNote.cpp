#include "notes/CurrentNote.h"

namespace kavro {

void CurrentNote::select(const Json& id, const QString& title, const Json& content)
{
    setValue(CurrentNoteValue{id, title, content, std::nullopt});
}

void CurrentNote::edit(const QString& title, const Json& content)
{
    if (!m_value) {
        return;
    }
    CurrentNoteValue next = *m_value;
    next.title = title;
    next.content = content;
    next.changed = true;
    setValue(std::move(next));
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
