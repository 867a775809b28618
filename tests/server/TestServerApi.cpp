// kavro-server over HTTP on a free loopback port: both login flows, notes CRUD with paging, isolation
// between users, exact round trips of hostile and large content, and bad input that is refused with
// a non-zero code while nothing stored is lost.
#include "server/ServerProcess.h"

#include <QtTest>
#include <atomic>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <thread>

using Json = nlohmann::ordered_json;
using kavro::test::ServerProcess;

// Registers std::string with Qt's meta-type system, which the QTest data tables need so that
// std::string can be used as a column type with addColumn and QFETCH.
Q_DECLARE_METATYPE(std::string)

namespace {

// What post() returns. Keeping the HTTP status apart from the parsed body lets a test tell a
// failed exchange (status 0) from an answer whose text was not JSON.
struct Reply {
    int status = 0; // HTTP status; 0 when the exchange failed
    Json body; // discarded when the body was not JSON
    // The body text exactly as received, so a failing check can print it whatever it held.
    std::string raw;
};

} // namespace

// One server, started in initTestCase, serves every test. Tests that need their own data therefore
// sign in a fresh user whose name ends in the next m_userCounter value. Tests that need different
// command-line options start a ServerProcess of their own.
class TestServerApi : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs no test function if initTestCase fails, so a server that never reports its
    // address stops the whole run here.
    void initTestCase() { QVERIFY(m_server.start()); }
    // Runs after the last test, so a server that died on any earlier bad input fails the run even
    // when the test that killed it passed.
    void cleanupTestCase() { QVERIFY2(m_server.isRunning(), "the server must survive every test"); }

    // QtTest runs each slot once per row that the slot of the same name with the _data suffix
    // adds, fetching that row's columns with QFETCH.
    void smsLogin();
    void smsBadInput_data();
    void smsBadInput();
    void qrLogin();
    void qrAddressUsesTheHostHeader_data();
    void qrAddressUsesTheHostHeader();
    void notesRequireASession_data();
    void notesRequireASession();
    void paging_data();
    void paging();
    void updateAndDelete();
    void usersAreIsolated();
    void contentRoundTrip_data();
    void contentRoundTrip();
    void badInputLosesNothing_data();
    void badInputLosesNothing();
    void concurrentWrites();
    void helpPage();
    void releasesFolder();
    void refusesNonLoopbackListen_data();
    void refusesNonLoopbackListen();
    void confirmNames_data();
    void confirmNames();
    void developmentLogins_data();
    void developmentLogins();
    void bodyTypes_data();
    void bodyTypes();

private:
    // Sends `body` unchanged, so tests can post text that is not valid JSON. `extra` headers go
    // out with the request, and the Authorization header is added after them.
    Reply post(const std::string& endpoint, const std::string& body, const std::string& token = {},
        const httplib::Headers& extra = {});
    // For well-formed requests only, since the arguments are serialized by the JSON library before
    // posting.
    Reply call(const std::string& endpoint, const Json& args, const std::string& token = {})
    {
        return post(endpoint, args.dump(), token);
    }
    // A new user signed in through the QR flow (no SMS rate limit); returns the session token.
    std::string qrLogin(const std::string& name, Json* loginReply = nullptr);
    // Collects every note of the user behind `token`, 50 per request. Returns an empty vector when
    // any page answers with a non-zero code, so a failure looks the same as having no notes.
    std::vector<Json> listAll(const std::string& token, int* totalCount = nullptr);

    ServerProcess m_server;
    // Suffix for user names. Signing in again under a name gives the same user (see qrLogin), so
    // each test that wants an empty account takes the next number.
    int m_userCounter = 0;
};

Reply TestServerApi::post(const std::string& endpoint, const std::string& body, const std::string& token,
    const httplib::Headers& extra)
{
    // A fresh client per request, pointed at the port the server reported when it started.
    httplib::Client client("127.0.0.1", m_server.port());
    // Up to 30 seconds for the answer. If that runs out, Post returns no result and the reply
    // keeps status 0.
    client.set_read_timeout(30, 0);
    httplib::Headers headers = extra;
    // The header is always sent. Without a token its value is empty rather than the header being
    // absent.
    headers.emplace("Authorization", token.empty() ? std::string() : "Bearer " + token);
    Reply reply;
    // A falsy result means no HTTP exchange happened, and then status, raw and body keep their
    // defaults.
    if (auto result
        = client.Post(("/api/razedo/v1/" + endpoint).c_str(), headers, body, "application/json")) {
        reply.status = result->status;
        reply.raw = result->body;
        // With exceptions off, text that does not parse yields a discarded value instead of
        // throwing out of the test.
        reply.body = Json::parse(result->body, nullptr, false);
    }
    return reply;
}

// The three steps of the QR flow: ask for a ticket, post the confirm form as a browser would with
// `name`, then query the ticket for the session. A reply without a token field yields an empty
// string instead of failing here; the calling test checks the result.
std::string TestServerApi::qrLogin(const std::string& name, Json* loginReply)
{
    const Reply shown = call("weixin_show_mp_qrcode", Json::object());
    const std::string ticket = shown.body.value("token", "");
    httplib::Client client("127.0.0.1", m_server.port());
    // The confirm reply is ignored. Whether it worked shows up only in the query that follows.
    client.Post("/weixin/confirm", httplib::Params { { "ticket", ticket }, { "name", name } });
    const Reply login = call("weixin_query_mp_stat", Json { { "token", ticket } });
    if (loginReply) {
        *loginReply = login.body;
    }
    return login.body.value("token", "");
}

