// One note's way to the server, as scripts of events: edits, save replies (ok, failed, 40100, 40400,
// 41300, none), the network going and coming, the list showing a change made elsewhere, an orderly
// restart and a crash, each followed by what the user and the journal then hold: the unsynced mark,
// the journal's rows, the cache's title, whether a retry waits, and the server's notes.
//
// A server stand-in keeps one note (id 1) and answers "update_content" as the script says; each view
// generation has its own clock, so a crashed view never does anything again.
#include "NotesTestSupport.h"
#include "notes/CurrentNote.h"
#include "notes/JournalReplay.h"
#include "notes/NoteAutosave.h"
#include "notes/NoteDocument.h"
#include "notes/NoteJournal.h"
#include "notes/NotesService.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kavro;
using kavro::test::VirtualClock;

namespace {

// Builds a doc holding one paragraph with the given text. Scripts pass that same text as the
// title, so one word in a step names a whole edit.
Json treeWith(const QString& text)
{
    return encodeTree(
        Node::make(NodeType::Doc, { Node::make(NodeType::Paragraph, { Node::makeText(text) }) }));
}

// The server: notes by id, each with its storage text and time stamp.
struct Server {
    // A note's content is the storage text as the client sent it. updatedAt is taken from the
    // server's stamp at the moment of each write.
    struct Note {
        std::string content;
        qint64 updatedAt = 0;
    };
    // std::map keeps notes ordered by id, so walking it in reverse gives the newest id first. Both
    // the list reply and the final server check read it in that order.
    std::map<qint64, Note> notes;
    // Starts at 2 because the constructor makes note 1.
    qint64 nextId = 2;
    // Every add, update and elsewhere step pre-increments the stamp, so each write gets a later
    // time than the one before it. 1000 is the seed note's time.
    qint64 stamp = 1000;
    // How "update_content" is answered: "ok", "fail", "40100", "40400", "41300", "lost" (stored,
    // never answered: the process dies before the reply), or "landed" (stored, but the client hears a
    // transport failure, as after a time-out).
    QString saveMode = QStringLiteral("ok");
    // How "list_content" is answered: "ok" or "garbage" (items that are not notes).
    QString listMode = QStringLiteral("ok");
    // Raised by each restart or crash step. A view's requests carry the value it had when the view
    // was built.
    int generation = 0;
    // Counts every update_content that reaches answer, whatever the mode, so the 41300 check can
    // show a rejected save went out exactly once.
    int saves = 0;

    // Seeds note 1 with the same text each View selects, so a fresh view starts in agreement with
    // the server.
    Server()
    {
        notes[1] = Note { encodeStorageText("原稿", dumpJsonQ(treeWith("原稿"))).toStdString(), stamp };
    }

    // The requests of one view generation; those of an earlier (crashed) one are never answered.
    ApiRequest requestsOf(int gen)
    {
        // A request from an older generation returns without calling done. The crashed view's
        // service is left waiting forever and so can never act again.
        return [this, gen](const QString& endpoint, const Json& args, QObject* context,
                   Callback<Json, HttpError> done) {
            if (gen != generation) {
                return;
            }
            std::optional<Result<Json, HttpError>> reply = answer(endpoint, args);
            // No reply (the "lost" mode) leaves the request open. Otherwise done is posted through
            // a zero timer on the context, so it runs from the event loop, as a network reply
            // would, and only when events are drained.
            if (reply) {
                QTimer::singleShot(0, context, [done, result = *reply] { done(result); });
            }
        };
    }

