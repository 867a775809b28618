#pragma once
// The main window's current note: the note the list has selected and the editor shows. Held in
// memory by one window view only; never persisted; starts as none.
//
// The tree is held as a SharedJson: an edit moves the editor's freshly encoded tree in, and everyone
// who follows the note (the "note" settings entry, the save throttle) shares it instead of copying.
#include "host/SharedJson.h"

#include <QObject>
#include <QString>
#include <optional>

namespace kavro {

struct CurrentNoteValue {
    Json id; // the record's id, compared for equality only
    QString title;
    SharedJson content = Json(""); // a NoteDocument (JSON object) or the empty string
    std::optional<bool> changed; // absent until the editor changes the note
};

class CurrentNote : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<CurrentNoteValue>& value() const { return m_value; }
    bool isNone() const { return !m_value.has_value(); }
    // True when `id` is the current note's id.
    bool isCurrent(const Json& id) const { return m_value && m_value->id == id; }

    // Selecting or opening a list entry, or creating a note: a new value without `changed`.
    void select(const Json& id, const QString& title, SharedJson content);
    // An editor change: new title and tree, `changed` true, same id. Ignored while none is current.
    void edit(const QString& title, SharedJson content);
    void clear();

signals:
    // Every new value, none included.
    void valueChanged();

private:
    void setValue(std::optional<CurrentNoteValue> value);
    std::optional<CurrentNoteValue> m_value;
};

} // namespace kavro