// Pages through list_content from offset 0 in steps of 50 and stops at the first page shorter than
// 50. For example, 101 notes take pages of 50, 50 and 1 (three calls), while exactly 50 notes take
// a full page and then an empty one (two calls).
std::vector<Json> TestServerApi::listAll(const std::string& token, int* totalCount)
{
    std::vector<Json> items;
    for (int offset = 0;; offset += 50) {
        const Reply page = call("list_content", Json { { "limit", 50 }, { "offset", offset } }, token);
        if (page.body.value("code", -1) != 0) {
            return {};
        }
        // Taken from each page in turn, so the value left is the one from the last page read.
        if (totalCount) {
            *totalCount = page.body["total_count"].get<int>();
        }
        for (const Json& item : page.body["items"]) {
            items.push_back(item);
        }
        if (page.body["items"].size() < 50) {
            return items;
        }
    }
}

// Runs on the shared server, and the codes are read from its console, where the server prints them
// in development mode.
void TestServerApi::smsLogin()
{
    const std::string phone = "13912345678";
    QCOMPARE(call("get_sms_code", Json { { "phone", phone } }).body.value("code", -1), 0);
    // Blocks until the server prints a code for this phone after everything earlier waits
    // consumed, so a code printed for an earlier request is never returned.
    const std::string code = m_server.smsCode(QString::fromStdString(phone)).toStdString();
    QCOMPARE(code.size(), std::size_t(4));

    // A second code within 60 s is refused.
    const Reply again = call("get_sms_code", Json { { "phone", phone } });
    QCOMPARE(again.body.value("code", -1), 42900);
    QVERIFY(!again.body.value("msg", "").empty());

    // Makes a code certain to differ from the real one by changing only its last digit, with '9'
    // wrapping to '0'. For example, "1234" becomes "1235" and "5679" becomes "5670".
    std::string wrong = code;
    wrong[3] = wrong[3] == '9' ? '0' : static_cast<char>(wrong[3] + 1);
    // The first four wrong tries answer 40010. The fifth answers 40012, and after that the issued
    // code itself is refused with 40011.
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(
            call("sms_login", Json { { "phone", phone }, { "code", wrong } }).body.value("code", -1), 40010);
    }
    QCOMPARE(call("sms_login", Json { { "phone", phone }, { "code", wrong } }).body.value("code", -1), 40012);
    // After five wrong tries even the right code is refused.
    const Reply spent = call("sms_login", Json { { "phone", phone }, { "code", code } });
    QCOMPARE(spent.body.value("code", -1), 40011);
    QVERIFY(!spent.body.contains("token"));

    // A good login on another number gives the session and the user members.
    const std::string other = "13712345678";
    QCOMPARE(call("get_sms_code", Json { { "phone", other } }).body.value("code", -1), 0);
    const std::string otherCode = m_server.smsCode(QString::fromStdString(other)).toStdString();
    const Reply login = call("sms_login", Json { { "phone", other }, { "code", otherCode } });
    QCOMPARE(login.body.value("code", -1), 0);
    QVERIFY(login.body.contains("msg"));
    // Both tokens have 64 characters and differ from each other; the uuid has 36.
    QCOMPARE(login.body["token"].get<std::string>().size(), std::size_t(64));
    QCOMPARE(login.body["refresh_token"].get<std::string>().size(), std::size_t(64));
    QVERIFY(login.body["token"] != login.body["refresh_token"]);
    QVERIFY(login.body["expire"].is_number_integer());
    QCOMPARE(login.body["mobile"].get<std::string>(), other);
    QVERIFY(login.body["nickname"].is_string() && login.body["avatar_url"].is_string());
    QCOMPARE(login.body["uuid"].get<std::string>().size(), std::size_t(36));
    // The code is used up.
    QCOMPARE(
        call("sms_login", Json { { "phone", other }, { "code", otherCode } }).body.value("code", -1), 40011);
    // The session works.
    QCOMPARE(call("list_content", Json { { "limit", 50 }, { "offset", 0 } }, login.body["token"])
                 .body.value("code", -1),
        0);
}

// Each row pairs an endpoint with a raw request body that names no usable phone, code or ticket.
void TestServerApi::smsBadInput_data()
{
    QTest::addColumn<std::string>("endpoint");
    QTest::addColumn<std::string>("body");
    QTest::newRow("10 digits") << std::string("get_sms_code") << std::string(R"({"phone":"1381234567"})");
    QTest::newRow("phone as number") << std::string("get_sms_code")
                                     << std::string(R"({"phone":13812345678})");
    QTest::newRow("no phone") << std::string("get_sms_code") << std::string("{}");
    QTest::newRow("not a mobile prefix (154)")
        << std::string("get_sms_code") << std::string(R"({"phone":"15412345678"})");
    QTest::newRow("login without code")
        << std::string("sms_login") << std::string(R"({"phone":"13812345678"})");
    QTest::newRow("login code as number")
        << std::string("sms_login") << std::string(R"({"phone":"13812345678","code":1234})");
    // No code was ever requested for this number on this server, so no code can match.
    QTest::newRow("login never sent")
        << std::string("sms_login") << std::string(R"({"phone":"13600000000","code":"1234"})");
    QTest::newRow("query without ticket") << std::string("weixin_query_mp_stat") << std::string("{}");
    QTest::newRow("query unknown ticket")
        << std::string("weixin_query_mp_stat") << std::string(R"({"token":"abc"})");
}