    std::optional<Result<Json, HttpError>> answer(const QString& endpoint, const Json& args)
    {
        // In garbage mode each item is a bare string. The code, items array and total_count stay
        // well formed, so only the items themselves are unreadable.
        if (endpoint == QLatin1String("list_content")) {
            Json items = Json::array();
            for (auto it = notes.rbegin(); it != notes.rend(); ++it) {
                items.push_back(listMode == QLatin1String("garbage")
                        ? Json("garbage")
                        : Json { { "id", it->first }, { "content", it->second.content },
                            { "updated_at", it->second.updatedAt } });
            }
            return test::ok(Json { { "code", 0 }, { "items", items }, { "total_count", notes.size() } });
        }
        // A client creating a note ends up here. The "both kept" row expects its unsent text to
        // come back as a second, newer note.
        if (endpoint == QLatin1String("add_content")) {
            const qint64 id = nextId++;
            notes[id] = Note { args.at("content").get<std::string>(), ++stamp };
            return test::ok(Json { { "code", 0 }, { "id", id }, { "updated_at", stamp } });
        }
        // Every other endpoint gets a plain success.
        if (endpoint != QLatin1String("update_content")) {
            return test::ok();
        }
        // Counted before the mode is looked at, so rejected saves count too.
        ++saves;
        // Failures and the three coded rejections return before anything is stored, so the server
        // keeps its old text.
        if (saveMode == QLatin1String("fail")) {
            return test::failed(400);
        }
        if (saveMode == QLatin1String("40100") || saveMode == QLatin1String("40400")
            || saveMode == QLatin1String("41300")) {
            return test::failed(saveMode.toInt());
        }
        // operator[] would create a note for an unknown id; the scripts only ever save note 1.
        Note& note = notes[args.at("id").get<qint64>()];
        note = Note { args.at("content").get<std::string>(), ++stamp };
        // Stored, yet no reply ever comes: the server holds the text while the client still waits.
        if (saveMode == QLatin1String("lost")) {
            return std::nullopt;
        }
        // Stored but reported as a failure, so the client still holds text it believes unsent
        // while the server already has it.
        if (saveMode == QLatin1String("landed")) {
            return test::failed(400);
        }
        return test::ok(Json { { "code", 0 }, { "id", args.at("id") }, { "updated_at", stamp } });
    }
    QString titleOf(qint64 id) const
    {
        const auto it = notes.find(id);
        return it == notes.end() ? QString()
                                 : decodeStorageText(QString::fromStdString(it->second.content)).title;
    }
};

// One main-window view's notes on the journal.
struct View {
    // Attaches the journal, asks for the list and drains events so the list reply has arrived
    // before note 1 is selected with the server's own text.
    View(Server& server, NoteJournal& journal, const JournalScope& scope, SettingsStore& store,
        test::FakeNetwork& network)
        : service(server.requestsOf(server.generation), clock, &network, nullptr,
            [this](const NotesOutcome& outcome) { outcomes.push_back(outcome.kind); })
        , autosave(current, store, service, clock)
    {
        service.attachJournal(journal, scope);
        service.loadNotes();
        test::drainEvents();
        current.select(1, "原稿", treeWith("原稿"));
    }
    // Members are built in declaration order. clock and outcomes come before service, and current
    // before autosave, because the initializer list hands each of them to the later ones by
    // reference.
    VirtualClock clock;
    // Kinds reported through the service's outcome callback. The 41300 check counts TooLarge here.
    std::vector<NotesOutcome::Kind> outcomes;
    NotesService service;
    CurrentNote current;
    NoteAutosave autosave;
};

} // namespace

class TestJournalScripts : public QObject {
    Q_OBJECT
private slots:
    void script_data();
    void script();
};

