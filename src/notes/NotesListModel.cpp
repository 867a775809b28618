/*
 * Mirrors the cache's entries as list rows and keeps them in step by difference, not by reset. The
 * constructor wires three signals. A cache change re-diffs all rows in syncWithCache, a
 * single-note edit replaces just that note's rows in entryEdited, and a change of CurrentNote
 * repaints the old and new current rows in currentChanged. Titles of the current row come from
 * CurrentNote, others from the entry. m_currentId remembers the previously current id so that its
 * row can be repainted once it is no longer current.
 */
#include "notes/NotesListModel.h"

#include "notes/CurrentNote.h"
#include "notes/NoteDocument.h"
#include "notes/NotesCache.h"

namespace kavro {

namespace {
// Returned by reference for entries without an id, so idOf never hands back a reference to a
// temporary.
const Json kNoId;

const Json& idOf(const Json& entry)
{
    const auto it = entry.find("id");
    return it != entry.end() ? *it : kNoId;
}
} // namespace

NotesListModel::NotesListModel(const NotesCache& cache, const CurrentNote& current, QObject* parent)
    : QAbstractListModel(parent)
    , m_cache(cache)
    , m_current(current)
{
    connect(&cache, &NotesCache::changed, this, &NotesListModel::syncWithCache);
    connect(&cache, &NotesCache::entryEdited, this, &NotesListModel::entryEdited);
    connect(&current, &CurrentNote::valueChanged, this, &NotesListModel::currentChanged);
    // Recorded before the first sync, so the first currentChanged also repaints this note's row.
    if (m_current.value()) {
        m_currentId = m_current.value()->id;
    }
    // With m_rows empty, head and tail are 0 and every cache entry arrives as one insertion.
    syncWithCache();
}

QString NotesListModel::titleOfEntry(const Json& entry)
{
    const auto it = entry.find("title");
    if (it != entry.end() && it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return kUntitled;
}

QString NotesListModel::contentOfEntry(const Json& entry)
{
    const auto it = entry.find("content");
    if (it != entry.end() && it->is_string()) {
        return QString::fromStdString(it->get<std::string>());
    }
    return kEmptyDocumentText;
}

bool NotesListModel::isSelectable(const Json& entry)
{
    return parseJson(contentOfEntry(entry)).has_value();
}

NotesListModel::Row NotesListModel::rowFor(Json entry)
{
    Row row;
    row.entry = std::move(entry);
    return row;
}

bool NotesListModel::isUnreadable(int row) const
{
    // No bounds check: data() checks the row first. The answer is kept until rowFor rebuilds the
    // row, which resets it.
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    if (!r.unreadable) {
        r.unreadable = !isSelectable(r.entry);
    }
    return *r.unreadable;
}

int NotesListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

bool NotesListModel::isCurrentRow(int row) const
{
    // The range check comes first because entry(row) indexes m_rows unchecked.
    return row >= 0 && row < rowCount() && m_current.isCurrent(idOf(entry(row)));
}

QString NotesListModel::titleAt(int row) const
{
    if (isCurrentRow(row)) {
        // Gives the editor's newest title even before the cache has followed the edit.
        return m_current.value()->title;
    }
    return titleOfEntry(entry(row));
}

QVariant NotesListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return titleAt(index.row());
    case IdRole:
        return QString::fromStdString(idOf(entry(index.row())).dump());
    case CurrentRole:
        return isCurrentRow(index.row());
    case UnreadableRole:
        return isUnreadable(index.row());
    default:
        return {};
    }
}

int NotesListModel::rowOf(const Json& id) const
{
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (idOf(m_rows[i].entry) == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void NotesListModel::syncWithCache()
{
    std::vector<Json> fresh = m_cache.entries();
    const std::size_t oldCount = m_rows.size();
    const std::size_t newCount = fresh.size();
    // The rows that stay: the longest common run of ids at the head and at the tail. What lies
    // between is removed and inserted (a page appended, a note created or deleted, a reload).
    std::size_t head = 0;
    // For example, old ids [A,B] and new [A,B,C,D] give head 2 and tail 0, so rows 2 to 3 are
    // inserted. Old [A,B,C] and new [N,A,B,C] give head 0 and tail 3, so one row is inserted at 0.
    while (head < oldCount && head < newCount && idOf(m_rows[head].entry) == idOf(fresh[head])) {
        ++head;
    }
    std::size_t tail = 0;
    // Bounding by oldCount - head and newCount - head keeps tail from overlapping head and keeps
    // the unsigned subtractions from wrapping.
    while (tail < oldCount - head && tail < newCount - head
        && idOf(m_rows[oldCount - 1 - tail].entry) == idOf(fresh[newCount - 1 - tail])) {
        ++tail;
    }
    const std::size_t removed = oldCount - head - tail;
    const std::size_t inserted = newCount - head - tail;
    // Removal happens before insertion at the same place, so afterwards kept rows sit at the same
    // indexes as in `fresh`.
    if (removed > 0) {
        beginRemoveRows({}, static_cast<int>(head), static_cast<int>(head + removed - 1));
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(head),
            m_rows.begin() + static_cast<std::ptrdiff_t>(head + removed));
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows({}, static_cast<int>(head), static_cast<int>(head + inserted - 1));
        std::vector<Row> rows;
        rows.reserve(inserted);
        for (std::size_t i = head; i < head + inserted; ++i) {
            // Moves out of `fresh`; the loop below skips exactly these indexes, so no moved-from
            // entry is compared.
            rows.push_back(rowFor(std::move(fresh[i])));
        }
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(head),
            std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        endInsertRows();
    }
    // Rows that stayed may carry a new title or document text (a reload, a save).
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < newCount; ++i) {
        if (i >= head && i < head + inserted) {
            continue;
        }
        // A kept row is rebuilt only when its entry differs, which also resets its readability.
        if (m_rows[i].entry != fresh[i]) {
            m_rows[i] = rowFor(std::move(fresh[i]));
            first = first < 0 ? static_cast<int>(i) : first;
            last = static_cast<int>(i);
        }
    }
    if (first >= 0) {
        // One signal covers first to last, including unchanged rows in between.
        emit dataChanged(index(first), index(last));
    }
}

void NotesListModel::entryEdited(const Json& id)
{
    // Takes the cache's first entry with this id, then copies it into every row holding that id.
    const auto entry = m_cache.entry(id);
    if (!entry) {
        return;
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (idOf(m_rows[i].entry) == id) {
            m_rows[i] = rowFor(*entry);
            emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
        }
    }
}

void NotesListModel::currentChanged()
{
    std::optional<Json> now;
    if (m_current.value()) {
        now = m_current.value()->id;
    }
    // The rows of the note that was current and of the one that is: their titles and looks change.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const Json& id = idOf(m_rows[i].entry);
        // Covers both ids; when they are equal, a row is signalled once.
        if ((m_currentId && id == *m_currentId) || (now && id == *now)) {
            emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
        }
    }
    // Updated after the loop, so the rows of the note that was current could still be found.
    m_currentId = std::move(now);
}

} // namespace kavro