// These refusals come back as HTTP 200 with a non-zero code and a message in the JSON body, and
// never with a token. Reading code with a default of 0 makes a missing code count as failure.
void TestServerApi::smsBadInput()
{
    QFETCH(std::string, endpoint);
    QFETCH(std::string, body);
    // post rather than call, because each row's body is already raw text.
    const Reply reply = post(endpoint, body);
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.body.is_object());
    QVERIFY(reply.body.value("code", 0) != 0);
    QVERIFY(!reply.body.value("msg", "").empty());
    QVERIFY(!reply.body.contains("token"));
}

void TestServerApi::qrLogin()
{
    const Reply shown = call("weixin_show_mp_qrcode", Json::object());
    QCOMPARE(shown.body.value("code", -1), 0);
    const std::string ticket = shown.body["token"].get<std::string>();
    const std::string url = shown.body["weixin_data"]["url"].get<std::string>();
    // The expected address uses the port the server reported at start-up.
    const std::string origin = "http://127.0.0.1:" + std::to_string(m_server.port());
    QCOMPARE(url, origin + "/weixin/confirm?ticket=" + ticket);

    // Not confirmed yet: every query fails.
    for (int i = 0; i < 3; ++i) {
        // A ticket that has not yet been confirmed answers 40021 on every query and is not used up
        // by them.
        QCOMPARE(call("weixin_query_mp_stat", Json { { "token", ticket } }).body.value("code", -1), 40021);
    }

    httplib::Client browser("127.0.0.1", m_server.port());
    // Drops the origin from the URL, leaving the path and query that the browser client requests.
    const auto page = browser.Get(url.substr(origin.size()).c_str());
    QVERIFY(page && page->status == 200);
    // The page must carry a POST form that holds this ticket and a button.
    QVERIFY(page->body.find("method=\"post\"") != std::string::npos);
    QVERIFY(page->body.find(ticket) != std::string::npos);
    QVERIFY(page->body.find("<button") != std::string::npos);

    // A non-ASCII name shows that the form-encoded name arrives intact as UTF-8 and comes back as
    // the nickname.
    const auto confirmed
        = browser.Post("/weixin/confirm", httplib::Params { { "ticket", ticket }, { "name", "阿丽" } });
    QVERIFY(confirmed && confirmed->status == 200);
    QVERIFY(confirmed->body.find("已确认") != std::string::npos);

    const Reply login = call("weixin_query_mp_stat", Json { { "token", ticket } });
    QCOMPARE(login.body.value("code", -1), 0);
    QCOMPARE(login.body["nickname"].get<std::string>(), std::string("阿丽"));
    // A user who signed in through the QR flow has an empty mobile, while the other members match
    // those of the SMS login.
    QCOMPARE(login.body["mobile"].get<std::string>(), std::string());
    for (const char* name : { "msg", "token", "refresh_token", "expire", "avatar_url", "uuid" }) {
        QVERIFY2(login.body.contains(name), name);
    }
    // The ticket is used up; a later confirm of it is refused too.
    QCOMPARE(call("weixin_query_mp_stat", Json { { "token", ticket } }).body.value("code", -1), 40020);
    const auto late
        = browser.Post("/weixin/confirm", httplib::Params { { "ticket", ticket }, { "name", "x" } });
    QVERIFY(late && late->body.find("已失效") != std::string::npos);

    // Signing in again under the same name is the same user, with the same notes.
    Json again;
    // Reuses the name from the first sign-in. The new session gets a different token but must
    // resolve to the same uuid.
    const std::string token = qrLogin("阿丽", &again);
    QVERIFY(!token.empty());
    QVERIFY(token != login.body["token"].get<std::string>());
    QCOMPARE(again["uuid"], login.body["uuid"]);
}

// A Host value of the form name:port is used in the QR address as it was sent. Values that hold
// markup or a path fall back to the address the server listens on.
void TestServerApi::qrAddressUsesTheHostHeader_data()
{
    QTest::addColumn<std::string>("host");
    QTest::addColumn<std::string>("expectedHost"); // empty: the address the server listens on
    QTest::newRow("name and port") << std::string("kavro.test:9000") << std::string("kavro.test:9000");
    QTest::newRow("localhost") << std::string("localhost:8787") << std::string("localhost:8787");
    QTest::newRow("markup is not trusted") << std::string("a\"><script>") << std::string();
    QTest::newRow("path is not trusted") << std::string("evil.test/x?") << std::string();
}

void TestServerApi::qrAddressUsesTheHostHeader()
{
    QFETCH(std::string, host);
    QFETCH(std::string, expectedHost);
    // An empty expectation is filled in here because the port is only known once the server has
    // started.
    if (expectedHost.empty()) {
        expectedHost = "127.0.0.1:" + std::to_string(m_server.port());
    }
    // The row's Host value goes out as an extra header on an otherwise ordinary request.
    const Reply shown = post("weixin_show_mp_qrcode", "{}", {}, httplib::Headers { { "Host", host } });
    QCOMPARE(shown.body.value("code", -1), 0);
    const std::string url = shown.body["weixin_data"]["url"].get<std::string>();
    QCOMPARE(
        url, "http://" + expectedHost + "/weixin/confirm?ticket=" + shown.body["token"].get<std::string>());
}