void TestJournalScripts::script_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("unsynced");
    QTest::addColumn<QStringList>("journalTitles");
    QTest::addColumn<QString>("cacheTitle"); // empty: the note is not in the cache
    QTest::addColumn<bool>("retryPending");
    QTest::addColumn<QStringList>("serverTitles"); // newest first

    // An empty list: the journal holds no rows for the scope.
    const QStringList none;
    QTest::newRow("saved") << "edit:甲 save" << false << none << "甲" << false << QStringList { "甲" };
    QTest::newRow("failed save: kept, retried")
        << "fail edit:甲 save" << true << QStringList { "甲" } << "甲" << true << QStringList { "原稿" };
    // After a failed save the retry falls due 2000 ms later. Switching the server to ok and
    // waiting 2000 ms lets it land and empties the journal.
    QTest::newRow("failed, then the retry lands")
        << "fail edit:甲 save ok wait:2000" << false << none << "甲" << false << QStringList { "甲" };
    // The first retry runs at 2000 ms and fails again. 3999 ms later the next one has still not
    // gone out, so the second wait is at least 4000 ms and the server keeps its old text.
    QTest::newRow("retry backoff doubles") << "fail edit:甲 save wait:2000 wait:3999" << true
                                           << QStringList { "甲" } << "甲" << true << QStringList { "原稿" };
    QTest::newRow("session rejected: held, no retry")
        << "40100 edit:甲 save" << true << QStringList { "甲" } << "甲" << false << QStringList { "原稿" };
    QTest::newRow("session rejected, then a new session")
        << "40100 edit:甲 save ok resume" << false << none << "甲" << false << QStringList { "甲" };
    QTest::newRow("deleted on the server: kept, no retry")
        << "40400 edit:甲 save" << true << QStringList { "甲" } << "甲" << false << QStringList { "原稿" };
    // Even a minute later nothing is resent. The final check also requires saves == 1 and a single
    // TooLarge outcome.
    QTest::newRow("too large: reported, kept, never retried")
        << "41300 edit:甲 save wait:60000" << true << QStringList { "甲" } << "甲" << false
        << QStringList { "原稿" };
    QTest::newRow("offline: kept, no retry")
        << "offline edit:甲 save" << true << QStringList { "甲" } << "甲" << false << QStringList { "原稿" };
    QTest::newRow("offline, then online")
        << "offline edit:甲 save online" << false << none << "甲" << false << QStringList { "甲" };
    // The first save sends the first edit. The next two fall inside the throttle's interval, so
    // only the last text sits in the journal and the server still has the first.
    QTest::newRow("every key reaches the journal before any save")
        << "edit:甲 save hold edit:甲乙 edit:甲乙丙" << false << QStringList { "甲乙丙" } << "甲乙丙" << false
        << QStringList { "甲" };
    QTest::newRow("failed, restart: the next view sends it")
        << "fail edit:甲 save ok restart" << false << none << "甲" << false << QStringList { "甲" };
    // The lost save stored the first edit, and the second edit was journaled when the view
    // crashed. The new view sends it, and no local copy is made.
    QTest::newRow("crash with the save on the wire: no copy")
        << "lost edit:甲 save edit:甲乙 ok crash" << false << none << "甲乙" << false
        << QStringList { "甲乙" };
    // The new view cannot read the list, so the note is not in its cache and the journaled text
    // stays where it is.
    QTest::newRow("crash, garbage list: nothing copied, kept")
        << "fail edit:甲 save garbage crash" << true << QStringList { "甲" } << "" << false
        << QStringList { "原稿" };
    QTest::newRow("crash, garbage list, then a good one")
        << "fail edit:甲 save garbage crash ok listok wait:2000 refresh" << false << none << "甲" << false
        << QStringList { "甲" };
    // The server already holds the timed-out text. The later list is not treated as a change made
    // elsewhere, so no copy appears, and the newer typing stays journaled with its retry waiting.
    QTest::newRow("timed-out save that landed, typing on: not taken for a change elsewhere")
        << "landed edit:甲 save hold edit:甲乙 refresh" << true << QStringList { "甲乙" } << "甲乙" << true
        << QStringList { "甲" };
    QTest::newRow("changed elsewhere, nothing of ours unsent: the note takes it")
        << "edit:甲 save elsewhere:丙 refresh" << false << none << "丙" << false << QStringList { "丙" };
    // The server's newer text takes note 1. The unsent local text goes up as a new note whose
    // title carries a suffix, so it comes first in the server's list.
    QTest::newRow("changed elsewhere with unsent text: both kept")
        << "edit:甲 save hold edit:甲乙 elsewhere:丙 refresh" << false << none << "丙" << false
        << QStringList { "甲乙（本地副本）", "丙" };
}

