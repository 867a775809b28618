/*
 * Turns HTTP requests into JSON envelope replies for a note-keeping API with two development
 * sign-in paths. installRoutes registers handlers on the httplib server. The API handler reads the
 * raw body and passes it, with the Authorization and Host headers, to call, which parses it, runs
 * dispatch and turns any ApiFailure or other exception into an envelope. Note endpoints first
 * resolve a bearer token to a user id through the database. The SMS and QR endpoints keep
 * short-lived state in m_sms and m_tickets and finish through loginReply, which stores digests of
 * fresh tokens as a session. A ticket from showQrCode must be confirmed through the
 * /weixin/confirm form before queryQrState can redeem it.
 */
#include "ApiServer.h"

#include "LoginName.h"
#include "Pages.h"
#include "Random.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <set>

namespace kserver {

namespace {

// Used only to rebuild the full path in the console log line; the route pattern spells the same
// prefix out literally.
const std::string kApiPrefix = "/api/razedo/v1/";

// A refusal with a reply code; thrown by argument checks and turned into the envelope.
struct ApiFailure {
    int code;
    std::string msg;
};

// Every API reply starts as this object and callers add fields after it; because Json is
// ordered_json, code and msg stay first in the output.
Json envelope(int code, const std::string& msg)
{
    Json reply = Json::object();
    reply["code"] = code;
    reply["msg"] = msg;
    return reply;
}

Json ok()
{
    return envelope(codes::kOk, "ok");
}

std::string dumpCompact(const Json& value)
{
    // Compact output (indent -1). With the replace handler, invalid UTF-8 inside a string is
    // substituted instead of making dump throw.
    return value.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

// An absent member and a JSON null both count as missing and raise kBadArgument, so callers never
// receive a null.
const Json& member(const Json& args, const char* name)
{
    const auto it = args.find(name);
    if (it == args.end() || it->is_null()) {
        throw ApiFailure { codes::kBadArgument, std::string("缺少参数 ") + name };
    }
    return *it;
}

std::string requireString(const Json& args, const char* name)
{
    const Json& value = member(args, name);
    if (!value.is_string()) {
        throw ApiFailure { codes::kBadArgument, std::string("参数 ") + name + " 应为字符串" };
    }
    return value.get<std::string>();
}

// An integral JSON number (1 and 1.0 alike) that fits in 64 bits.
std::optional<std::int64_t> asInteger(const Json& value)
{
    if (value.is_number_integer()) {
        // get<int64_t> cannot represent an unsigned value above INT64_MAX such as 2^63, so such a
        // value is refused rather than converted.
        if (value.is_number_unsigned()
            && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            return std::nullopt;
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // A float counts only if it is whole and below 9e15 in magnitude, a range where a double
        // holds every integer exactly (2^53 is about 9.007e15). So 3.0 gives 3, while 3.5, NaN or
        // 1e16 give nullopt.
        if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.0e15) {
            return static_cast<std::int64_t>(v);
        }
    }
    return std::nullopt;
}

std::int64_t requireInteger(const Json& args, const char* name)
{
    const auto value = asInteger(member(args, name));
    if (!value) {
        throw ApiFailure { codes::kBadArgument, std::string("参数 ") + name + " 应为整数" };
    }
    return *value;
}

std::int64_t optionalInteger(const Json& args, const char* name, std::int64_t fallback)
{
    const auto it = args.find(name);
    // A null value takes the fallback just like an absent one; a present value that is not an
    // integer still fails through requireInteger.
    return it == args.end() || it->is_null() ? fallback : requireInteger(args, name);
}

bool isMainlandMobile(const std::string& phone)
{
    // Eleven digits: a leading 1, then a two-character prefix from the listed groups, then eight
    // more digits. For example 13812345678 matches, but 12012345678 does not because 2 starts no
    // group. The static regex is compiled only once.
    static const std::regex pattern("^1(3\\d|4[5-9]|5[0-35-9]|6[2567]|7[0-8]|8\\d|9[0-35-9])\\d{8}$");
    return std::regex_match(phone, pattern);
}

bool isHexTicket(const std::string& ticket)
{
    // Exactly 32 hex digits of either case. This runs before any ticket taken from a query string
    // or form reaches m_tickets.
    return ticket.size() == 32 && std::all_of(ticket.begin(), ticket.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c));
    });
}

