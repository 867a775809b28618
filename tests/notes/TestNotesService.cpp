// The notes service and its cache: against kavro-server for the page and cache rules, and against a
// scripted peer for retries, held retries and offline waits, in virtual time.
#include "NotesTestSupport.h"
#include "account/ApiClient.h"
#include "notes/CurrentNote.h"
#include "notes/NoteAutosave.h"
#include "notes/NoteDocument.h"
#include "notes/widgets/NotesNotices.h"
#include "server/ServerProcess.h"
#include "support/TempSettings.h"
#include "support/VirtualClock.h"

#include <QtTest>

using namespace kavro;
using kavro::test::VirtualClock;

// Each private slot is one QtTest test function; initTestCase runs once before the rest, and a
// slot ending in _data supplies the rows that its paired slot runs once each. The server process
// and the phone counter are shared by every test, so each test signs in a fresh user to keep its
// notes apart from the others.
class TestNotesService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void completionFollowsContext_data();
    void completionFollowsContext();
    void pageSets_data();
    void pageSets();
    void decodePageEntries();
    void createWithLoadedPage();
    void createBeforeAnyPage();
    void deleteOnlyEntryOfSecondPage();
    void failedDeleteKeepsCache();
    void saveOfUnloadedNoteLeavesCacheUnchanged();
    void failedSaveThenSwitchKeepsNewestContent();
    void cacheFollowsNewestContent();
    void reloadKeepsOldPagesUntilDone();
    void listRetries_data();
    void listRetries();
    void retryHeldWhileHidden();
    void requestsWaitForNetwork();
    void savesOfOneNoteGoOutOneAtATime();
    void loopbackServerNeverWaits_data();
    void loopbackServerNeverWaits();
    void sessionRejectionHoldsRequests();
    void rejectionOfAnEarlierSessionSendsAgain();

private:
    // A fresh user on the running server, with `count` notes titled "n1".."n<count>" (n<count> newest).
    std::unique_ptr<ApiClient> signedInClient(int count);
    // Sends one request through the client and spins the event loop until the callback fires; if
    // the wait gives up, it reports a 408 failure instead of a reply.
    Result<Json, HttpError> call(ApiClient& client, const QString& endpoint, const Json& args);

    // One server process serves the whole test case and is started in initTestCase.
    test::ServerProcess m_server;
    // Bumped before each sign-in, so every user gets a distinct phone number: the first gives
    // "13910000001", the second "13910000002".
    int m_phone = 0;
};

void TestNotesService::initTestCase()
{
    // Test mode points QStandardPaths at test-only locations, so settings written during the tests
    // do not land in the user's real directories.
    QStandardPaths::setTestModeEnabled(true);
    // If the server fails to start, the failure message carries the server's own output.
    QVERIFY2(m_server.start(), qPrintable(m_server.output()));
}

Result<Json, HttpError> TestNotesService::call(ApiClient& client, const QString& endpoint, const Json& args)
{
    // An empty optional means "no answer yet", which keeps it apart from any result, failed ones
    // included.
    std::optional<Result<Json, HttpError>> result;
    client.request(endpoint, args, nullptr, [&](Result<Json, HttpError> r) { result.emplace(std::move(r)); });
    // waitUntil processes events while it waits, so the client's reply can be delivered on this
    // thread.
    if (!test::waitUntil([&] { return result.has_value(); })) {
        return test::failed(408);
    }
    return *result;
}

std::unique_ptr<ApiClient> TestNotesService::signedInClient(int count)
{
    auto client = std::make_unique<ApiClient>(ApiServers { m_server.baseUrl(), m_server.baseUrl() }, nullptr);
    // The counter is pre-incremented and added to 10000000, so the number always has eleven digits
    // and starts with 139.
    const QString phone = QStringLiteral("139%1").arg(10000000 + ++m_phone);
    Json args = Json::object();
    args["phone"] = phone.toStdString();
    if (!call(*client, "get_sms_code", args).ok()) {
        return nullptr;
    }
    // The code is read back from the test server rather than received by SMS, then sent to
    // sms_login together with the same phone.
    args["code"] = m_server.smsCode(phone).toStdString();
    auto login = call(*client, "sms_login", args);
    if (!login.ok()) {
        return nullptr;
    }
    // The token from the login reply is installed on the client, so the add_content calls below
    // and the tests' own calls are made as this user.
    client->setToken(QString::fromStdString(login.value().at("token").get<std::string>()));
    // Notes are added in order 1..count, so n<count> is created last; pageSets relies on the list
    // coming back newest first.
    for (int i = 1; i <= count; ++i) {
        Json note = Json::object();
        // Each note is stored as storage text that encodes the title with an empty document, the
        // same form the service decodes into title and content.
        note["content"] = encodeStorageText(QStringLiteral("n%1").arg(i), kEmptyDocumentText).toStdString();
        if (!call(*client, "add_content", note).ok()) {
            return nullptr;
        }
    }
    return client;
}

