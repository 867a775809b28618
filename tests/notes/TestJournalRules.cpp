// The journal of unsent edits as the notes service uses it: what is kept and when it goes, retries in
// virtual time, the close that waits for saves, and what the next start does with what was left
// (against kavro-server): sent, kept as a local copy after a conflict or a deletion, never sent for
// another user.
#include "NotesTestSupport.h"
#include "account/ApiClient.h"
#include "notes/CurrentNote.h"
#include "notes/JournalReplay.h"
#include "notes/NoteAutosave.h"
#include "notes/NoteDocument.h"
#include "notes/NoteJournal.h"
#include "notes/widgets/NoteEditor.h"
#include "notes/widgets/NotesNotices.h"
#include "notes/widgets/SaveBeforeClose.h"
#include "server/ServerProcess.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using namespace kavro;
using kavro::test::VirtualClock;

namespace {

// Builds a document holding one paragraph with the given text and encodes it as a tree. Tests use
// it both for what the editor saves and for what they expect on the server, so the same text
// always gives matching trees.
Json treeWith(const QString& text)
{
    return encodeTree(
        Node::make(NodeType::Doc, { Node::make(NodeType::Paragraph, { Node::makeText(text) }) }));
}

// The content string as it goes to the server: the title plus the dumped tree, through
// encodeStorageText. Tests compare the server's stored content against this string.
QString storageOf(const QString& title, const Json& tree)
{
    return encodeStorageText(title, dumpJsonQ(tree));
}

// One signed-in user of the test server.
struct ServerUser {
    // Owns the signed-in client. It is null when signIn returned an empty ServerUser, and callers
    // check for that before using it.
    std::unique_ptr<ApiClient> client;
    // The whole sms_login reply. JournalScope::of builds each user's journal scope from it.
    Json user;
};

// Everything one main-window view holds for the notes: service, current note, autosave, window and
// close guard, on the journal given.
struct View {
    // Members are built in declaration order, so service exists before autosave and guard take it
    // by reference, and window exists before guard receives its address. The outcome callback
    // turns each outcome into its notice text and appends it to toasts, which tests read as the
    // toasts shown.
    View(ApiRequest request, Clock& clock, NoteJournal& journal, const JournalScope& scope,
        SettingsStore& store, NetworkStatus* network = nullptr)
        : service(std::move(request), clock, network, nullptr,
            [this](const NotesOutcome& outcome) { toasts.push_back(noticeFor(outcome).text); })
        , autosave(current, store, service, clock)
        , guard(&window, autosave, service, clock)
    {
        // The later tests wait on service.replay() right after building a View and make no other
        // call. Whatever replay of the kept entries runs therefore follows from this construction
        // alone.
        service.attachJournal(journal, scope);
        window.resize(400, 300);
        window.show();
    }
    // The list as the user sees it first (the edits below start from these entries and their updated_at).
    bool loadList()
    {
        service.loadNotes();
        // Returns false if the first page never reaches the cache before waitUntil gives up.
        return test::waitUntil([this] { return service.cache().hasPages(); });
    }
    // Declared before service, so it is built first and destroyed last, and the outcome callback
    // never writes into a vector that is already gone.
    std::vector<QString> toasts;
    NotesService service;
    CurrentNote current;
    NoteAutosave autosave;
    QWidget window;
    // Declared last because it needs window, autosave and service to be built already.
    SaveBeforeClose guard;
};

// A user signed in on the test server with one note "原稿", and this machine's settings and clock.
struct UserWithNote {
    ServerUser user;
    Json note;
    JournalScope scope;
    test::TempSettings settings;
    // Built from settings, which relies on settings being declared just above it.
    std::unique_ptr<SettingsStore> store = settings.makeStore();
    // One virtual clock for the rig, shared by every View made from it, so consecutive views of
    // the same user see one continuous time.
    VirtualClock clock;

    // Valid only after prepare has succeeded, because it dereferences user.client.
    ApiRequest request() const { return apiRequestFor(*user.client); }
};

} // namespace