Json noteJson(const NoteRow& note)
{
    Json item = Json::object();
    item["id"] = note.id;
    item["content"] = note.content;
    item["created_at"] = note.createdAt;
    item["updated_at"] = note.updatedAt;
    return item;
}

} // namespace

std::int64_t ApiServer::systemNow()
{
    using namespace std::chrono;
    // Milliseconds since the epoch; this is the default Now, and the constructor accepts another
    // clock in its place.
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

ApiServer::ApiServer(Database& database, ServerOptions options, std::ostream& console, Now now)
    : m_db(database)
    , m_options(std::move(options))
    , m_console(console)
    , m_now(std::move(now))
{
    // Routes are installed during construction, so http() returns a server that is ready to
    // listen.
    installRoutes();
}

void ApiServer::say(const std::string& line)
{
    // httplib runs handlers on worker threads, so the mutex keeps lines from concurrent requests
    // from interleaving.
    std::lock_guard lock(m_consoleMutex);
    m_console << line << std::endl;
}

std::string ApiServer::usableHost(const std::string& hostHeader) const
{
    // Only a plain host[:port] is placed into the addresses this server hands out.
    static const std::regex plain("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]{1,5})?$");
    // A header that is empty, 256 characters or longer, or shaped otherwise (for example one
    // carrying a path or user info) falls back to the configured host. Headers like
    // "example.com:8080" or "[::1]:80" pass through as they are.
    if (!hostHeader.empty() && hostHeader.size() < 256 && std::regex_match(hostHeader, plain)) {
        return hostHeader;
    }
    return m_options.fallbackHost;
}

void ApiServer::installRoutes()
{
    // httplib refuses bodies above maxBodyBytes with status 413, which both the read check and the
    // error handler below map to kBodyTooLarge.
    m_http.set_payload_max_length(m_options.maxBodyBytes);
    // Small request/reply exchanges: without this, Nagle's algorithm meets the peer's delayed ACK
    // and each call waits about 40 ms for nothing.
    m_http.set_tcp_nodelay(true);

    // The body is read raw whatever Content-Type it declares, and judged by the JSON rules below (a
    // form encoding would otherwise be decoded, and refused above 8 KB, by the HTTP library). Only a
    // multipart body, which the library insists on splitting into parts, is refused as such.
    m_http.Post(R"(/api/razedo/v1/([^/]*))",
        [this](const httplib::Request& request, httplib::Response& response,
            const httplib::ContentReader& readContent) {
            // The path segment after the prefix; the pattern excludes slashes, so nested paths
            // never reach this handler.
            const std::string endpoint = request.matches[1];
            Json reply;
            if (request.is_multipart_form_data()) {
                // The multipart body is still drained, with every part discarded, before the
                // refusal is sent.
                readContent([](const httplib::MultipartFormData&) { return true; },
                    [](const char*, std::size_t) { return true; });
                reply = envelope(
                    codes::kMalformedBody, "请求体应为 JSON 对象，不接受 multipart 类型的 Content-Type");
            } else {
                std::string body;
                const bool read = readContent([&body](const char* data, std::size_t length) {
                    body.append(data, length);
                    return true;
                });
                // When the read fails, status 413 means the payload limit was exceeded; any other
                // failure is reported as an incomplete body.
                if (!read) {
                    reply = response.status == 413 ? envelope(codes::kBodyTooLarge, "请求体过大")
                                                   : envelope(codes::kMalformedBody, "请求体不完整");
                } else {
                    reply = call(endpoint, body, request.get_header_value("Authorization"),
                        usableHost(request.get_header_value("Host")));
                }
            }
            // The log line records only the endpoint and the reply code, never the body or the
            // headers.
            say("POST " + kApiPrefix + endpoint + " -> " + std::to_string(reply.value("code", 0)));
            response.set_content(dumpCompact(reply), "application/json; charset=utf-8");
        });

    m_http.Get(
        "/weixin/confirm", [this](const httplib::Request& q, httplib::Response& r) { confirmPage(q, r); });
    m_http.Post(
        "/weixin/confirm", [this](const httplib::Request& q, httplib::Response& r) { confirmSubmit(q, r); });
    m_http.Get("/help", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(helpPage(), "text/html; charset=utf-8");
    });
    m_http.Get(
        "/", [](const httplib::Request&, httplib::Response& response) { response.set_redirect("/help"); });
    // The release folder is served only when one is configured; httplib maps paths under
    // /teleprompter to files in it.
    if (!m_options.releasesDir.empty()) {
        m_http.set_mount_point("/teleprompter", m_options.releasesDir);
    }

    // Whatever httplib refuses by itself (a body over the limit, an unknown path, a wrong method)
    // still gets an envelope, so a client sees a code and a message instead of an empty page.
    m_http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
            // A response that already has a body was written by a route handler and is left
            // untouched.
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            int code = codes::kUnknownEndpoint;
            std::string msg = "没有这个地址";
            if (response.status == 413) {
                code = codes::kBodyTooLarge;
                msg = "请求体过大";
            } else if (response.status != 404) {
                code = codes::kMalformedBody;
                msg = "无法处理的请求 (HTTP " + std::to_string(response.status) + ")";
            }
            response.set_content(dumpCompact(envelope(code, msg)), "application/json; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }));
    m_http.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            say("internal error while handling a request");
            response.status = 500;
            response.set_content(
                dumpCompact(envelope(codes::kInternal, "服务器内部错误")), "application/json; charset=utf-8");
        });
}