namespace {
// Rebuilds the offset each cached page was fetched at: the first is 0 and each later one is the
// previous page's nextOffset. For pages with nextOffset 50, 100 and none, the result is {0, 50,
// 100}; a page without nextOffset gives -1 for a page after it.
std::vector<qint64> offsetsOf(const NotesCache& cache)
{
    std::vector<qint64> offsets;
    qint64 offset = 0;
    for (const Json& page : cache.pages()) {
        offsets.push_back(offset);
        offset = page.value("nextOffset", qint64(-1));
    }
    return offsets;
}

// Starts an asynchronous service call and waits for its callback. It returns an empty optional if
// the wait gives up, which is why callers check the optional before calling ok().
template <typename T>
std::optional<Result<T, HttpError>> runAsync(const std::function<void(Callback<T, HttpError>)>& start)
{
    // The result lives in a shared_ptr held by the callback, so a reply that arrives after a
    // timed-out wait still writes to live storage.
    auto result = std::make_shared<std::optional<Result<T, HttpError>>>();
    start([result](Result<T, HttpError> r) { result->emplace(std::move(r)); });
    test::waitUntil([&] { return result->has_value(); });
    return *result;
}
} // namespace

// Pages hold 50 entries. 51 notes give offsets {0, 50}, and 101 give {0, 50, 100}.
void TestNotesService::pageSets_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("pages");
    QTest::newRow("50 notes: one page") << 50 << 1;
    QTest::newRow("51 notes: second page at 50") << 51 << 2;
    QTest::newRow("101 notes: pages at 0, 50, 100") << 101 << 3;
}

void TestNotesService::pageSets()
{
    QFETCH(int, total);
    QFETCH(int, pages);
    auto client = signedInClient(total);
    QVERIFY(client);
    VirtualClock clock;
    NotesService service(apiRequestFor(*client), clock, nullptr, nullptr, {});
    QVERIFY(service.cache().isEmpty());
    auto first = runAsync<Json>([&](auto done) { service.loadNotes(&service, done); });
    QVERIFY(first && first->ok());
    // hasMore stays true while the last page has a nextOffset; each loadNextPage appends one page.
    while (service.cache().hasMore()) {
        auto next = runAsync<Json>([&](auto done) { service.loadNextPage(&service, done); });
        QVERIFY(next && next->ok());
    }
    std::vector<qint64> expected;
    // The expected offsets are multiples of 50: for three pages, {0, 50, 100}.
    for (int i = 0; i < pages; ++i) {
        expected.push_back(50 * i);
    }
    QCOMPARE(offsetsOf(service.cache()), expected);
    QCOMPARE(service.cache().entryCount(), total);
    QVERIFY(!service.cache().hasMore());
    // The server's order is kept (newest first here); entries carry the decoded title.
    QCOMPARE(QString::fromStdString(service.cache().entries().front().at("title").get<std::string>()),
        QStringLiteral("n%1").arg(total));
    QCOMPARE(QString::fromStdString(service.cache().entries().back().at("title").get<std::string>()),
        QStringLiteral("n1"));
}

// Checks the static page decoder on a hand-written reply, with no server involved.
void TestNotesService::decodePageEntries()
{
    // The first item's content is a JSON string that holds title, content and pinned, and its
    // extra field must be kept. The second item's content is not JSON, and the third has no
    // content at all.
    Json reply = Json::parse(R"({"code":0,"msg":"ok","total_count":120,"items":[
        {"id":1,"content":"{\"title\":\"T\",\"content\":\"{\\\"type\\\":\\\"doc\\\"}\",\"pinned\":true}","extra":5},
        {"id":"b","content":"not json"},
        {"id":3}]})");
    auto page = NotesCache::decodePage(reply, 0);
    QVERIFY(page);
    // nextOffset is offset plus 50 while that is below total_count: 0 gives 50 and 50 gives 100,
    // but 100 gives none, because 150 is not below 120.
    QVERIFY(page->at("nextOffset") == Json(50));
    QVERIFY(page->at("total_count") == Json(120));
    const Json& items = page->at("items");
    QVERIFY(items[0].at("title") == Json("T"));
    QVERIFY(items[0].at("content") == Json("{\"type\":\"doc\"}"));
    QVERIFY(items[0].at("pinned") == Json(true));
    QVERIFY(items[0].at("extra") == Json(5));
    // Undecodable content falls back to the placeholder title "未命名" and to content "\"\"", the
    // JSON form of an empty string.
    QVERIFY(items[1].at("title") == Json("未命名"));
    QVERIFY(items[1].at("content") == Json("\"\""));
    QVERIFY(items[2].at("title") == Json("未命名"));
    QVERIFY(!NotesCache::decodePage(reply, 100)->contains("nextOffset"));
    QVERIFY(NotesCache::decodePage(reply, 50)->at("nextOffset") == Json(100));
    // A reply with no items array does not decode at all.
    QVERIFY(!NotesCache::decodePage(Json::parse(R"({"code":0,"total_count":3})"), 0));
    // A total_count that is a string still decodes, but gives no nextOffset, so no further page is
    // offered.
    QVERIFY(!NotesCache::decodePage(Json::parse(R"({"items":[],"total_count":"99"})"), 0)
                 ->contains("nextOffset"));
}