void TestJournalScripts::script()
{
    QFETCH(QString, script);
    QFETCH(bool, unsynced);
    QFETCH(QStringList, journalTitles);
    QFETCH(QString, cacheTitle);
    QFETCH(bool, retryPending);
    QFETCH(QStringList, serverTitles);

    // The journal file lives in a temporary directory that is removed when the test ends.
    QTemporaryDir dir;
    NoteJournal journal(dir.filePath(QStringLiteral("journal.sqlite3")));
    const JournalScope scope { "user", "prod" };
    test::TempSettings settings;
    auto store = settings.makeStore();
    test::FakeNetwork network;
    Server server;
    // A crashed view is never destroyed mid-script, so its objects stay alive but silent, as a
    // dead process would be.
    std::vector<std::unique_ptr<View>> views; // crashed views stay, frozen, until the end
    views.push_back(std::make_unique<View>(server, journal, scope, *store, network));

    // Each step is a verb with an optional argument after the first colon; section(':', 1) keeps
    // the rest of the step, colons included.
    for (const QString& step : script.split(QLatin1Char(' '))) {
        View& view = *views.back();
        const QString verb = step.section(QLatin1Char(':'), 0, 0);
        const QString arg = step.section(QLatin1Char(':'), 1);
        if (verb == QLatin1String("edit")) {
            view.current.edit(arg, treeWith(arg));
        } else if (verb == QLatin1String("save")) {
            view.autosave.flush();
        } else if (verb == QLatin1String("hold")) {
            // Nothing to do: it marks where later edits wait in the save throttle (within its interval).
        } else if (QStringList { "ok", "fail", "40100", "40400", "41300", "lost", "landed" }.contains(verb)) {
            server.saveMode = verb;
        } else if (verb == QLatin1String("garbage") || verb == QLatin1String("listok")) {
            server.listMode
                = verb == QLatin1String("garbage") ? QStringLiteral("garbage") : QStringLiteral("ok");
        } else if (verb == QLatin1String("offline") || verb == QLatin1String("online")) {
            network.setOnline(verb == QLatin1String("online"));
        } else if (verb == QLatin1String("resume")) {
            view.service.resumeSession();
        } else if (verb == QLatin1String("wait")) {
            // Advances only the current view's clock, so timers of crashed views never fire.
            view.clock.advance(arg.toLongLong());
        } else if (verb == QLatin1String("elsewhere")) {
            // Rewrites note 1 on the server directly, with a later stamp and no client request, as
            // an edit from another device would.
            server.notes[1] = Server::Note { encodeStorageText(arg, dumpJsonQ(treeWith(arg))).toStdString(),
                ++server.stamp };
        } else if (verb == QLatin1String("refresh")) {
            view.service.refresh();
        } else if (verb == QLatin1String("restart") || verb == QLatin1String("crash")) {
            // Destroying the view ends its autosave, and draining lets its last requests be
            // answered under the old generation before it is raised. A crash skips both, leaving
            // any waiting save unsent.
            if (verb == QLatin1String("restart")) {
                views.pop_back(); // ends as a view ends: the waiting save goes out
                test::drainEvents();
            }
            ++server.generation;
            views.push_back(std::make_unique<View>(server, journal, scope, *store, network));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step %1").arg(step)));
        }
        // Drained after every step, so replies and zero-delay timers settle before the next step
        // runs.
        test::drainEvents();
    }
    View& view = *views.back();
    // The replay has read the journal (on the journal's thread) and taken its first steps.
    QVERIFY(test::waitUntil([&] { return view.service.replay()->pending() >= 0; }));
    test::drainEvents();
    journal.sync();

    QCOMPARE(view.service.isUnsynced(1), unsynced);
    std::optional<std::vector<JournalEntry>> rows;
    QObject context;
    // load answers asynchronously through a callback tied to context, so the test polls until rows
    // is filled.
    journal.load(scope, &context, [&](std::vector<JournalEntry> entries) { rows = std::move(entries); });
    QVERIFY(test::waitUntil([&] { return rows.has_value(); }));
    QStringList titles;
    for (const JournalEntry& row : *rows) {
        titles << QString::fromStdString(row.title);
    }
    QCOMPARE(titles, journalTitles);
    const auto entry = view.service.cache().entry(1);
    // An empty expected title means the note must be absent from the cache.
    QCOMPARE(entry.has_value(), !cacheTitle.isEmpty());
    if (entry) {
        QCOMPARE(QString::fromStdString(entry->at("title").get<std::string>()), cacheTitle);
    }
    const NoteSync* sync = view.service.syncOf(1);
    // A note with no NoteSync object counts as having no retry waiting.
    QCOMPARE(sync && sync->retryPending(), retryPending);
    QStringList onServer;
    for (auto it = server.notes.rbegin(); it != server.notes.rend(); ++it) {
        onServer << decodeStorageText(QString::fromStdString(it->second.content)).title;
    }
    QCOMPARE(onServer, serverTitles);
    if (script.contains(QLatin1String("41300"))) {
        QCOMPARE(server.saves, 1); // never sent again
        QCOMPARE(
            int(std::count(view.outcomes.begin(), view.outcomes.end(), NotesOutcome::Kind::TooLarge)), 1);
    }
}

QTEST_MAIN(TestJournalScripts)
#include "TestJournalScripts.moc"