// Authorization values that must not open any session: none, a well-formed but unknown 64-digit
// token, another scheme, the scheme alone, and SQL text.
void TestServerApi::notesRequireASession_data()
{
    QTest::addColumn<std::string>("authorization");
    QTest::newRow("empty") << std::string();
    QTest::newRow("unknown token") << std::string(
        "Bearer 00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    QTest::newRow("Basic") << std::string("Basic dXNlcjpwYXNz");
    QTest::newRow("Bearer alone") << std::string("Bearer ");
    QTest::newRow("SQL in token") << std::string("Bearer ' OR '1'='1");
}

// An owner with one note is created first. Each of the four note endpoints is then called with the
// row's header, and each must answer 40100 without any items. Finally the owner's notes are
// checked to be exactly the one note, unchanged.
void TestServerApi::notesRequireASession()
{
    QFETCH(std::string, authorization);
    const std::string owner = qrLogin("owner" + std::to_string(++m_userCounter));
    const Json added = call("add_content", Json { { "content", "private" } }, owner).body;
    const Json id = added["id"];

    // A raw client is used because post() would build the header from a token. Here the header
    // must be exactly the row's value.
    httplib::Client client("127.0.0.1", m_server.port());
    const std::vector<std::pair<std::string, Json>> calls = {
        { "list_content", Json { { "limit", 50 }, { "offset", 0 } } },
        { "add_content", Json { { "content", "x" } } },
        { "update_content", Json { { "id", id }, { "content", "stolen" } } },
        { "del_content", Json { { "ids", Json::array({ id }) } } },
    };
    for (const auto& [endpoint, args] : calls) {
        const auto result = client.Post(("/api/razedo/v1/" + endpoint).c_str(),
            httplib::Headers { { "Authorization", authorization } }, args.dump(), "application/json");
        QVERIFY(result);
        const Json body = Json::parse(result->body, nullptr, false);
        QCOMPARE(body.value("code", -1), 40100);
        QVERIFY(body.find("items") == body.end());
    }
    // Shows that neither the update nor the delete attempt touched the note, and that the add
    // attempt stored nothing for this owner.
    const std::vector<Json> notes = listAll(owner);
    QCOMPARE(notes.size(), std::size_t(1));
    QCOMPARE(notes[0]["content"].get<std::string>(), std::string("private"));
}

// 0 checks the empty list, 50 exactly one full page, 51 one note past a page, and 101 three pages.
void TestServerApi::paging_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("0") << 0;
    QTest::newRow("50") << 50;
    QTest::newRow("51") << 51;
    QTest::newRow("101") << 101;
}

void TestServerApi::paging()
{
    QFETCH(int, count);
    // A fresh user, so total_count equals the number of notes added here.
    const std::string token = qrLogin("pager" + std::to_string(++m_userCounter));
    QVERIFY(!token.empty());
    for (int i = 0; i < count; ++i) {
        QCOMPARE(call("add_content", Json { { "content", "note " + std::to_string(i) } }, token)
                     .body.value("code", -1),
            0);
    }
    std::vector<Json> seen;
    // The number of pages to request, with at least one so that the empty list is also read. For
    // example: 0 gives 1, 50 gives 1, 51 gives 2, and 101 gives 3.
    const int pages = count == 0 ? 1 : (count + 49) / 50;
    for (int page = 0; page < pages; ++page) {
        const Reply reply = call("list_content", Json { { "limit", 50 }, { "offset", page * 50 } }, token);
        QCOMPARE(reply.body.value("code", -1), 0);
        QCOMPARE(reply.body["total_count"].get<int>(), count);
        const Json& items = reply.body["items"];
        QVERIFY(items.is_array());
        // Full pages of 50 and then the remainder. For 101 notes this is 50, 50 and 1.
        QCOMPARE(int(items.size()), std::min(50, count - page * 50));
        for (const Json& item : items) {
            QVERIFY(item.contains("id") && item.contains("content"));
            seen.push_back(item);
        }
    }
    // Beyond the end: an empty page with the same count.
    const Reply beyond = call("list_content", Json { { "limit", 50 }, { "offset", pages * 50 } }, token);
    QCOMPARE(beyond.body["items"].size(), std::size_t(0));
    QCOMPARE(beyond.body["total_count"].get<int>(), count);
    // Newest first, each note exactly once.
    QCOMPARE(int(seen.size()), count);
    // Notes come back newest first, so the first item is the last one added. With 51 notes,
    // seen[0] is "note 50" and seen[50] is "note 0".
    for (int i = 0; i < count; ++i) {
        QCOMPARE(seen[i]["content"].get<std::string>(), "note " + std::to_string(count - 1 - i));
    }
}

void TestServerApi::updateAndDelete()
{
    const std::string token = qrLogin("editor" + std::to_string(++m_userCounter));
    const Json first = call("add_content", Json { { "content", "one" } }, token).body;
    const Json second = call("add_content", Json { { "content", "two" } }, token).body;
    QCOMPARE(first.value("code", -1), 0);
    // Ids are integers and differ between notes. Every added note also reports its content and
    // both timestamps.
    QVERIFY(first["id"].is_number_integer() && first["id"] != second["id"]);
    QCOMPARE(first["content"].get<std::string>(), std::string("one"));
    QVERIFY(first.contains("created_at") && first.contains("updated_at"));

    QCOMPARE(call("update_content", Json { { "id", first["id"] }, { "content", "one, edited" } }, token)
                 .body.value("code", -1),
        0);
    std::vector<Json> notes = listAll(token);
    QCOMPARE(notes.size(), std::size_t(2));
    QCOMPARE(notes[0]["content"].get<std::string>(), std::string("two")); // an edit does not reorder
    QCOMPARE(notes[1]["content"].get<std::string>(), std::string("one, edited"));

    // An id the user does not have answers 40400.
    QCOMPARE(call("update_content", Json { { "id", 987654321 }, { "content", "x" } }, token)
                 .body.value("code", -1),
        40400);
    // Deleting a missing id together with a real one deletes nothing.
    QCOMPARE(call("del_content", Json { { "ids", Json::array({ second["id"], 987654321 }) } }, token)
                 .body.value("code", -1),
        40400);
    // Both notes are still there, so the refused mixed delete removed neither of them.
    QCOMPARE(listAll(token).size(), std::size_t(2));
    QCOMPARE(
        call("del_content", Json { { "ids", Json::array({ second["id"] }) } }, token).body.value("code", -1),
        0);
    notes = listAll(token);
    QCOMPARE(notes.size(), std::size_t(1));
    QCOMPARE(notes[0]["id"], first["id"]);
    // Deleting a note a second time answers 40400, the same as deleting an id that never existed.
    QCOMPARE(
        call("del_content", Json { { "ids", Json::array({ second["id"] }) } }, token).body.value("code", -1),
        40400);
}