// With 60 notes and only the first page of 50 loaded, a new note is inserted in front without
// fetching again.
void TestNotesService::createWithLoadedPage()
{
    auto client = signedInClient(60);
    QVERIFY(client);
    VirtualClock clock;
    NotesService service(apiRequestFor(*client), clock, nullptr, nullptr, {});
    QVERIFY(runAsync<Json>([&](auto done) { service.loadNotes(&service, done); })->ok());
    QVERIFY(service.cache().hasMore());
    auto created = runAsync<Json>([&](auto done) { service.addNote(&service, done); });
    QVERIFY(created && created->ok());
    const Json entry = created->value();
    QVERIFY(entry.at("title") == Json("未命名"));
    QVERIFY(entry.at("content") == Json("\"\""));
    // Both timestamps come from the virtual clock's epoch time, not from the server.
    QVERIFY(entry.at("created_at") == Json(clock.epochMs()));
    QVERIFY(entry.at("updated_at") == Json(clock.epochMs()));
    QVERIFY(service.cache().entries().front() == entry);
    // 50 loaded entries plus the new one; the unloaded second page still counts as more.
    QCOMPARE(service.cache().entryCount(), 51);
    QVERIFY(service.cache().hasMore());
    // The first page's total_count stays at the server's 60 and is not raised to 61.
    QVERIFY(service.cache().pages().front().at("total_count") == Json(60));
}

// With no page loaded, addNote leads to the list being fetched from the server, so the cache holds
// all four notes.
void TestNotesService::createBeforeAnyPage()
{
    auto client = signedInClient(3);
    QVERIFY(client);
    VirtualClock clock;
    NotesService service(apiRequestFor(*client), clock, nullptr, nullptr, {});
    auto created = runAsync<Json>([&](auto done) { service.addNote(&service, done); });
    QVERIFY(created && created->ok());
    // The list came from the server: the three earlier notes and the new one, newest first.
    QCOMPARE(service.cache().entryCount(), 4);
    QVERIFY(service.cache().entries().front().at("id") == created->value().at("id"));
    QVERIFY(service.cache().pages().front().at("total_count") == Json(4));
}

// 51 notes put exactly one entry, the oldest, on the second page. Deleting it triggers a reload,
// after which a single page of 50 remains with nothing more to load.
void TestNotesService::deleteOnlyEntryOfSecondPage()
{
    auto client = signedInClient(51);
    QVERIFY(client);
    VirtualClock clock;
    std::vector<QString> notices;
    NotesService service(apiRequestFor(*client), clock, nullptr, nullptr,
        [&](const NotesOutcome& outcome) { notices.push_back(noticeFor(outcome).text); });
    QVERIFY(runAsync<Json>([&](auto done) { service.loadNotes(&service, done); })->ok());
    QVERIFY(runAsync<Json>([&](auto done) { service.loadNextPage(&service, done); })->ok());
    QCOMPARE(service.cache().pages().size(), std::size_t(2));
    const Json last = service.cache().pages()[1].at("items").at(0);
    auto deleted = runAsync<Unit>([&](auto done) { service.delNote(last.at("id"), &service, done); });
    QVERIFY(deleted && deleted->ok());
    // The delete completes before the reload does, so the test waits for the reload to finish
    // before it inspects the pages.
    QVERIFY(test::waitUntil([&] { return !service.isReloading(); }));
    QCOMPARE(service.cache().pages().size(), std::size_t(1));
    QVERIFY(!service.cache().hasMore());
    QCOMPARE(service.cache().entryCount(), 50);
    QVERIFY(!service.cache().entry(last.at("id")));
    QCOMPARE(notices, std::vector<QString> { QStringLiteral("删除成功") });
}

// Deleting an id the server does not have fails, and the cached pages must compare equal to the
// copy taken before.
void TestNotesService::failedDeleteKeepsCache()
{
    auto client = signedInClient(2);
    QVERIFY(client);
    VirtualClock clock;
    std::vector<QString> notices;
    NotesService service(apiRequestFor(*client), clock, nullptr, nullptr, [&](const NotesOutcome& outcome) {
        const NotesNotice notice = noticeFor(outcome);
        notices.push_back(notice.text);
        // QCOMPARE inside the lambda returns only from the lambda, but it still records a failure
        // if any notice is not in the error style.
        QCOMPARE(notice.style, ToastStyle::Error);
    });
    QVERIFY(runAsync<Json>([&](auto done) { service.loadNotes(&service, done); })->ok());
    const auto before = service.cache().pages();
    auto deleted
        = runAsync<Unit>([&](auto done) { service.delNote(987654321, &service, done); }); // no such note
    QVERIFY(deleted && !deleted->ok());
    QVERIFY(service.cache().pages() == before);
    QCOMPARE(notices, std::vector<QString> { QStringLiteral("删除失败") });
}