Json ApiServer::call(const std::string& endpoint, const std::string& body, const std::string& authorization,
    const std::string& host)
{
    try {
        // An empty body counts as {}, so endpoints that need no arguments accept no body at all.
        // Parsing with exceptions off yields a discarded value instead of throwing.
        const Json args = body.empty() ? Json::object() : Json::parse(body, nullptr, false);
        // Valid JSON that is not an object, such as [] or 5, is refused the same way as unparsable
        // text.
        if (args.is_discarded() || !args.is_object()) {
            return envelope(codes::kMalformedBody, "请求体应为 JSON 对象");
        }
        return dispatch(endpoint, args, authorization, host);
    } catch (const ApiFailure& failure) {
        return envelope(failure.code, failure.msg);
    } catch (const std::exception& error) {
        // Other exceptions, such as runtime_error from Database, are logged with their text, but
        // the client sees only kInternal.
        say(std::string("internal error in ") + endpoint + ": " + error.what());
        return envelope(codes::kInternal, "服务器内部错误");
    }
}

Json ApiServer::dispatch(
    const std::string& endpoint, const Json& args, const std::string& authorization, const std::string& host)
{
    // Note endpoints resolve the caller before reading arguments, so a bad token yields
    // kNotSignedIn even when the arguments are also bad.
    if (endpoint == "list_content") {
        return listContent(requireUser(authorization), args);
    }
    if (endpoint == "add_content") {
        return addContent(requireUser(authorization), args);
    }
    if (endpoint == "update_content") {
        return updateContent(requireUser(authorization), args);
    }
    if (endpoint == "del_content") {
        return delContent(requireUser(authorization), args);
    }
    // The four sign-in endpoints below need no token.
    if (endpoint == "get_sms_code") {
        return getSmsCode(args);
    }
    if (endpoint == "sms_login") {
        return smsLogin(args);
    }
    if (endpoint == "weixin_show_mp_qrcode") {
        return showQrCode(host);
    }
    if (endpoint == "weixin_query_mp_stat") {
        return queryQrState(args);
    }
    return envelope(codes::kUnknownEndpoint, "没有这个接口");
}