// Every test runs against the one server process started in initTestCase. Each test gets its own
// journal file from newJournalPath, so no test sees entries left by another.
class TestJournalRules : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void editKeptUntilExactlyItIsAcknowledged();
    void failedSaveRetriedWithBackoff();
    void unsyncedMarkInEditorHeader();
    void closeWaitsAtMostTheLongestWait();
    // Qt's data function for the next slot: each row runs quitWithWaitingSaveSendsIt once with its
    // own restart value.
    void quitWithWaitingSaveSendsIt_data();
    void quitWithWaitingSaveSendsIt();
    void offlineQuitKeepsItAndNextStartSendsIt();
    void nextStartAfterChangeOrDeletion_data();
    void nextStartAfterChangeOrDeletion();
    void acknowledgementLostWithProcessSendsNothing();
    void anotherUsersJournalIsNeverSent();

private:
    // Each call signs in a fresh user under a new phone number. It returns an empty ServerUser,
    // with a null client, when any step is refused.
    ServerUser signIn();
    // Signs a new user in and adds the note "原稿"; false when the server refused.
    bool prepare(UserWithNote& rig);
    // The user edits the note to `text` offline and closes the window: the edit is kept in `journal`
    // only. False when that did not happen so.
    bool editOfflineAndQuit(UserWithNote& rig, NoteJournal& journal, const QString& text);
    QString newJournalPath();
    Result<Json, HttpError> call(ApiClient& client, const QString& endpoint, const Json& args);
    Json addNote(ApiClient& client, const QString& title, const Json& tree);
    std::vector<Json> serverNotes(ApiClient& client);
    std::optional<Json> serverNote(ApiClient& client, const Json& id);
    std::vector<JournalEntry> journalOf(NoteJournal& journal, const JournalScope& scope);

    // Started once in initTestCase and shared by all tests.
    test::ServerProcess m_server;
    QTemporaryDir m_dir;
    // Incremented on each signIn so that every sign-in gets a phone number no earlier test has
    // used.
    int m_phone = 0;
    // Incremented on each newJournalPath so every journal is a separate SQLite file inside m_dir.
    int m_journals = 0;
};

void TestJournalRules::initTestCase()
{
    // Qt's test mode points the standard locations at test directories, so settings and data
    // written here stay out of the real user's folders.
    QStandardPaths::setTestModeEnabled(true);
    // If the server fails to start, its output becomes the failure message and the whole test case
    // stops.
    QVERIFY2(m_server.start(), qPrintable(m_server.output()));
}

// Makes an asynchronous request synchronous. The reply is captured into result, events are pumped
// until it arrives, and a reply that never comes is reported as a 408 failure.
Result<Json, HttpError> TestJournalRules::call(ApiClient& client, const QString& endpoint, const Json& args)
{
    std::optional<Result<Json, HttpError>> result;
    client.request(endpoint, args, nullptr, [&](Result<Json, HttpError> r) { result.emplace(std::move(r)); });
    if (!test::waitUntil([&] { return result.has_value(); })) {
        return test::failed(408);
    }
    return *result;
}

ServerUser TestJournalRules::signIn()
{
    auto client = std::make_unique<ApiClient>(ApiServers { m_server.baseUrl(), m_server.baseUrl() }, nullptr);
    // The counter is added to 10000000, so the first call gives "13710000001", the second
    // "13710000002", and so on.
    const QString phone = QStringLiteral("137%1").arg(10000000 + ++m_phone);
    Json args = Json::object();
    args["phone"] = phone.toStdString();
    if (!call(*client, "get_sms_code", args).ok()) {
        return {};
    }
    // The code is read back from the test server itself, so no SMS has to be received.
    args["code"] = m_server.smsCode(phone).toStdString();
    auto login = call(*client, "sms_login", args);
    if (!login.ok()) {
        return {};
    }
    // Later requests from this client carry the token from the login reply.
    client->setToken(QString::fromStdString(login.value().at("token").get<std::string>()));
    return ServerUser { std::move(client), login.value() };
}

bool TestJournalRules::prepare(UserWithNote& rig)
{
    rig.user = signIn();
    if (!rig.user.client) {
        return false;
    }
    // Keeps the add_content reply, with its id and updated_at. Later tests use that updated_at as
    // the base version their edits start from.
    rig.note = addNote(*rig.user.client, "原稿", treeWith("原稿"));
    rig.scope = JournalScope::of(rig.user.user, "prod");
    // addNote returns a null Json on failure, so is_object tells whether the note was really
    // added.
    return rig.note.is_object();
}