void TestServerApi::usersAreIsolated()
{
    // Both users take the same counter value, and their name prefixes keep them apart.
    const std::string alice = qrLogin("alice" + std::to_string(++m_userCounter));
    const std::string bob = qrLogin("bob" + std::to_string(m_userCounter));
    const Json aliceNote = call("add_content", Json { { "content", "alice's" } }, alice).body;
    const Json bobNote = call("add_content", Json { { "content", "bob's" } }, bob).body;

    // Starts at -1 so that a listAll which never set the total fails the comparison.
    int total = -1;
    std::vector<Json> bobs = listAll(bob, &total);
    QCOMPARE(total, 1);
    QCOMPARE(bobs.size(), std::size_t(1));
    QCOMPARE(bobs[0]["content"].get<std::string>(), std::string("bob's"));

    // Bob acting on Alice's note gets the same 40400 as for an id that does not exist, whether he
    // updates it or deletes it alone or together with his own note.
    QCOMPARE(call("update_content", Json { { "id", aliceNote["id"] }, { "content", "hijacked" } }, bob)
                 .body.value("code", -1),
        40400);
    QCOMPARE(
        call("del_content", Json { { "ids", Json::array({ aliceNote["id"] }) } }, bob).body.value("code", -1),
        40400);
    QCOMPARE(call("del_content", Json { { "ids", Json::array({ bobNote["id"], aliceNote["id"] }) } }, bob)
                 .body.value("code", -1),
        40400);

    const std::vector<Json> alices = listAll(alice, &total);
    QCOMPARE(total, 1);
    QCOMPARE(alices[0]["content"].get<std::string>(), std::string("alice's"));
    QCOMPARE(listAll(bob).size(), std::size_t(1)); // the all-or-nothing delete kept bob's own note
}

// Each row must come back byte for byte through add, list and update.
void TestServerApi::contentRoundTrip_data()
{
    QTest::addColumn<std::string>("content");
    QTest::newRow("SQL quote") << std::string("'; DROP TABLE notes; --");
    QTest::newRow("SQL or") << std::string("\" OR 1=1 -- %_\\");
    // The length is given explicitly because the constructor would otherwise stop at the NUL.
    // "before" is 6 bytes, plus 1 NUL, plus "after" at 5 bytes, makes 12.
    QTest::newRow("NUL inside") << std::string("before\0after", 12);
    QTest::newRow("emoji and controls") << std::string("😀\t\r\n\x01 末尾");
    QTest::newRow("JSON text") << std::string(R"({"title":"未命名","content":"{\"type\":\"doc\"}"})");
    QTest::newRow("empty") << std::string();
    std::string chinese;
    const std::string sample = "提词器稿件，一二三四五六七八九十。"; // 17 characters, 51 bytes
    // Repeats the sample until it reaches at least 1 MiB. 20560 copies make 1048560 bytes, which
    // is still short, so the loop stops at 20561 copies, or 1048611 bytes.
    while (chinese.size() < 1024 * 1024) {
        chinese += sample;
    }
    QTest::newRow("1 MB of Chinese") << chinese;
}

// A fresh user per row, so the single listed note is the one added here.
void TestServerApi::contentRoundTrip()
{
    QFETCH(std::string, content);
    const std::string token = qrLogin("trip" + std::to_string(++m_userCounter));
    const Reply added = call("add_content", Json { { "content", content } }, token);
    QCOMPARE(added.body.value("code", -1), 0);
    QVERIFY(added.body["content"].get<std::string>() == content);
    std::vector<Json> notes = listAll(token);
    QCOMPARE(notes.size(), std::size_t(1));
    QVERIFY(notes[0]["content"].get<std::string>() == content);

    // A multi-byte suffix, so that even the empty row changes and the edit goes through UTF-8 once
    // more.
    const std::string edited = content + "·";
    QCOMPARE(call("update_content", Json { { "id", added.body["id"] }, { "content", edited } }, token)
                 .body.value("code", -1),
        0);
    notes = listAll(token);
    QVERIFY(notes[0]["content"].get<std::string>() == edited);
}