// With 55 notes, the second page (offset 50) holds the five oldest. Its last item is the oldest
// note, which this test fetches directly and which is not in the loaded cache.
void TestNotesService::saveOfUnloadedNoteLeavesCacheUnchanged()
{
    auto client = signedInClient(55);
    QVERIFY(client);
    VirtualClock clock;
    NotesService service(apiRequestFor(*client), clock, nullptr, nullptr, {});
    QVERIFY(runAsync<Json>([&](auto done) { service.loadNotes(&service, done); })->ok());
    // The oldest note lies on the second page, which is not loaded.
    Json args = Json::object();
    args["limit"] = 50;
    args["offset"] = 50;
    const Json unloadedId = call(*client, "list_content", args).value().at("items").back().at("id");
    QVERIFY(!service.cache().entry(unloadedId));
    const auto before = service.cache().pages();
    auto saved
        = runAsync<Unit>([&](auto done) { service.updateNote(unloadedId, "远方", "", &service, done); });
    QVERIFY(saved && saved->ok());
    QVERIFY(service.cache().pages() == before);
    QCOMPARE(service.savesUnderWay(), 0);
    // ...while the server took it.
    const Json items = call(*client, "list_content", args).value().at("items");
    QCOMPARE(decodeStorageText(QString::fromStdString(items.back().at("content").get<std::string>())).title,
        QStringLiteral("远方"));
}

void TestNotesService::failedSaveThenSwitchKeepsNewestContent()
{
    auto client = signedInClient(3);
    QVERIFY(client);
    VirtualClock clock;
    bool failSaves = false;
    ApiRequest real = apiRequestFor(*client);
    // Wraps the real request so that, while failSaves is set, update_content fails with 500. The
    // failure is posted with a zero timer, so it arrives asynchronously like a real reply.
    ApiRequest request
        = [&](const QString& endpoint, const Json& args, QObject* context, Callback<Json, HttpError> done) {
              if (failSaves && endpoint == "update_content") {
                  QTimer::singleShot(0, context, [done] { done(test::failed(500)); });
                  return;
              }
              real(endpoint, args, context, std::move(done));
          };
    test::TempSettings settings;
    auto store = settings.makeStore();
    NotesService service(request, clock, nullptr, nullptr, {});
    CurrentNote current;
    // The autosave connects CurrentNote's edits to the service's saves and is timed by the virtual
    // clock.
    NoteAutosave autosave(current, *store, service, clock);
    QVERIFY(runAsync<Json>([&](auto done) { service.loadNotes(&service, done); })->ok());
    // Entries come newest first, so a is n3 and b is n2, matching the titles passed to select.
    const Json a = service.cache().entries()[0];
    const Json b = service.cache().entries()[1];
    current.select(a.at("id"), "n3", "");
    const Json tree1
        = encodeTree(Node::make(NodeType::Doc, { Node::heading(1, { Node::makeText("第一") }) }));
    current.edit("第一", tree1); // leading save, succeeds
    QVERIFY(test::waitUntil([&] { return service.savesUnderWay() == 0; }));
    QVERIFY(service.cache().entry(a.at("id"))->at("title") == Json("第一"));
    QVERIFY(service.cache().entry(a.at("id"))->at("content") == Json(dumpJson(tree1)));
    // Moving virtual time 6000 ms on means the next edit is saved at once instead of waiting in
    // the throttle.
    clock.advance(6000);
    failSaves = true;
    current.edit("第二", tree1); // due again, fails silently
    // The failing reply is posted on a zero timer, so the save still counts as under way right
    // after the edit.
    QCOMPARE(service.savesUnderWay(), 1);
    current.select(b.at("id"), "n2", "");
    QVERIFY(test::waitUntil([&] { return service.savesUnderWay() == 0; }));
    // The save failed, but the newest text is what this view shows and offers again: selecting the
    // note once more must not bring back the older copy.
    QVERIFY(service.cache().entry(a.at("id"))->at("title") == Json("第二"));
    // After the failure the edit stays marked unsaved, and the cache entry keeps the newer title
    // rather than rolling back.
    QVERIFY(service.hasUnsavedEdit(a.at("id")));
    // A reload from the server (after a delete) keeps it over the server's older copy.
    QVERIFY(runAsync<Unit>([&](auto done) { service.delNote(b.at("id"), &service, done); })->ok());
    QVERIFY(test::waitUntil([&] { return !service.isReloading(); }));
    QVERIFY(service.cache().entry(a.at("id"))->at("title") == Json("第二"));
}