bool TestJournalRules::editOfflineAndQuit(UserWithNote& rig, NoteJournal& journal, const QString& text)
{
    // The network starts out online, so the list can load before the edit is made offline.
    test::FakeNetwork network;
    View view(rig.request(), rig.clock, journal, rig.scope, *rig.store, &network);
    // The list must load first, so the edit starts from the server's entry and its updated_at.
    if (!view.loadList()) {
        return false;
    }
    network.setOnline(false);
    // Selects the note with the same title and tree the server already holds, so only the
    // following edit differs from it.
    view.current.select(rig.note.at("id"), "原稿", treeWith("原稿"));
    view.current.edit(text, treeWith(text));
    // Nothing can go out: the window closes without waiting, and the note is marked unsynced.
    return view.window.close() && view.service.isUnsynced(rig.note.at("id"));
}

QString TestJournalRules::newJournalPath()
{
    // For example "j1.sqlite3", then "j2.sqlite3", all inside the temporary directory.
    return m_dir.filePath(QStringLiteral("j%1.sqlite3").arg(++m_journals));
}

Json TestJournalRules::addNote(ApiClient& client, const QString& title, const Json& tree)
{
    Json args = Json::object();
    args["content"] = storageOf(title, tree).toStdString();
    auto reply = call(client, "add_content", args);
    // A failed request yields a null Json, not an exception.
    return reply.ok() ? reply.value() : Json();
}

std::vector<Json> TestJournalRules::serverNotes(ApiClient& client)
{
    std::vector<Json> notes;
    Json args = Json::object();
    // Only the first page of up to 100 notes is read. Each test user here has just a few notes.
    args["limit"] = 100;
    args["offset"] = 0;
    auto reply = call(client, "list_content", args);
    if (reply.ok()) {
        // Items are kept in the order the server returned them. nextStartAfterChangeOrDeletion
        // relies on that order being newest first.
        for (const Json& item : reply.value().at("items")) {
            notes.push_back(item);
        }
    }
    return notes;
}

std::optional<Json> TestJournalRules::serverNote(ApiClient& client, const Json& id)
{
    // Scans the first page by id. nullopt means the note is not there, as after a deletion.
    for (const Json& note : serverNotes(client)) {
        if (note.at("id") == id) {
            return note;
        }
    }
    return std::nullopt;
}

std::vector<JournalEntry> TestJournalRules::journalOf(NoteJournal& journal, const JournalScope& scope)
{
    std::optional<std::vector<JournalEntry>> result;
    // The callback is bound to this stack object, which lives until the function returns.
    QObject context;
    journal.load(scope, &context, [&](std::vector<JournalEntry> entries) { result = std::move(entries); });
    test::waitUntil([&] { return result.has_value(); });
    // If loading never finishes before waitUntil gives up, an empty list is returned.
    return result.value_or(std::vector<JournalEntry> {});
}

void TestJournalRules::editKeptUntilExactlyItIsAcknowledged()
{
    VirtualClock clock;
    test::HeldRequests server;
    NoteJournal journal(newJournalPath());
    const JournalScope scope { "u", "prod" };
    // HeldRequests answers nothing by itself. Each request waits until server.answer is called
    // with its index: 0 is the list, 1 and 2 are the two updates below.
    NotesService service(server.function(), clock, nullptr, nullptr, {});
    service.attachJournal(journal, scope);
    service.loadNotes();
    const Json id = 5;
    // Item 5 with updated_at 111 is the version that the edits below start from.
    Json page = Json::parse(R"({"code":0,"total_count":1,"items":[{"id":5,"updated_at":111}]})");
    page["items"][0]["content"] = storageOf("原稿", treeWith("原稿")).toStdString();
    server.answer(0, test::ok(page));
    QVERIFY(test::waitUntil([&] { return service.cache().hasPages(); }));

    // Two edits to the same note, each followed by a save. The journal must end up holding a
    // single entry with the newest text, not one entry per save.
    service.noteEdited(id, "一", treeWith("一"));
    service.updateNote(id, "一", treeWith("一"));
    service.noteEdited(id, "二", treeWith("二"));
    service.updateNote(id, "二", treeWith("二"));
    // Writes are flushed before each read, so journalOf sees the latest state.
    journal.sync();
    auto entries = journalOf(journal, scope);
    QCOMPARE(entries.size(), std::size_t(1));
    QCOMPARE(entries[0].title, std::string("二"));
    QCOMPARE(entries[0].baseUpdatedAt, std::optional<qint64>(111)); // the version the edit started from

    // The older save lands: the newest text stays, now based on the version the server stored.
    server.answer(1, test::ok(Json::parse(R"({"code":0,"id":5,"updated_at":222})")));
    journal.sync();
    entries = journalOf(journal, scope);
    QCOMPARE(entries.size(), std::size_t(1));
    QCOMPARE(entries[0].title, std::string("二"));
    QCOMPARE(entries[0].baseUpdatedAt, std::optional<qint64>(222));

    // Only when the save carrying the newest text is acknowledged does the entry go away.
    server.answer(2, test::ok(Json::parse(R"({"code":0,"id":5,"updated_at":333})")));
    journal.sync();
    QVERIFY(journalOf(journal, scope).empty());
}