// Expected codes: 40000 when the body is not a JSON object, 40001 when a field is missing or of
// the wrong type or range, 40401 for an unknown endpoint, and 41300 for an oversized body.
void TestServerApi::badInputLosesNothing_data()
{
    QTest::addColumn<std::string>("endpoint");
    QTest::addColumn<std::string>("body");
    QTest::addColumn<int>("code");
    QTest::newRow("malformed JSON") << std::string("add_content") << std::string(R"({"content":)") << 40000;
    QTest::newRow("array body") << std::string("add_content") << std::string(R"(["content"])") << 40000;
    QTest::newRow("null body") << std::string("update_content") << std::string("null") << 40000;
    QTest::newRow("text body") << std::string("del_content") << std::string("\"ids\"") << 40000;
    // 0xff and 0xfe can never appear in valid UTF-8, so the body is not valid JSON text.
    QTest::newRow("invalid UTF-8") << std::string("add_content") << std::string("{\"content\":\"\xff\xfe\"}")
                                   << 40000;
    // 200000 opening brackets and no closing one: deep nesting that is also never closed.
    QTest::newRow("deep nesting") << std::string("add_content") << std::string(200000, '[') << 40000;
    QTest::newRow("add without content") << std::string("add_content") << std::string("{}") << 40001;
    QTest::newRow("add content object")
        << std::string("add_content") << std::string(R"({"content":{"a":1}})") << 40001;
    QTest::newRow("update without id")
        << std::string("update_content") << std::string(R"({"content":"x"})") << 40001;
    QTest::newRow("update id as text")
        << std::string("update_content") << std::string(R"({"id":"1","content":"x"})") << 40001;
    QTest::newRow("update id fraction")
        << std::string("update_content") << std::string(R"({"id":1.5,"content":"x"})") << 40001;
    QTest::newRow("update content number")
        << std::string("update_content") << std::string(R"({"id":1,"content":5})") << 40001;
    QTest::newRow("delete ids missing") << std::string("del_content") << std::string("{}") << 40001;
    QTest::newRow("delete ids not array")
        << std::string("del_content") << std::string(R"({"ids":1})") << 40001;
    QTest::newRow("delete ids empty") << std::string("del_content") << std::string(R"({"ids":[]})") << 40001;
    QTest::newRow("delete ids text") << std::string("del_content") << std::string(R"({"ids":["1"]})")
                                     << 40001;
    QTest::newRow("list limit text") << std::string("list_content")
                                     << std::string(R"({"limit":"50","offset":0})") << 40001;
    QTest::newRow("list limit 0") << std::string("list_content") << std::string(R"({"limit":0,"offset":0})")
                                  << 40001;
    QTest::newRow("list limit huge") << std::string("list_content")
                                     << std::string(R"({"limit":100000,"offset":0})") << 40001;
    QTest::newRow("list offset negative")
        << std::string("list_content") << std::string(R"({"limit":50,"offset":-1})") << 40001;
    // 1e300 is a JSON number far beyond any integer offset.
    QTest::newRow("list offset overflow")
        << std::string("list_content") << std::string(R"({"limit":50,"offset":1e300})") << 40001;
    QTest::newRow("unknown endpoint") << std::string("drop_everything") << std::string("{}") << 40401;
    // The content alone is 9 MiB, so the whole body is larger than the limit named in the row.
    QTest::newRow("body over 8 MB") << std::string("add_content")
                                    << "{\"content\":\"" + std::string(9 * 1024 * 1024, 'a') + "\"}" << 41300;
}

// Each row gets a new user holding one note. The bad request is sent with that user's valid token,
// and afterwards the note must remain with the same id and content.
void TestServerApi::badInputLosesNothing()
{
    QFETCH(std::string, endpoint);
    QFETCH(std::string, body);
    QFETCH(int, code);
    const std::string token = qrLogin("careful" + std::to_string(++m_userCounter));
    const Json kept = call("add_content", Json { { "content", "keep me" } }, token).body;
    QCOMPARE(kept.value("code", -1), 0);

    const Reply reply = post(endpoint, body, token);
    // Status 0 means no HTTP answer came back at all.
    QVERIFY2(reply.status != 0, "the server must answer");
    // Prints the raw answer when it is not a JSON object.
    QVERIFY2(reply.body.is_object(), reply.raw.c_str());
    QCOMPARE(reply.body.value("code", 0), code);
    QVERIFY(!reply.body.value("msg", "").empty());

    const std::vector<Json> notes = listAll(token);
    QCOMPARE(notes.size(), std::size_t(1));
    QCOMPARE(notes[0]["content"].get<std::string>(), std::string("keep me"));
    QCOMPARE(notes[0]["id"], kept["id"]);
}