void TestNotesService::reloadKeepsOldPagesUntilDone()
{
    // Scripted: 120 notes, then a delete; the reload's replies are held back to look at the cache.
    VirtualClock clock;
    // Every call is recorded with time 0, since this script has no clock; the count of
    // list_content calls is checked at the end.
    test::ScriptedRequests server;
    int total = 120;
    bool holdLists = false;
    std::vector<std::function<void()>> held;
    auto listReply = [&](qint64 offset) {
        Json reply = Json::object();
        reply["code"] = 0;
        reply["total_count"] = total;
        Json items = Json::array();
        // Item ids run from offset up to the smaller of offset+50 and total: offset 100 with total
        // 120 gives ids 100..119.
        for (qint64 i = offset; i < std::min<qint64>(offset + 50, total); ++i) {
            items.push_back(Json {
                { "id", i }, { "content", encodeStorageText(QString::number(i), "\"\"").toStdString() } });
        }
        reply["items"] = items;
        return reply;
    };
    ApiRequest request = [&](const QString& endpoint, const Json& args, QObject* context,
                             Callback<Json, HttpError> done) {
        server.calls.push_back({ endpoint, args, 0 });
        // Endpoints other than list_content get an empty object, which is enough for the delete to
        // succeed.
        Json reply = endpoint == "list_content" ? listReply(args.at("offset").get<qint64>()) : Json::object();
        auto deliver = [done, reply] { done(Result<Json, HttpError>::success(reply)); };
        // While holdLists is set, list replies are stored instead of delivered, so the cache can
        // be inspected mid-reload.
        if (holdLists && endpoint == "list_content") {
            held.push_back(deliver);
        } else {
            QTimer::singleShot(0, context, deliver);
        }
    };
    NotesService service(request, clock, nullptr, nullptr, {});
    QVERIFY(runAsync<Json>([&](auto done) { service.loadNotes(&service, done); })->ok());
    QVERIFY(runAsync<Json>([&](auto done) { service.loadNextPage(&service, done); })->ok());
    const auto before = service.cache().pages();
    total = 40; // many notes went away elsewhere
    holdLists = true;
    // Only list replies are held, so the delete itself completes and starts the reload.
    QVERIFY(runAsync<Unit>([&](auto done) { service.delNote(3, &service, done); })->ok());
    // The reload has asked for only its first page so far; later pages would be requested only
    // after that page arrives.
    QCOMPARE(held.size(), std::size_t(1));
    QVERIFY(service.cache().pages() == before); // old pages stay visible
    // The callback is copied and the list is cleared before it runs, so any request the reply
    // triggers shows up as a new held entry.
    auto first = held.front();
    held.clear();
    first();
    test::drainEvents();
    // The first page has no nextOffset any more: nothing more is fetched, one page replaces two.
    QVERIFY(held.empty());
    QCOMPARE(service.cache().pages().size(), std::size_t(1));
    QCOMPARE(service.cache().entryCount(), 40);
    QCOMPARE(server.count("list_content"), 3);
}

// Attempts happen at 0, 1000, 3000 and 7000 ms. The gaps double from 1000 ms, and the fourth
// failure ends the load with no fifth attempt.
void TestNotesService::listRetries_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("missingItems");
    QTest::addColumn<QList<qint64>>("attemptTimes");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("no failure") << 0 << false << QList<qint64> { 0 } << true;
    QTest::newRow("one failure") << 1 << false << QList<qint64> { 0, 1000 } << true;
    QTest::newRow("three failures") << 3 << false << QList<qint64> { 0, 1000, 3000, 7000 } << true;
    QTest::newRow("four failures: give up") << 4 << false << QList<qint64> { 0, 1000, 3000, 7000 } << false;
    // Replies lacking items fail to decode, so they are retried and given up on like transport
    // failures.
    QTest::newRow("replies without items count as failures")
        << 4 << true << QList<qint64> { 0, 1000, 3000, 7000 } << false;
}

void TestNotesService::listRetries()
{
    QFETCH(int, failures);
    QFETCH(bool, missingItems);
    QFETCH(QList<qint64>, attemptTimes);
    QFETCH(bool, loaded);
    VirtualClock clock;
    test::ScriptedRequests server;
    // Recorded calls are stamped with the virtual clock's monotonic time, which is what the
    // attempt times are compared against.
    server.now = [&] { return clock.monotonicMs(); };
    int attempt = 0;
    server.answer = [&](const test::ScriptedRequests::Call&) -> Result<Json, HttpError> {
        // The first `failures` calls fail, either as an error or as a reply without items, and
        // every later call returns an empty page.
        if (attempt++ < failures) {
            return missingItems
                ? Result<Json, HttpError>::success(Json { { "code", 0 }, { "total_count", 3 } })
                : test::failed();
        }
        return Result<Json, HttpError>::success(
            Json { { "code", 0 }, { "total_count", 0 }, { "items", Json::array() } });
    };
    NotesService service(server.function(), clock, nullptr, nullptr, {});
    std::optional<bool> outcome;
    service.loadNotes(&service, [&](Result<Json, HttpError> r) { outcome = r.ok(); });
    // Forty 500 ms steps cover 20000 ms, well past the last retry at 7000 ms. Draining before each
    // step lets timers due at that time fire.
    for (int i = 0; i < 40; ++i) {
        test::drainEvents();
        clock.advance(500);
    }
    test::drainEvents();
    QList<qint64> times;
    for (const auto& call : server.calls) {
        times.push_back(call.atMs);
    }
    QCOMPARE(times, attemptTimes);
    QVERIFY(outcome.has_value());
    QCOMPARE(*outcome, loaded);
    QCOMPARE(service.cache().hasPages(), loaded);
    // Whether it succeeded or gave up, the service leaves no timers running.
    QCOMPARE(clock.activeTimerCount(), 0);
}

