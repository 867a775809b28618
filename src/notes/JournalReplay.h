#pragma once
// Sends the journal's entries of one user and environment that earlier runs (or an earlier view of
// this run) left unsent, through the notes service's requests (so they wait for the network and for a
// new session like any other request):
//
// 1. The scope's entries are read from the journal (the service's own entries of this view are not
//    among them) and the server's notes are looked up page by page ("list_content") until every
//    entry's note is found or no page is left.
// 2. Each entry, oldest first:
//    - the server's note already has exactly this title and text: the entry is done;
//    - the server's `updated_at` equals the one the edit was based on, or the server's text is one of
//      our own saves that was on the wire when the entry was written (the crash came before its
//      reply): "update_content" sends it;
//    - otherwise (changed elsewhere, base unknown, deleted on the server, or edited again in this
//      view meanwhile): "add_content" adds it as a new note titled "<title>（本地副本）", the server's
//      note stays untouched, and the outcome is reported.
//    An entry leaves the journal only once the server has acknowledged it. A failed step is tried
//    again after 2 s, doubling to 60 s; so is a list reply that is not well formed (an `items` that is
//    not an array of notes, no numeric `total_count`): only a well-formed list that lacks the note
//    says it was deleted. An entry the server refuses as too large (41300) is reported and kept.
#include "host/Clock.h"
#include "host/Json.h"
#include "notes/NoteJournal.h"

#include <QObject>
#include <QString>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace kavro {

class NotesService;

class JournalReplay : public QObject {
public:
    static constexpr qint64 kFirstRetryMs = 2000;
    static constexpr qint64 kMaxRetryMs = 60000;

    JournalReplay(NotesService& service, NoteJournal& journal, JournalScope scope, Clock& clock);
    ~JournalReplay() override;
    JournalReplay(const JournalReplay&) = delete;
    JournalReplay& operator=(const JournalReplay&) = delete;

    void start();
    // An entry the service writes for this view: never replayed by this view.
    void ownEntry(const std::string& entryId) { m_own.insert(entryId); }
    // True while an entry of this note waits to be sent.
    bool isWaiting(const Json& noteId) const;
    // Entries not yet resolved (those still being read from the journal included).
    int pending() const { return m_loading ? -1 : static_cast<int>(m_queue.size()); }
    bool isDone() const { return !m_loading && m_queue.empty(); }

private:
    struct ServerNote {
        std::string content;
        std::optional<qint64> updatedAt;
    };

    void loaded(std::vector<JournalEntry> entries);
    void scan(qint64 offset);
    void resolveNext();
    void sendUpdate(const JournalEntry& entry);
    void addCopy(const JournalEntry& entry, bool deletedOnServer);
    void finishEntry();
    // The entry stays in the journal (for a later run) but this run is done with it.
    void skipEntry();
    void retryLater(std::function<void()> step);

    NotesService& m_service;
    NoteJournal& m_journal;
    JournalScope m_scope;
    Clock& m_clock;
    std::unique_ptr<Timer> m_retry;
    int m_attempts = 0;
    bool m_loading = false;
    std::deque<JournalEntry> m_queue;
    std::set<std::string> m_own;
    std::map<std::string, ServerNote> m_server; // by the note id's JSON text
};

} // namespace kavro