void TestJournalRules::failedSaveRetriedWithBackoff()
{
    VirtualClock clock;
    test::ScriptedRequests server;
    // Timestamps each recorded call in virtual time, which gives the atMs values compared below.
    server.now = [&clock] { return clock.monotonicMs(); };
    int failuresLeft = 3;
    server.answer = [&](const test::ScriptedRequests::Call& call) {
        if (call.endpoint == "update_content" && failuresLeft > 0) {
            --failuresLeft;
            // The first three updates fail with a client-side 400 status, and they are still
            // retried.
            return test::failed(400);
        }
        return test::ok();
    };
    NoteJournal journal(newJournalPath());
    const JournalScope scope { "u", "prod" };
    NotesService service(server.function(), clock, nullptr, nullptr, {});
    service.attachJournal(journal, scope);
    const Json id = 9;
    service.noteEdited(id, "改动", treeWith("改动"));
    service.updateNote(id, "改动", treeWith("改动"));
    test::drainEvents();
    QVERIFY(service.isUnsynced(id));
    // Each retry must come exactly at its wait and not a millisecond earlier: the clock moves to
    // one short of the wait, then the final millisecond must add exactly one call. The waits
    // double from 2000.
    for (qint64 wait : { 2000, 4000, 8000 }) {
        clock.advance(wait - 1);
        test::drainEvents();
        const int before = server.count("update_content");
        clock.advance(1);
        test::drainEvents();
        QCOMPARE(server.count("update_content"), before + 1);
    }
    QVERIFY(!service.isUnsynced(id));
    std::vector<qint64> times;
    for (const auto& call : server.calls) {
        times.push_back(call.atMs);
    }
    // The sends happen at 0, then 0+2000=2000, 2000+4000=6000 and 6000+8000=14000 ms.
    QCOMPARE(times, (std::vector<qint64> { 0, 2000, 6000, 14000 }));
    // Each retry sent the newest content.
    QCOMPARE(server.calls.back().arguments.at("content").get<std::string>(),
        storageOf("改动", treeWith("改动")).toStdString());
    journal.sync();
    QVERIFY(journalOf(journal, scope).empty());
    // Two more virtual minutes pass to show that no timer is still pending once the save
    // succeeded.
    clock.advance(120000);
    test::drainEvents();
    QCOMPARE(server.count("update_content"), 4); // nothing more once the server has it
}

void TestJournalRules::unsyncedMarkInEditorHeader()
{
    VirtualClock clock;
    test::ScriptedRequests server;
    bool fail = true;
    // Saves fail with status 500 while fail is true. No journal is attached here, yet the unsynced
    // state is still expected.
    server.answer = [&](const test::ScriptedRequests::Call& call) {
        return call.endpoint == "update_content" && fail ? test::failed(500) : test::ok();
    };
    test::TempSettings settings;
    auto store = settings.makeStore();
    NotesService service(server.function(), clock, nullptr, nullptr, {});
    CurrentNote current;
    NoteAutosave autosave(current, *store, service, clock);
    NoteEditor editor(current, service, clock, {});
    editor.resize(600, 400);
    editor.show();
    // Selects note 1 with an empty tree string; nothing is unsynced yet, so the label starts
    // hidden.
    current.select(Json(1), "笔记", "");
    test::drainEvents();
    QVERIFY(!editor.unsyncedLabel()->isVisible());
    current.edit("笔记 改", treeWith("改"));
    test::drainEvents();
    QVERIFY(editor.unsyncedLabel()->isVisible());
    QCOMPARE(editor.unsyncedLabel()->text(), NoteEditor::kUnsyncedText);
    fail = false;
    // One first retry interval later the retry succeeds, and the mark in the editor header goes
    // away.
    clock.advance(NotesService::kFirstSaveRetryMs);
    test::drainEvents();
    QVERIFY(!editor.unsyncedLabel()->isVisible());
}

