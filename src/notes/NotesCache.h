#pragma once
// The notes cache of one main-window view: the list pages loaded so far, in the order of their
// offsets. A page is the whole "list_content" reply with `items` replaced by the decoded list entries
// and `nextOffset` added while further notes exist. The cache never goes stale by itself: only the
// notes service replaces, appends or edits pages.
#include "host/Json.h"

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

namespace kavro {

class NotesCache : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kPageSize = 50;

    using QObject::QObject;

    // The page built from a "list_content" reply fetched at `offset`, or nullopt when the reply has no
    // `items` array (treated like a failed request). Each record becomes a list entry: the record with
    // the decoded body's `title`, document text as `content` and further body members laid over it.
    static std::optional<Json> decodePage(const Json& reply, qint64 offset);
    // The offset of the page after one at `offset` with `total_count` notes, or nullopt at the end.
    static std::optional<qint64> nextOffsetFor(qint64 offset, const Json& totalCount);

    const std::vector<Json>& pages() const { return m_pages; }
    bool hasPages() const { return !m_pages.empty(); }
    // No page has arrived yet, or the first page has no entries.
    bool isEmpty() const;
    bool hasMore() const { return nextOffset().has_value(); }
    // The last page's nextOffset.
    std::optional<qint64> nextOffset() const;
    int entryCount() const;
    // All entries of all pages, in order.
    std::vector<Json> entries() const;
    // The entry with this id in the loaded pages (the first, should the server repeat one).
    std::optional<Json> entry(const Json& id) const;

    void replacePages(std::vector<Json> pages);
    void appendPage(Json page);
    // A note created in this run: put first in the first page; counts and offsets stay as they were.
    void prependEntry(Json entry);
    // A successful save: every entry with this id takes the title and document text.
    // Returns true when an entry changed (and then announces changed()).
    bool applySave(const Json& id, const QString& title, const QString& documentText);
    // An edit of the current note, before any save: every entry with this id takes the newest title
    // and document text, announced as entryEdited() (cheap enough for every keystroke).
    bool followEdit(const Json& id, const QString& title, const QString& documentText);
    // Lays a note's title and document text over every entry with this id in `pages`.
    static bool overlay(
        std::vector<Json>& pages, const Json& id, const std::string& title, const std::string& documentText);

signals:
    void changed();
    void entryEdited(const kavro::Json& id);

private:
    std::vector<Json> m_pages;
};

} // namespace kavro