std::int64_t ApiServer::requireUser(const std::string& authorization)
{
    static const std::string scheme = "Bearer ";
    const std::int64_t now = m_now();
    // The header must be "Bearer " followed by at least one character, compared case-sensitively.
    // The token is looked up by its digest, so the database never holds the token itself.
    if (authorization.size() > scheme.size() && authorization.compare(0, scheme.size(), scheme) == 0) {
        const std::string token = authorization.substr(scheme.size());
        if (auto user = m_db.userForToken(secretDigest(token), now)) {
            return *user;
        }
        // Perhaps an expired session: nothing of it is kept past its end.
        m_db.purgeExpiredSessions(now);
    }
    throw ApiFailure { codes::kNotSignedIn, "未登录或登录已过期" };
}

Json ApiServer::loginReply(const UserRow& user)
{
    // Two independent random values. The client receives both in clear, while the session row
    // keeps only their secretDigest values.
    const std::string token = randomHex(32);
    const std::string refreshToken = randomHex(32);
    const std::int64_t now = m_now();
    const std::int64_t expire = now + m_options.sessionLifetimeMs;
    // Expired rows are also cleared at each login, so sessions do not pile up when nobody presents
    // a stale token.
    m_db.purgeExpiredSessions(now);
    m_db.createSession(user.id, secretDigest(token), secretDigest(refreshToken), expire);

    Json reply = envelope(codes::kOk, "登录成功");
    reply["token"] = token;
    reply["refresh_token"] = refreshToken;
    // An absolute time in ms. With the default 30-day lifetime it is now plus 2,592,000,000.
    reply["expire"] = expire;
    reply["nickname"] = user.nickname;
    reply["avatar_url"] = user.avatarUrl;
    reply["uuid"] = user.uuid;
    reply["mobile"] = user.mobile;
    return reply;
}

Json ApiServer::listContent(std::int64_t user, const Json& args)
{
    const std::int64_t limit = optionalInteger(args, "limit", 50);
    const std::int64_t offset = optionalInteger(args, "offset", 0);
    // The default page is 50 notes from offset 0. A limit of 0 or 101 is refused, and an offset
    // past the end simply yields an empty items array.
    if (limit < 1 || limit > 100) {
        throw ApiFailure { codes::kBadArgument, "参数 limit 应在 1 到 100 之间" };
    }
    if (offset < 0) {
        throw ApiFailure { codes::kBadArgument, "参数 offset 不能为负数" };
    }
    Json items = Json::array();
    for (const NoteRow& note : m_db.listNotes(user, limit, offset)) {
        items.push_back(noteJson(note));
    }
    Json reply = ok();
    reply["items"] = std::move(items);
    // Counts all of the user's notes regardless of limit and offset, so a client can keep paging
    // until offset reaches it.
    reply["total_count"] = m_db.countNotes(user);
    return reply;
}

Json ApiServer::addContent(std::int64_t user, const Json& args)
{
    const std::string content = requireString(args, "content");
    Json reply = ok();
    // update merges the note's id, content, created_at and updated_at into the envelope after code
    // and msg. An empty content string is accepted.
    reply.update(noteJson(m_db.addNote(user, content, m_now())));
    return reply;
}

Json ApiServer::updateContent(std::int64_t user, const Json& args)
{
    const std::int64_t id = requireInteger(args, "id");
    const std::string content = requireString(args, "content");
    const std::int64_t now = m_now();
    // updateNote matches both id and owner, so another user's note and a missing note both give
    // kNoteNotFound.
    if (!m_db.updateNote(user, id, content, now)) {
        throw ApiFailure { codes::kNoteNotFound, "笔记不存在" };
    }
    Json reply = ok();
    reply["id"] = id;
    // Echoes the same now that was stored, so it matches what a later listContent returns.
    reply["updated_at"] = now;
    return reply;
}