// 6 threads each add 20 notes for one user over their own client, 120 adds in all. Failures are
// counted in an atomic and checked on the test thread once every thread has joined.
void TestServerApi::concurrentWrites()
{
    const std::string token = qrLogin("busy" + std::to_string(++m_userCounter));
    constexpr int kThreads = 6;
    constexpr int kEach = 20;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Captures everything by reference except the thread index, which is copied so that each
        // thread keeps its own value.
        threads.emplace_back([&, t]() {
            httplib::Client client("127.0.0.1", m_server.port());
            const httplib::Headers headers { { "Authorization", "Bearer " + token } };
            for (int i = 0; i < kEach; ++i) {
                // Content such as "3:17" is unique to one thread and one iteration.
                const Json args { { "content", std::to_string(t) + ":" + std::to_string(i) } };
                const auto result
                    = client.Post("/api/razedo/v1/add_content", headers, args.dump(), "application/json");
                if (!result || Json::parse(result->body, nullptr, false).value("code", -1) != 0) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    QCOMPARE(failures.load(), 0);
    int total = 0;
    const std::vector<Json> notes = listAll(token, &total);
    // A total of 120 together with 120 distinct contents means no add was lost or stored twice.
    QCOMPARE(total, kThreads * kEach);
    std::set<std::string> contents;
    for (const Json& note : notes) {
        contents.insert(note["content"].get<std::string>());
    }
    QCOMPARE(int(contents.size()), kThreads * kEach);
}

// GET /help must return HTML containing the product name.
void TestServerApi::helpPage()
{
    httplib::Client client("127.0.0.1", m_server.port());
    const auto page = client.Get("/help");
    QVERIFY(page && page->status == 200);
    QVERIFY(page->get_header_value("Content-Type").starts_with("text/html"));
    QVERIFY(page->body.find("Kavro提词器") != std::string::npos);
}

// A second server is given a releases folder holding one manifest. The manifest must be served
// byte for byte, a path that climbs out of the folder must be refused with an error status, and a
// missing file must return 404.
void TestServerApi::releasesFolder()
{
    QTemporaryDir releases;
    QVERIFY(releases.isValid());
    const QByteArray manifest = R"({"version":"0.0.11","platforms":{}})";
    QFile file(releases.filePath(QStringLiteral("latest.json")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(manifest);
    file.close();

    // Has its own temporary database and port, and its destructor stops it when this function
    // returns.
    ServerProcess server;
    QVERIFY(server.start({ QStringLiteral("--releases"), releases.path() }));
    httplib::Client client("127.0.0.1", server.port());
    const auto latest = client.Get("/teleprompter/latest.json");
    QVERIFY(latest && latest->status == 200);
    QCOMPARE(QByteArray::fromStdString(latest->body), manifest);
    const auto outside = client.Get("/teleprompter/../server.sqlite3");
    QVERIFY(outside && outside->status >= 400);
    const auto missing = client.Get("/teleprompter/nothing.zip");
    QVERIFY(missing && missing->status == 404);
}

// Each argument set must make the server exit with code 2 before it listens.
void TestServerApi::refusesNonLoopbackListen_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("any address") << QStringList { "--listen", "0.0.0.0:0" } << 2;
    QTest::newRow("IPv6 any") << QStringList { "--listen", "[::]:0" } << 2;
    // 99999 is above the largest TCP port, 65535.
    QTest::newRow("bad port") << QStringList { "--listen", "127.0.0.1:99999" } << 2;
    QTest::newRow("unknown option") << QStringList { "--verbose" } << 2;
}

// A plain QProcess is used because the server is expected to exit, never to print the address that
// ServerProcess::start waits for.
void TestServerApi::refusesNonLoopbackListen()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QTemporaryDir dir;
    QProcess process;
    process.start(
        QStringLiteral(KAVRO_SERVER_PATH), arguments + QStringList { "--db", dir.filePath("x.sqlite3") });
    // Up to 10 seconds for the server to exit on its own.
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), exitCode);
    // The reason goes to stderr, and stdout never reports a listening address.
    QVERIFY(!process.readAllStandardError().isEmpty());
    QVERIFY(!process.readAllStandardOutput().contains("listening"));
}

// The limit of 32 is counted in characters, not bytes. Thirty-two three-byte "字" make 96 bytes and
// are still accepted, while 33 are refused.
void TestServerApi::confirmNames_data()
{
    QTest::addColumn<std::string>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("32 Chinese characters") << [] {
        std::string name;
        for (int i = 0; i < 32; ++i) {
            name += "字";
        }
        return name;
    }() << true;
    QTest::newRow("33 Chinese characters") << [] {
        std::string name;
        for (int i = 0; i < 33; ++i) {
            name += "字";
        }
        return name;
    }() << false;
    QTest::newRow("32 letters") << std::string(32, 'a') << true;
    QTest::newRow("33 letters") << std::string(33, 'a') << false;
    QTest::newRow("inner space") << std::string("Ada Lovelace") << true;
    // A newline in the name could start a console line that looks like a printed SMS code, which
    // smsCode would then match.
    QTest::newRow("forged console line") << std::string("x\nSMS code for 13800138000: 1234") << false;
    QTest::newRow("carriage return") << std::string("x\rSMS code for 13800138000: 1234") << false;
    QTest::newRow("tab") << std::string("a\tb") << false;
    QTest::newRow("escape sequence") << std::string("\x1b[2Jx") << false;
    QTest::newRow("DEL") << std::string("a\x7f") << false;
    // The literal is split so that "b" is not read as a further hex digit of the escape before it.
    // This C1 row and the two that follow rely on that.
    QTest::newRow("C1 control") << std::string("a\xc2\x85"
                                               "b")
                                << false;
    QTest::newRow("line separator") << std::string("a\xe2\x80\xa8"
                                                   "b")
                                    << false;
    QTest::newRow("right-to-left override") << std::string("a\xe2\x80\xae"
                                                           "b")
                                            << false;
    QTest::newRow("invalid UTF-8") << std::string("a\xff") << false;
    QTest::newRow("only spaces") << std::string("   ") << false;
}

// Each row gets a new ticket and confirms it with the row's name. The confirm page and the later
// query must agree on whether the name was accepted.
void TestServerApi::confirmNames()
{
    QFETCH(std::string, name);
    QFETCH(bool, accepted);
    const Reply shown = call("weixin_show_mp_qrcode", Json::object());
    const std::string ticket = shown.body.value("token", "");
    QVERIFY(!ticket.empty());
    httplib::Client browser("127.0.0.1", m_server.port());
    const auto page
        = browser.Post("/weixin/confirm", httplib::Params { { "ticket", ticket }, { "name", name } });
    QVERIFY(page && page->status == 200);
    QCOMPARE(page->body.find("已确认登录") != std::string::npos, accepted);
    const Reply login = call("weixin_query_mp_stat", Json { { "token", ticket } });
    // A refused name leaves the ticket unconfirmed, so the query answers 40021 as for any pending
    // ticket.
    QCOMPARE(login.body.value("code", -1), accepted ? 0 : 40021);
    if (accepted) {
        QCOMPARE(login.body["nickname"].get<std::string>(), name);
    }
    // Nothing a name holds can start a console line of its own.
    m_server.waitForOutput(QStringLiteral("weixin_query_mp_stat -> "));
    const QStringList lines = m_server.output().split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // Scans all output so far for a line that begins with the forged text.
        QVERIFY2(!line.startsWith(QStringLiteral("SMS code for 13800138000: 1234")), qPrintable(line));
    }
}