void TestJournalRules::closeWaitsAtMostTheLongestWait()
{
    VirtualClock clock;
    // No request is ever answered, so closing can only end through the guard's longest wait.
    test::HeldRequests server; // never answers
    test::TempSettings settings;
    auto store = settings.makeStore();
    NoteJournal journal(newJournalPath());
    const JournalScope scope { "u", "prod" };
    View view(server.function(), clock, journal, scope, *store);
    view.current.select(Json(3), "笔记", "");
    view.current.edit("第一", treeWith("第一"));
    view.current.edit("第二", treeWith("第二")); // waits in the throttle
    // The first edit went out at once. The second is held, so only one call has been made so far.
    QCOMPARE(server.calls.size(), std::size_t(1));
    // close() returns false because the guard refuses the close and first sends the held save.
    QVERIFY(!view.window.close());
    QCOMPARE(server.calls.size(), std::size_t(2)); // the waiting save was sent at once
    QVERIFY(view.guard.isWaiting());
    QVERIFY(view.guard.savingNotice() && view.guard.savingNotice()->isVisible());
    QVERIFY(view.guard.savingNotice()->findChild<QLabel*>()->text() == SaveBeforeClose::kSavingText);
    // The window stays one millisecond short of kLongestWaitMs and is hidden exactly at it, even
    // though no reply ever came.
    clock.advance(SaveBeforeClose::kLongestWaitMs - 1);
    QVERIFY(view.window.isVisible());
    clock.advance(1);
    QVERIFY(!view.window.isVisible());
    journal.sync();
    const auto entries = journalOf(journal, scope);
    QCOMPARE(entries.size(), std::size_t(1));
    // The unanswered save's text stays in the journal for the next start.
    QCOMPARE(entries[0].title, std::string("第二")); // what did not go out stays
}

void TestJournalRules::quitWithWaitingSaveSendsIt_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("closing the window") << false;
    QTest::newRow("restarting the view (sign-out, environment switch)") << true;
}

void TestJournalRules::quitWithWaitingSaveSendsIt()
{
    QFETCH(bool, restart);
    UserWithNote rig;
    QVERIFY(prepare(rig));
    NoteJournal journal(newJournalPath());
    View view(rig.request(), rig.clock, journal, rig.scope, *rig.store);
    view.current.select(rig.note.at("id"), "原稿", treeWith("原稿"));
    view.current.edit("第一", treeWith("第一"));
    // Waits until the first save is done, so the second edit is what the throttle holds when
    // quitting starts.
    QVERIFY(test::waitUntil([&] { return view.service.savesUnderWay() == 0; }));
    view.current.edit("第二", treeWith("第二")); // held by the throttle
    if (restart) {
        std::optional<int> savesWhenRun;
        // whenSaved does not run its callback at once, which is checked just below. It runs only
        // after the pending saves end, and records how many were still under way at that moment.
        view.guard.whenSaved([&] { savesWhenRun = view.service.savesUnderWay(); });
        QVERIFY(view.guard.isWaiting());
        QVERIFY(!savesWhenRun);
        QVERIFY(test::waitUntil([&] { return savesWhenRun.has_value(); }));
        QCOMPARE(*savesWhenRun, 0); // the view goes only once the save is done
        // Restarting the view does not close the window; only the callback was waited for.
        QVERIFY(view.window.isVisible());
    } else {
        QVERIFY(!view.window.close());
        QVERIFY(view.guard.isWaiting());
        QVERIFY(test::waitUntil([&] { return !view.window.isVisible(); }));
    }
    QVERIFY(!view.guard.isWaiting());
    // In both cases the server ends up with the held text, and the journal is empty.
    const auto stored = serverNote(*rig.user.client, rig.note.at("id"));
    QVERIFY(stored);
    QCOMPARE(QString::fromStdString(stored->at("content").get<std::string>()),
        storageOf("第二", treeWith("第二")));
    journal.sync();
    QVERIFY(journalOf(journal, rig.scope).empty());
}