Json ApiServer::delContent(std::int64_t user, const Json& args)
{
    const Json& ids = member(args, "ids");
    // Between 1 and 1000 entries, counted before duplicates are removed; [] or a non-array is
    // refused.
    if (!ids.is_array() || ids.empty() || ids.size() > 1000) {
        throw ApiFailure { codes::kBadArgument, "参数 ids 应为 1 到 1000 个编号的数组" };
    }
    // The set removes duplicates and sorts. For example, [3,1,3] deletes 1 and 3 and reports
    // deleted 2; without the set, the second delete of 3 would change no row and fail the whole
    // call.
    std::set<std::int64_t> unique;
    for (const Json& id : ids) {
        const auto value = asInteger(id);
        if (!value) {
            throw ApiFailure { codes::kBadArgument, "参数 ids 应只含整数" };
        }
        unique.insert(*value);
    }
    // All or nothing: if any id is missing or belongs to someone else, nothing is deleted.
    if (!m_db.deleteNotes(user, std::vector<std::int64_t>(unique.begin(), unique.end()))) {
        throw ApiFailure { codes::kNoteNotFound, "笔记不存在" };
    }
    Json reply = ok();
    reply["deleted"] = unique.size();
    return reply;
}

void ApiServer::requireDevLogin() const
{
    if (!m_options.devLogin) {
        throw ApiFailure { codes::kDevLoginOff, "开发登录未开启" };
    }
}

Json ApiServer::getSmsCode(const Json& args)
{
    requireDevLogin();
    const std::string phone = requireString(args, "phone");
    if (!isMainlandMobile(phone)) {
        throw ApiFailure { codes::kBadArgument, "手机号格式不正确" };
    }
    // A fresh 4-digit code for each request; m_sms decides whether enough time has passed since
    // the last code for this phone.
    const std::string code = randomDigits(4);
    const SmsCodeBook::Issue issue = m_sms.issue(phone, code, m_now());
    if (!issue.issued) {
        // Rounds the wait up to whole seconds: 1 ms and 1000 ms both give 1, and 1001 ms gives 2.
        const std::int64_t seconds = (issue.waitMs + 999) / 1000;
        throw ApiFailure { codes::kSmsTooSoon, "发送过于频繁，请 " + std::to_string(seconds) + " 秒后再试" };
    }
    // The development server's stand-in for a text message.
    say("SMS code for " + phone + ": " + code + " (valid 5 minutes)");
    return envelope(codes::kOk, "验证码已发送");
}

Json ApiServer::smsLogin(const Json& args)
{
    const std::string phone = requireString(args, "phone");
    const std::string code = requireString(args, "code");
    if (!isMainlandMobile(phone)) {
        throw ApiFailure { codes::kBadArgument, "手机号格式不正确" };
    }
    // m_sms judges the code and also counts tries; a Wrong verdict reports how many tries remain.
    const SmsCodeBook::Verdict verdict = m_sms.verify(phone, code, m_now());
    switch (verdict.check) {
    case SmsCodeBook::Check::Ok:
        break;
    case SmsCodeBook::Check::Wrong:
        throw ApiFailure { codes::kWrongSmsCode,
            "验证码错误，还可尝试 " + std::to_string(verdict.triesLeft) + " 次" };
    case SmsCodeBook::Check::TooManyTries:
        throw ApiFailure { codes::kTooManyTries, "验证码错误次数过多，请重新获取" };
    case SmsCodeBook::Check::Expired:
    case SmsCodeBook::Check::NoCode:
        throw ApiFailure { codes::kSmsCodeInvalid, "验证码已失效，请重新获取" };
    }
    // The login key is "sms:" plus the phone, so the same number always reaches the same user. The
    // uuid and nickname apply only when the row is first created. The nickname ends with the last
    // four digits, substr(7) of the 11.
    const UserRow user
        = m_db.findOrCreateUser("sms:" + phone, randomUuid(), "用户" + phone.substr(7), phone, m_now());
    return loginReply(user);
}