// Development logins are on by default on loopback. --allow-remote turns them off unless
// --dev-login is also given.
void TestServerApi::developmentLogins_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("on");
    QTest::newRow("loopback default") << QStringList {} << true;
    QTest::newRow("allow remote") << QStringList { "--allow-remote" } << false;
    QTest::newRow("allow remote with dev login") << QStringList { "--allow-remote", "--dev-login" } << true;
}

// Each row starts its own server with the row's options and first waits for the line that reports
// the mode.
void TestServerApi::developmentLogins()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, on);
    ServerProcess server;
    QVERIFY(server.start(arguments));
    QVERIFY(server.waitForOutput(
        on ? QStringLiteral("development logins are on") : QStringLiteral("development logins are off")));

    httplib::Client client("127.0.0.1", server.port());
    // Posts without a session, returning a null Json when no HTTP exchange happened.
    const auto post = [&client](const std::string& endpoint, const Json& args) {
        const auto result
            = client.Post(("/api/razedo/v1/" + endpoint).c_str(), args.dump(), "application/json");
        return result ? Json::parse(result->body, nullptr, false) : Json();
    };
    const Json sms = post("get_sms_code", Json { { "phone", "13800138000" } });
    QCOMPARE(sms.value("code", -1) == 0, on);
    // When logins are off, no code is expected, so a short 300 ms wait keeps the row quick.
    QCOMPARE(!server.smsCode(QStringLiteral("13800138000"), on ? 5000 : 300).isEmpty(), on);
    const Json shown = post("weixin_show_mp_qrcode", Json::object());
    QCOMPARE(shown.value("code", -1) == 0, on);
    if (!on) {
        QVERIFY(!shown.value("msg", "").empty());
        // The confirm page accepts nobody, whatever ticket it is given.
        const auto page = client.Get("/weixin/confirm?ticket=0123456789abcdef0123456789abcdef");
        QVERIFY(page && page->body.find("<form") == std::string::npos);
        const auto submit = client.Post("/weixin/confirm",
            httplib::Params { { "ticket", "0123456789abcdef0123456789abcdef" }, { "name", "mallory" } });
        QVERIFY(submit && submit->body.find("已确认登录") == std::string::npos);
    }
}

// JSON, JSON with a charset, form encoding and plain text are all accepted for a JSON body.
// Multipart is refused with 40000.
void TestServerApi::bodyTypes_data()
{
    QTest::addColumn<std::string>("contentType");
    QTest::addColumn<int>("code");
    QTest::newRow("JSON") << std::string("application/json") << 0;
    QTest::newRow("JSON with charset") << std::string("application/json; charset=utf-8") << 0;
    QTest::newRow("form encoding") << std::string("application/x-www-form-urlencoded") << 0;
    QTest::newRow("plain text") << std::string("text/plain") << 0;
    QTest::newRow("multipart") << std::string("multipart/form-data; boundary=xyz") << 40000;
}

// A fresh user, so the only note that can be listed is the one added here.
void TestServerApi::bodyTypes()
{
    QFETCH(std::string, contentType);
    QFETCH(int, code);
    const std::string token = qrLogin("typed" + std::to_string(++m_userCounter));
    // Well above the 8 KB that form decoders allow, well below the server's own limit.
    const std::string content(20 * 1024, 'k');
    httplib::Client client("127.0.0.1", m_server.port());
    // The same JSON text is sent under each row's Content-Type.
    const auto result = client.Post("/api/razedo/v1/add_content",
        httplib::Headers { { "Authorization", "Bearer " + token } }, Json { { "content", content } }.dump(),
        contentType.c_str());
    QVERIFY(result);
    const Json reply = Json::parse(result->body, nullptr, false);
    QVERIFY2(reply.is_object(), result->body.c_str());
    QCOMPARE(reply.value("code", -1), code);
    const std::vector<Json> notes = listAll(token);
    // Accepted rows store the note exactly. A refused row stores nothing, and its message names
    // the header that caused the refusal.
    if (code == 0) {
        QCOMPARE(notes.size(), std::size_t(1));
        QVERIFY(notes[0]["content"].get<std::string>() == content);
    } else {
        QVERIFY(notes.empty());
        QVERIFY2(reply.value("msg", "").find("Content-Type") != std::string::npos, reply.dump().c_str());
    }
    // The connection still serves a request after the refused one.
    QCOMPARE(Json::parse(client
                             .Post("/api/razedo/v1/list_content",
                                 httplib::Headers { { "Authorization", "Bearer " + token } }, "{}",
                                 "application/json")
                             ->body,
                 nullptr, false)
                 .value("code", -1),
        0);
}

// Builds main() for the test class without a GUI application object.
QTEST_GUILESS_MAIN(TestServerApi)
#include "TestServerApi.moc"