void TestJournalRules::offlineQuitKeepsItAndNextStartSendsIt()
{
    UserWithNote rig;
    QVERIFY(prepare(rig));
    const std::size_t notesBefore = serverNotes(*rig.user.client).size();
    const QString path = newJournalPath();
    {
        NoteJournal journal(path);
        QVERIFY(editOfflineAndQuit(rig, journal, "离线写的"));
    }
    NoteJournal journal(path);
    const auto kept = journalOf(journal, rig.scope);
    QCOMPARE(kept.size(), std::size_t(1));
    QCOMPARE(kept[0].title, std::string("离线写的"));
    // The kept entry is based on the version the note was added with.
    QCOMPARE(kept[0].baseUpdatedAt, std::optional<qint64>(rig.note.at("updated_at").get<qint64>()));
    // Next start, online.
    View view(rig.request(), rig.clock, journal, rig.scope, *rig.store);
    QVERIFY(test::waitUntil([&] { return view.service.replay()->isDone(); }));
    const auto stored = serverNote(*rig.user.client, rig.note.at("id"));
    QVERIFY(stored);
    QCOMPARE(QString::fromStdString(stored->at("content").get<std::string>()),
        storageOf("离线写的", treeWith("离线写的")));
    // The replayed edit updated the existing note and added none.
    QCOMPARE(serverNotes(*rig.user.client).size(), notesBefore);
    QVERIFY(view.toasts.empty());
    journal.sync();
    QVERIFY(journalOf(journal, rig.scope).empty());
}

void TestJournalRules::nextStartAfterChangeOrDeletion_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QString>("toastWord");
    QTest::newRow("changed elsewhere") << false << "修改";
    QTest::newRow("deleted elsewhere") << true << "删除";
}

void TestJournalRules::nextStartAfterChangeOrDeletion()
{
    QFETCH(bool, deleted);
    QFETCH(QString, toastWord);
    UserWithNote rig;
    QVERIFY(prepare(rig));
    ServerUser& user = rig.user;
    const Json& note = rig.note;
    const qint64 base = note.at("updated_at").get<qint64>();
    NoteJournal journal(newJournalPath());
    QVERIFY(editOfflineAndQuit(rig, journal, "本机版本"));
    const auto kept = journalOf(journal, rig.scope);
    QCOMPARE(kept.size(), std::size_t(1));
    // Equal bases make the change elsewhere the only difference the next start can see.
    QCOMPARE(kept[0].baseUpdatedAt, std::optional<qint64>(base)); // so only the change elsewhere differs
    // Meanwhile, elsewhere: the note changes (until its time stamp differs), or goes.
    const QString elsewhere = storageOf("别处版本", treeWith("别处版本"));
    if (deleted) {
        Json args = Json::object();
        args["ids"] = Json::array({ note.at("id") });
        QVERIFY(call(*user.client, "del_content", args).ok());
    } else {
        Json args = Json::object();
        args["id"] = note.at("id");
        args["content"] = elsewhere.toStdString();
        // The update is repeated, up to 1000 times, until the server reports an updated_at
        // different from base. Otherwise replay could not tell the note had changed.
        qint64 stamp = base;
        for (int i = 0; i < 1000 && stamp == base; ++i) {
            auto reply = call(*user.client, "update_content", args);
            QVERIFY(reply.ok());
            stamp = reply.value().at("updated_at").get<qint64>();
        }
        QVERIFY(stamp != base);
    }
    // Counted after the change or the deletion, so the check below measures only what replay
    // added.
    const std::size_t notesBefore = serverNotes(*user.client).size();

    View view(rig.request(), rig.clock, journal, rig.scope, *rig.store);
    QVERIFY(test::waitUntil([&] { return view.service.replay()->isDone(); }));
    const auto notes = serverNotes(*user.client);
    // Replay adds exactly one note, the local copy, and leaves the server's version alone.
    QCOMPARE(notes.size(), notesBefore + 1);
    // The server's note is untouched (or still gone).
    const auto original = serverNote(*user.client, note.at("id"));
    QCOMPARE(original.has_value(), !deleted);
    if (original) {
        QCOMPARE(QString::fromStdString(original->at("content").get<std::string>()), elsewhere);
    }
    // The local text came back as a new note whose title says it is a local copy.
    const Json& copy = notes.front(); // newest first
    QVERIFY(copy.at("id") != note.at("id"));
    QCOMPARE(QString::fromStdString(copy.at("content").get<std::string>()),
        storageOf(QStringLiteral("本机版本") + NotesService::kLocalCopySuffix, treeWith("本机版本")));
    // A single toast, naming both what happened elsewhere (修改 for a change, 删除 for a deletion) and
    // the note's title.
    QCOMPARE(view.toasts.size(), std::size_t(1));
    QVERIFY2(view.toasts[0].contains(toastWord) && view.toasts[0].contains(QStringLiteral("本机版本")),
        qPrintable(view.toasts[0]));
    journal.sync();
    QVERIFY(journalOf(journal, rig.scope).empty());
}

