/*
 * Keeps the list pages loaded so far as JSON objects, oldest offset first, and builds each page
 * from a raw list reply. decodePage copies the reply's members, rebuilds `items` from each
 * record's decoded storage text and adds `nextOffset` through nextOffsetFor. The queries walk
 * m_pages in order and rely on every stored page having an `items` member, as decodePage produces.
 * replacePages, appendPage and prependEntry emit changed(), while overlay is shared by applySave,
 * which emits changed(), and followEdit, which emits only entryEdited().
 */
#include "notes/NotesCache.h"

#include "notes/NoteDocument.h"

namespace kavro {

// Compares in doubles. For example, offset 0 with total 120 gives next 50 and 70 > 0, so 50;
// offset 50 with total 100 gives next 100 and 0 is not > 0, so nullopt.
std::optional<qint64> NotesCache::nextOffsetFor(qint64 offset, const Json& totalCount)
{
    if (!totalCount.is_number()) {
        return std::nullopt; // a reply without a numeric total gives a page without nextOffset
    }
    const double total = totalCount.get<double>();
    const qint64 next = offset + kPageSize;
    if (total - static_cast<double>(next) > 0) {
        return next;
    }
    return std::nullopt;
}

std::optional<Json> NotesCache::decodePage(const Json& reply, qint64 offset)
{
    if (!reply.is_object()) {
        return std::nullopt;
    }
    const auto items = reply.find("items");
    if (items == reply.end() || !items->is_array()) {
        return std::nullopt;
    }
    // Every reply member is kept except a `nextOffset` the server might send, so only
    // nextOffsetFor decides it; `items` starts empty and is refilled below.
    Json page = Json::object();
    for (auto it = reply.begin(); it != reply.end(); ++it) {
        if (it.key() != "nextOffset") {
            page[it.key()] = it.key() == "items" ? Json::array() : it.value();
        }
    }
    Json& entries = page["items"];
    for (const Json& record : *items) {
        // A non-object record still yields an entry, holding only the decoded members.
        Json entry = record.is_object() ? record : Json::object();
        QString storage;
        // A missing or non-string `content` decodes from empty storage text.
        if (const auto content = entry.find("content"); content != entry.end() && content->is_string()) {
            storage = QString::fromStdString(content->get<std::string>());
        }
        const NoteBody body = decodeStorageText(storage);
        entry["title"] = body.title.toStdString();
        entry["content"] = body.content.toStdString();
        // Extra body members are written last, so they win over any record member of the same
        // name.
        for (auto extra = body.extra.begin(); extra != body.extra.end(); ++extra) {
            entry[extra.key()] = extra.value();
        }
        entries.push_back(std::move(entry));
    }
    // A missing `total_count` reaches nextOffsetFor as a non-number, so the page gets no
    // `nextOffset`.
    if (const auto next = nextOffsetFor(offset, reply.value("total_count", Json()))) {
        page["nextOffset"] = *next;
    }
    return page;
}

bool NotesCache::isEmpty() const
{
    // Only the first page is looked at: later pages do not make a cache with an empty first page
    // non-empty.
    return m_pages.empty() || m_pages.front().at("items").empty();
}

std::optional<qint64> NotesCache::nextOffset() const
{
    if (m_pages.empty()) {
        return std::nullopt;
    }
    const Json& last = m_pages.back();
    const auto next = last.find("nextOffset");
    // Only the last page counts, so the page after it is the one loadNextPage fetches; a
    // non-integer value is read as the end.
    if (next == last.end() || !next->is_number_integer()) {
        return std::nullopt;
    }
    return next->get<qint64>();
}

int NotesCache::entryCount() const
{
    int count = 0;
    for (const Json& page : m_pages) {
        count += static_cast<int>(page.at("items").size());
    }
    return count;
}

std::vector<Json> NotesCache::entries() const
{
    std::vector<Json> all;
    all.reserve(static_cast<std::size_t>(entryCount()));
    for (const Json& page : m_pages) {
        for (const Json& entry : page.at("items")) {
            all.push_back(entry);
        }
    }
    return all;
}

std::optional<Json> NotesCache::entry(const Json& id) const
{
    for (const Json& page : m_pages) {
        for (const Json& entry : page.at("items")) {
            // A missing id reads as a default Json, so an `id` equal to that matches entries
            // without an id.
            if (entry.value("id", Json()) == id) {
                return entry;
            }
        }
    }
    return std::nullopt;
}

void NotesCache::replacePages(std::vector<Json> pages)
{
    m_pages = std::move(pages);
    emit changed();
}

void NotesCache::appendPage(Json page)
{
    m_pages.push_back(std::move(page));
    emit changed();
}

void NotesCache::prependEntry(Json entry)
{
    // With no pages the entry is dropped and nothing is announced.
    if (m_pages.empty()) {
        return;
    }
    Json& items = m_pages.front()["items"];
    items.insert(items.begin(), std::move(entry));
    emit changed();
}

bool NotesCache::overlay(
    std::vector<Json>& pages, const Json& id, const std::string& title, const std::string& documentText)
{
    bool any = false;
    for (Json& page : pages) {
        const auto items = page.find("items");
        // Skips pages without an `items` array, since overlay also runs on page lists not yet held
        // by the cache.
        if (items == page.end() || !items->is_array()) {
            continue;
        }
        for (Json& entry : *items) {
            if (entry.value("id", Json()) != id) {
                continue;
            }
            // Only a real difference counts, so an unchanged save or keystroke emits nothing; a
            // non-string stored title always differs.
            if (entry.value("title", Json()) != Json(title)
                || entry.value("content", Json()) != Json(documentText)) {
                entry["title"] = title;
                entry["content"] = documentText;
                any = true;
            }
        }
    }
    return any;
}

bool NotesCache::applySave(const Json& id, const QString& title, const QString& documentText)
{
    const bool any = overlay(m_pages, id, title.toStdString(), documentText.toStdString());
    if (any) {
        emit changed();
    }
    return any;
}

bool NotesCache::followEdit(const Json& id, const QString& title, const QString& documentText)
{
    const bool any = overlay(m_pages, id, title.toStdString(), documentText.toStdString());
    if (any) {
        emit entryEdited(id);
    }
    return any;
}

} // namespace kavro
