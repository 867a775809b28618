#pragma once
// One record per note of what this view knows about its way to the server, and the table of them.
//
// A NoteSync says, for one note id:
// - `unsaved`: the newest edit the server has not acknowledged (absent: the server has what we have);
// - `acknowledged`: the server's `updated_at` after our last acknowledged save (or as the list, a
//   create or a replay last told it), and the text it then held;
// - `inFlight`: the saves on the wire, oldest first, and the saves waiting behind them for the network
//   or the session;
// - `entryId` / `entryBase`: the journal entry that keeps `unsaved`, and the `updated_at` it builds on;
// - the retry state of a failed save.
//
// The tree of an edit is kept as the editor's SharedJson and written as text once, the first time
// someone needs the text (the cache, a save, a comparison), however many of them ask.
#include "host/Clock.h"
#include "host/Json.h"
#include "host/SharedJson.h"

#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kavro {

// A note's title and tree, with the tree's text written on first use.
class NoteContent {
public:
    NoteContent() = default;
    NoteContent(QString title, SharedJson tree);
    NoteContent(QString title, std::string documentText);

    const QString& title() const { return m_title; }
    const SharedJson& tree() const { return m_tree; }
    bool hasTree() const { return m_hasTree; }
    // The document text (compact JSON of the tree; `""` for a note never edited).
    const std::string& documentText() const;
    // The document text when it has been written already, else null.
    const std::string* writtenText() const { return m_text.get(); }
    // The same title and text. Immediate for two contents of one tree.
    bool sameAs(const NoteContent& other) const;

private:
    QString m_title;
    SharedJson m_tree;
    bool m_hasTree = false;
    mutable std::shared_ptr<const std::string> m_text;
};

struct NoteSync {
    Json id;
    std::optional<NoteContent> unsaved;
    // Told by the server at all (a create, a save's reply, a replay, a list fetch) and what it said.
    bool stampKnown = false;
    std::optional<qint64> acknowledgedStamp;
    // The storage text of every save sent and not yet answered, oldest first. A digest of each is kept
    // with the journal entry, so that after a crash our own text on the server is told from another's.
    std::deque<std::string> inFlight;
    // Digests (NotesService::digestOf) of saves whose outcome is unknown: they failed without a reply
    // (connection lost, time-out) and may have landed all the same. At most kUnconfirmedKept.
    std::deque<std::string> unconfirmed;
    static constexpr std::size_t kUnconfirmedKept = 8;
    // Saves that started but wait behind one on the wire (no network, no session), in order.
    std::deque<std::function<void()>> waitingSaves;
    int savesUnderWay = 0;
    std::string entryId;
    std::optional<qint64> entryBase;
    int retryAttempts = 0;
    bool saveFailed = false;
    // The server refused the content as too large (41300): sending it again cannot succeed.
    bool tooLarge = false;
    std::unique_ptr<Timer> retryTimer;

    bool retryPending() const { return retryTimer && retryTimer->isActive(); }
    void clearRetry()
    {
        retryAttempts = 0;
        saveFailed = false;
        tooLarge = false;
        retryTimer.reset();
    }
};

class NoteSyncTable {
public:
    static std::string keyOf(const Json& id) { return dumpJson(id); }

    NoteSync& at(const Json& id);
    NoteSync* find(const Json& id);
    const NoteSync* find(const Json& id) const;
    bool hasUnsaved(const Json& id) const;

    template <typename F> void forEach(F&& f)
    {
        for (auto& [key, sync] : m_syncs) {
            f(sync);
        }
    }
    template <typename F> void forEach(F&& f) const
    {
        for (const auto& [key, sync] : m_syncs) {
            f(sync);
        }
    }

private:
    std::map<std::string, NoteSync> m_syncs; // by the note id's JSON text
};

} // namespace kavro