// The first load fails; while the window is hidden no retry goes out even after 60 s, and showing
// it again sends the retry at once at 60000 ms.
void TestNotesService::retryHeldWhileHidden()
{
    VirtualClock clock;
    test::ScriptedRequests server;
    server.now = [&] { return clock.monotonicMs(); };
    int attempt = 0;
    server.answer = [&](const test::ScriptedRequests::Call&) -> Result<Json, HttpError> {
        if (attempt++ == 0) {
            return test::failed();
        }
        return Result<Json, HttpError>::success(
            Json { { "total_count", 1 }, { "items", Json::array({ Json { { "id", 1 } } }) } });
    };
    test::FakeVisibility visibility;
    NotesService service(server.function(), clock, nullptr, &visibility, {});
    // This overload takes no context or callback; the outcome is checked through the cache.
    service.loadNotes();
    test::drainEvents();
    visibility.setShown(false); // minimised
    clock.advance(60000);
    test::drainEvents();
    QCOMPARE(server.calls.size(), std::size_t(1));
    visibility.setShown(true);
    test::drainEvents();
    QCOMPARE(server.calls.size(), std::size_t(2));
    QCOMPARE(server.calls[1].atMs, qint64(60000));
    QCOMPARE(service.cache().entryCount(), 1);
}

// While offline, nothing reaches the server. Going online sends the queued save, create and list
// requests in the order they were made.
void TestNotesService::requestsWaitForNetwork()
{
    VirtualClock clock;
    test::ScriptedRequests server;
    test::FakeNetwork network;
    network.setOnline(false);
    NotesService service(server.function(), clock, &network, nullptr, {});
    // An update for note 5 with empty content, made before any list is loaded.
    service.updateNote(5, "x", "");
    service.addNote(&service, {});
    service.loadNotes();
    test::drainEvents();
    QVERIFY(server.calls.empty());
    QCOMPARE(service.savesUnderWay(), 1); // a save waiting for the network counts
    network.setOnline(true);
    test::drainEvents();
    // Sent in the order they were made (the create may then reload the list, as no page had arrived).
    QVERIFY(server.calls.size() >= std::size_t(3));
    QCOMPARE(server.calls[0].endpoint, QStringLiteral("update_content"));
    QCOMPARE(server.calls[1].endpoint, QStringLiteral("add_content"));
    QCOMPARE(server.calls[2].endpoint, QStringLiteral("list_content"));
    QCOMPARE(service.savesUnderWay(), 0);
}

namespace {
// Decodes the content argument of a held update_content call back to the title it saves.
QString savedTitle(const test::HeldRequests::Call& call)
{
    return decodeStorageText(QString::fromStdString(call.arguments.at("content").get<std::string>())).title;
}

// Builds a one-page list reply with titles t<id>. total_count equals the item count, so no further
// page is offered.
Json pageOf(std::initializer_list<int> ids)
{
    Json items = Json::array();
    for (int id : ids) {
        items.push_back(Json { { "id", id },
            { "content", encodeStorageText(QStringLiteral("t%1").arg(id), "\"\"").toStdString() } });
    }
    return Json { { "code", 0 }, { "total_count", items.size() }, { "items", items } };
}
} // namespace

void TestNotesService::cacheFollowsNewestContent()
{
    VirtualClock clock;
    // HeldRequests answers nothing by itself; each call waits until the test answers it by index.
    test::HeldRequests server;
    test::TempSettings settings;
    auto store = settings.makeStore();
    NotesService service(server.function(), clock, nullptr, nullptr, {});
    CurrentNote current;
    NoteAutosave autosave(current, *store, service, clock);
    service.loadNotes();
    // Call 0 is the list request; answering it loads entries 1 and 2.
    server.answer(0, test::ok(pageOf({ 1, 2 })));
    int rebuilds = 0;
    // Connected after the load, so only later whole-list rebuilds are counted.
    connect(&service.cache(), &NotesCache::changed, &service, [&] { ++rebuilds; });
    current.select(1, "t1", "");
    const Json tree = encodeTree(
        Node::make(NodeType::Doc, { Node::make(NodeType::Paragraph, { Node::makeText("新") }) }));
    current.edit("甲", tree); // leading save, still under way
    QVERIFY(service.cache().entry(1)->at("title") == Json("甲"));
    QVERIFY(service.cache().entry(1)->at("content") == Json(dumpJson(tree)));
    current.edit("甲乙", tree); // waits in the throttle
    QVERIFY(service.cache().entry(1)->at("title") == Json("甲乙"));
    // The first save succeeds late: the cache keeps the newer title.
    QCOMPARE(server.calls.back().endpoint, QStringLiteral("update_content"));
    // The leading save is answered while the newer edit is still waiting, so the entry must stay
    // "甲乙" and remain unsaved.
    server.answer(server.calls.size() - 1, test::ok());
    QVERIFY(service.cache().entry(1)->at("title") == Json("甲乙"));
    QVERIFY(service.hasUnsavedEdit(1));
    QCOMPARE(rebuilds, 0); // keystrokes do not rebuild the whole list
    clock.advance(5000); // the trailing save of "甲乙"
    QCOMPARE(savedTitle(server.calls.back()), QStringLiteral("甲乙"));
    server.answer(server.calls.size() - 1, test::ok());
    // Once the trailing save is acknowledged, the note no longer has an unsaved edit.
    QVERIFY(!service.hasUnsavedEdit(1));
    QVERIFY(service.cache().entry(1)->at("title") == Json("甲乙"));
}