Json ApiServer::showQrCode(const std::string& host)
{
    // Without the confirm page nobody could ever confirm the ticket.
    requireDevLogin();
    // The ticket serves both as the polling token returned to the client and as the query
    // parameter of the confirm URL.
    const std::string ticket = randomHex(16);
    // When m_tickets refuses to create the ticket, the call is reported as kTooManyTickets.
    if (!m_tickets.create(ticket, m_now())) {
        throw ApiFailure { codes::kTooManyTickets, "请求过于频繁，请稍后再试" };
    }
    Json reply = ok();
    // The URL uses the host the client used to reach this server. expire_seconds is the ticket
    // lifetime in whole seconds.
    reply["weixin_data"] = Json { { "url", "http://" + host + "/weixin/confirm?ticket=" + ticket },
        { "expire_seconds", QrTicketBook::kLifetimeMs / 1000 } };
    reply["token"] = ticket;
    return reply;
}

Json ApiServer::queryQrState(const Json& args)
{
    const std::string ticket = requireString(args, "token");
    // A Confirmed poll carries the name typed on the confirm page; Unknown and Pending are
    // refusals the client may keep polling through.
    const QrTicketBook::Poll poll = m_tickets.redeem(ticket, m_now());
    switch (poll.state) {
    case QrTicketBook::State::Unknown:
        throw ApiFailure { codes::kQrTicketInvalid, "二维码已失效" };
    case QrTicketBook::State::Pending:
        throw ApiFailure { codes::kQrNotConfirmed, "等待扫码确认" };
    case QrTicketBook::State::Confirmed:
        break;
    }
    const UserRow user
        = m_db.findOrCreateUser("weixin:" + poll.loginName, randomUuid(), poll.loginName, "", m_now());
    return loginReply(user);
}

void ApiServer::confirmPage(const httplib::Request& request, httplib::Response& response)
{
    // The page handlers reply with HTML meant for a browser, not with envelopes.
    if (!m_options.devLogin) {
        response.set_content(
            messagePage("开发登录未开启", "此服务器不接受扫码确认。"), "text/html; charset=utf-8");
        return;
    }
    const std::string ticket = request.get_param_value("ticket");
    // Only a well-formed ticket that is still pending gets the form; every other ticket gets the
    // expired page.
    if (!isHexTicket(ticket) || !m_tickets.isPending(ticket, m_now())) {
        response.set_content(
            messagePage("二维码已失效", "请在 Kavro提词器 中重新获取二维码。"), "text/html; charset=utf-8");
        return;
    }
    response.set_content(confirmFormPage(ticket), "text/html; charset=utf-8");
}

void ApiServer::confirmSubmit(const httplib::Request& request, httplib::Response& response)
{
    if (!m_options.devLogin) {
        response.set_content(
            messagePage("开发登录未开启", "此服务器不接受扫码确认。"), "text/html; charset=utf-8");
        return;
    }
    const std::string ticket = request.get_param_value("ticket");
    // The name is checked before the ticket, so an unacceptable name leaves the ticket pending for
    // another try.
    const std::optional<std::string> accepted = acceptableLoginName(request.get_param_value("name"));
    if (!accepted) {
        response.set_content(
            messagePage("无法登录", "用户名应为一行 1 到 32 个可显示的字。"), "text/html; charset=utf-8");
        return;
    }
    const std::string& name = *accepted;
    // confirm attaches the name to the ticket, and the next queryQrState poll then finds it
    // confirmed.
    if (!isHexTicket(ticket) || !m_tickets.confirm(ticket, name, m_now())) {
        response.set_content(
            messagePage("二维码已失效", "请在 Kavro提词器 中重新获取二维码。"), "text/html; charset=utf-8");
        return;
    }
    say("QR login confirmed for " + name);
    response.set_content(messagePage("已确认登录", "请回到 Kavro提词器。"), "text/html; charset=utf-8");
}

} // namespace kserver