void TestJournalRules::acknowledgementLostWithProcessSendsNothing()
{
    ServerUser user = signIn();
    QVERIFY(user.client);
    const Json note = addNote(*user.client, "已到", treeWith("已到"));
    NoteJournal journal(newJournalPath());
    const JournalScope scope = JournalScope::of(user.user, "prod");
    // The save reached the server, but the process ended before its reply: the entry is still there,
    // with a base older than the server's version.
    journal.record(scope,
        JournalEntry { NoteJournal::newEntryId(), note.at("id"), "已到", dumpJson(treeWith("已到")),
            note.at("updated_at").get<qint64>() - 5, 1 });
    const std::size_t notesBefore = serverNotes(*user.client).size();
    VirtualClock clock;
    test::TempSettings settings;
    auto store = settings.makeStore();
    std::vector<QString> endpoints;
    // The request function is wrapped so that each endpoint the view uses is recorded before the
    // real client sends it.
    ApiRequest real = apiRequestFor(*user.client);
    View view(
        [&](const QString& endpoint, const Json& args, QObject* context, Callback<Json, HttpError> done) {
            endpoints.push_back(endpoint);
            real(endpoint, args, context, std::move(done));
        },
        clock, journal, scope, *store);
    QVERIFY(test::waitUntil([&] { return view.service.replay()->isDone(); }));
    // Replay made only the list call, with no update and no add, and then dropped the entry.
    QCOMPARE(endpoints, (std::vector<QString> { "list_content" }));
    QCOMPARE(serverNotes(*user.client).size(), notesBefore);
    QVERIFY(view.toasts.empty());
    journal.sync();
    QVERIFY(journalOf(journal, scope).empty());
}

void TestJournalRules::anotherUsersJournalIsNeverSent()
{
    UserWithNote alice;
    QVERIFY(prepare(alice));
    ServerUser bob = signIn();
    QVERIFY(bob.client);
    const Json& note = alice.note;
    NoteJournal journal(newJournalPath());
    // Bob's scope is built from his own login reply, so it differs from Alice's even though both
    // share one journal file.
    const JournalScope bobScope = JournalScope::of(bob.user, "prod");
    QVERIFY(editOfflineAndQuit(alice, journal, "爱丽丝的秘密"));
    // Bob signs in on this machine: his view reads the journal and sends nothing of Alice's.
    std::vector<Json> sent;
    ApiRequest bobsRequests = apiRequestFor(*bob.client);
    {
        // Every request of Bob's view has its arguments recorded, so any trace of Alice's text in
        // what was sent can be found below.
        View view(
            [&](const QString& endpoint, const Json& args, QObject* context, Callback<Json, HttpError> done) {
                sent.push_back(args);
                bobsRequests(endpoint, args, context, std::move(done));
            },
            alice.clock, journal, bobScope, *alice.store);
        QVERIFY(test::waitUntil([&] { return view.service.replay()->isDone(); }));
        test::drainEvents();
    }
    for (const Json& args : sent) {
        QVERIFY2(dumpJson(args).find("爱丽丝的秘密") == std::string::npos, dumpJson(args).c_str());
    }
    // Bob added nothing, so any note in his account would have come from Alice's entry.
    QVERIFY(serverNotes(*bob.client).empty());
    // Alice's entry is still kept for her, and goes out with her next view.
    QCOMPARE(journalOf(journal, alice.scope).size(), std::size_t(1));
    // Alice's next view sends her kept edit to her own note.
    View view(alice.request(), alice.clock, journal, alice.scope, *alice.store);
    QVERIFY(test::waitUntil([&] { return view.service.replay()->isDone(); }));
    const auto stored = serverNote(*alice.user.client, note.at("id"));
    QVERIFY(stored);
    QCOMPARE(QString::fromStdString(stored->at("content").get<std::string>()),
        storageOf("爱丽丝的秘密", treeWith("爱丽丝的秘密")));
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestJournalRules)
#include "TestJournalRules.moc"