// Four saves made offline all count as under way. Saves of different notes go out together, but
// each note has at most one save in flight, sent in the order they were made.
void TestNotesService::savesOfOneNoteGoOutOneAtATime()
{
    VirtualClock clock;
    test::HeldRequests server;
    test::FakeNetwork network;
    network.setOnline(false);
    NotesService service(server.function(), clock, &network, nullptr, {});
    service.updateNote(5, "旧", "");
    service.updateNote(6, "别的", "");
    service.updateNote(5, "中", "");
    service.updateNote(5, "新", "");
    QVERIFY(server.calls.empty());
    QCOMPARE(service.savesUnderWay(), 4);
    // Going online sends at once, with no event draining, so the calls can be checked right away.
    network.setOnline(true);
    // One save per note under way: note 5's oldest, and note 6's.
    QCOMPARE(server.calls.size(), std::size_t(2));
    QCOMPARE(savedTitle(server.calls[0]), QStringLiteral("旧"));
    QCOMPARE(savedTitle(server.calls[1]), QStringLiteral("别的"));
    // Answering note 5's first save, even with a failure, releases that note's next save.
    server.answer(0, test::failed(500)); // a failed save does not stop the next one
    QCOMPARE(server.calls.size(), std::size_t(3));
    QCOMPARE(savedTitle(server.calls[2]), QStringLiteral("中"));
    server.answer(2, test::ok());
    QCOMPARE(server.calls.size(), std::size_t(4));
    QCOMPARE(savedTitle(server.calls[3]), QStringLiteral("新"));
    server.answer(3, test::ok());
    // Note 6's save is answered last, showing that notes do not wait on one another.
    server.answer(1, test::ok());
    QCOMPARE(service.savesUnderWay(), 0);
    QVERIFY(server.unanswered().empty());
}

// A server on this machine is reachable even when the system is offline; a remote one waits until
// the system is online.
void TestNotesService::loopbackServerNeverWaits_data()
{
    QTest::addColumn<bool>("systemOnline");
    QTest::addColumn<bool>("serverIsLocal");
    QTest::addColumn<bool>("sentAtOnce");
    QTest::newRow("offline, server on this machine") << false << true << true;
    QTest::newRow("offline, remote server") << false << false << false;
    QTest::newRow("online, remote server") << true << false << true;
}

void TestNotesService::loopbackServerNeverWaits()
{
    QFETCH(bool, systemOnline);
    QFETCH(bool, serverIsLocal);
    QFETCH(bool, sentAtOnce);
    VirtualClock clock;
    test::HeldRequests server;
    test::FakeNetwork system;
    system.setOnline(systemOnline);
    // The status combines the system's online state with a check for whether the server is local,
    // and counts as online if either holds.
    ServerNetworkStatus network(&system, [&] { return serverIsLocal; });
    QCOMPARE(network.isOnline(), sentAtOnce);
    NotesService service(server.function(), clock, &network, nullptr, {});
    service.updateNote(1, "x", "");
    QCOMPARE(server.calls.size(), std::size_t(sentAtOnce ? 1 : 0));
    // Once the system is online, a waiting save goes out. A save that was already sent is not sent
    // again, so the count is one in every row.
    system.setOnline(true);
    QCOMPARE(server.calls.size(), std::size_t(1));
}

void TestNotesService::sessionRejectionHoldsRequests()
{
    VirtualClock clock;
    test::HeldRequests server;
    NotesService service(server.function(), clock, nullptr, nullptr, {});
    std::optional<bool> loaded;
    service.loadNotes(&service, [&](Result<Json, HttpError> r) { loaded = r.ok(); });
    service.updateNote(7, "未保存", "");
    // Both the list and the save are rejected as the session ending, which puts the service into a
    // held state.
    server.answer(0, test::sessionRejected());
    server.answer(1, test::sessionRejected());
    QVERIFY(service.isHeldForSession());
    // Neither retried in the background nor reported as failed: the list is not "empty", the save
    // is not lost.
    clock.advance(60000);
    QCOMPARE(server.calls.size(), std::size_t(2));
    QVERIFY(!loaded.has_value());
    QCOMPARE(service.savesUnderWay(), 1);
    // A request made while held is queued and not sent.
    service.addNote(&service, {}); // made after the session ended: waits too
    QCOMPARE(server.calls.size(), std::size_t(2));

    service.resumeSession();
    // Resuming sends the three held requests: 2 original calls plus 3 resent ones.
    QCOMPARE(server.calls.size(), std::size_t(5));
    QCOMPARE(server.calls[2].endpoint, QStringLiteral("list_content")); // in the order they came back
    QCOMPARE(server.calls[3].endpoint, QStringLiteral("update_content"));
    QCOMPARE(server.calls[4].endpoint, QStringLiteral("add_content"));
    QCOMPARE(savedTitle(server.calls[3]), QStringLiteral("未保存"));
    // The save is answered before the list; the list callback then reports success with the one
    // entry from pageOf.
    server.answer(3, test::ok());
    server.answer(2, test::ok(pageOf({ 7 })));
    QVERIFY(loaded.value_or(false));
    QCOMPARE(service.cache().entryCount(), 1);
    QCOMPARE(service.savesUnderWay(), 0);
}

