#pragma once
// The rows of the notes list: one per entry of the notes cache, in the cache's order. A row shows the
// title held in the cache, except the current note's row, which shows the CurrentNote's title (it
// follows the editor keystroke by keystroke). A row whose document text is not JSON is unreadable:
// it cannot become current.
//
// The model follows the cache by difference, not by reset: rows that stay keep their place (so a
// view keeps its scroll position and its hover), appended pages become inserted rows, and an edit of
// one note touches only that note's rows. Whether a row is readable is worked out once, when the row
// is first painted or chosen, not for every entry that arrives and not on every paint.
#include "host/Json.h"

#include <QAbstractListModel>
#include <optional>
#include <vector>

namespace kavro {

class CurrentNote;
class NotesCache;

class NotesListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1, // the entry's id as JSON text
        CurrentRole, // bool: the current note's row
        UnreadableRole, // bool: its document text is not JSON
    };

    NotesListModel(const NotesCache& cache, const CurrentNote& current, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    const Json& entry(int row) const { return m_rows[static_cast<std::size_t>(row)].entry; }
    QString titleAt(int row) const;
    bool isCurrentRow(int row) const;
    bool isUnreadable(int row) const;
    // The first row holding this id, or -1.
    int rowOf(const Json& id) const;

    // True when the entry's document text can be read as JSON (so it may become current).
    static bool isSelectable(const Json& entry);
    static QString titleOfEntry(const Json& entry);
    static QString contentOfEntry(const Json& entry);

private:
    struct Row {
        Json entry;
        // Worked out when first asked (a painted or chosen row): reading every document text of a
        // thousand entries up front would cost more than laying them out.
        mutable std::optional<bool> unreadable;
    };
    static Row rowFor(Json entry);
    void syncWithCache();
    void entryEdited(const Json& id);
    void currentChanged();

    const NotesCache& m_cache;
    const CurrentNote& m_current;
    std::vector<Row> m_rows;
    std::optional<Json> m_currentId; // the id whose rows show the CurrentNote's title
};

} // namespace kavro