// Only a rejection from the current session holds requests. A rejection that arrives after
// resumeSession belongs to the earlier session, so that request is sent again at once.
void TestNotesService::rejectionOfAnEarlierSessionSendsAgain()
{
    VirtualClock clock;
    test::HeldRequests server;
    NotesService service(server.function(), clock, nullptr, nullptr, {});
    std::optional<bool> firstDone;
    service.updateNote(
        1, "a", "", &service, [&](Result<Unit, HttpError> r) { firstDone = r.ok(); }); // under way
    service.updateNote(2, "b", "");
    // Call 1 is note 2's save; its rejection ends the session while note 1's save (call 0) is
    // still unanswered.
    server.answer(1, test::sessionRejected()); // the session ends
    QVERIFY(service.isHeldForSession());
    // Only the rejected save is resent; note 1's original request is still waiting for its answer.
    service.resumeSession(); // signed in again: note 2's save goes out again
    QCOMPARE(server.calls.size(), std::size_t(3));
    QCOMPARE(savedTitle(server.calls[2]), QStringLiteral("b"));
    // The old session's answer to note 1 arrives only now: sent again at once, nothing is held.
    server.answer(0, test::sessionRejected());
    QVERIFY(!service.isHeldForSession());
    QCOMPARE(server.calls.size(), std::size_t(4));
    QCOMPARE(savedTitle(server.calls[3]), QStringLiteral("a"));
    // The first completion has not run yet: it runs once the resent save is answered.
    QVERIFY(!firstDone.has_value());
    server.answer(3, test::ok());
    server.answer(2, test::ok());
    QVERIFY(firstDone.value_or(false));
    QCOMPARE(service.savesUnderWay(), 0);
}

// Six calls times three endings give 18 rows. Only the rows where nothing ends expect the
// completion to run.
void TestNotesService::completionFollowsContext_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("ends"); // "nothing", "context", "service"
    QTest::addColumn<bool>("ran");
    for (const QString call :
        { "loadNotes", "loadNextPage", "addNote", "delNote", "updateNote", "request" }) {
        QTest::addRow("%s, context lives", qPrintable(call)) << call << "nothing" << true;
        QTest::addRow("%s, context ends before the reply", qPrintable(call)) << call << "context" << false;
        QTest::addRow("%s, service ends before the reply", qPrintable(call)) << call << "service" << false;
    }
}

void TestNotesService::completionFollowsContext()
{
    // Every call that completes later runs its completion only while its context (and the service) live.
    QFETCH(QString, call);
    QFETCH(QString, ends);
    QFETCH(bool, ran);
    VirtualClock clock;
    test::ScriptedRequests server;
    // List replies hold 50 items with total 120, so a loaded first page reports more pages; every
    // other endpoint answers with id 99.
    server.answer = [](const test::ScriptedRequests::Call& call) {
        if (call.endpoint == QLatin1String("list_content")) {
            Json items = Json::array();
            for (int i = 0; i < 50; ++i) {
                items.push_back(Json { { "id", i + 1 }, { "content", "{}" } });
            }
            return test::ok(Json { { "items", items }, { "total_count", 120 } });
        }
        return test::ok(Json { { "id", 99 } });
    };
    // The service is held in a unique_ptr so a row can destroy it before the reply is delivered.
    auto service = std::make_unique<NotesService>(server.function(), clock, nullptr, nullptr, OutcomeFn {});
    // loadNextPage needs a first page that reports more, so that page is loaded before the context
    // is created.
    if (call == QLatin1String("loadNextPage")) {
        service->loadNotes();
        QVERIFY(test::waitUntil([&] { return service->cache().hasMore(); }));
    }
    int completions = 0;
    auto context = std::make_unique<QObject>();
    QObject* ctx = context.get();
    // The lambda accepts any result type, so one counter serves calls that complete with Json and
    // with Unit.
    auto count = [&completions, ctx](auto) {
        QVERIFY(ctx->thread()); // touches the context: ASan would catch a dead one
        ++completions;
    };
    if (call == QLatin1String("loadNotes")) {
        service->loadNotes(ctx, count);
    } else if (call == QLatin1String("loadNextPage")) {
        service->loadNextPage(ctx, count);
    } else if (call == QLatin1String("addNote")) {
        service->addNote(ctx, count);
    } else if (call == QLatin1String("delNote")) {
        service->delNote(1, ctx, count);
    } else if (call == QLatin1String("updateNote")) {
        service->updateNote(1, "题", "", ctx, count);
    } else {
        service->request(QStringLiteral("list_content"), Json::object(), ctx, count);
    }
    QCOMPARE(completions, 0); // never from inside the call
    if (ends == QLatin1String("context")) {
        // Destroying the context before events run means a completion that still ran would touch a
        // dead object.
        context.reset();
    } else if (ends == QLatin1String("service")) {
        service.reset();
    }
    test::drainEvents();
    // A short real-time wait between drains lets anything posted with real timers be delivered as
    // well.
    QTest::qWait(20);
    test::drainEvents();
    // Rows that keep everything alive expect exactly one completion, and the others expect none.
    QCOMPARE(completions, ran ? 1 : 0);
}

// Creates a QCoreApplication without GUI support and runs every test slot of this class.
QTEST_GUILESS_MAIN(TestNotesService)
#include "TestNotesService.moc"
