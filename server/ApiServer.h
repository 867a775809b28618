#pragma once
// The reference API server: the eight endpoints under /api/razedo/v1/, the QR confirm page, the help
// page and, optionally, a folder of update releases. Every API reply is a JSON envelope with `code`
// (0 on success) and `msg`; the HTTP status is always 200 for the API, because the client judges only
// the envelope.
#include "Database.h"
#include "QrTicketBook.h"
#include "SmsCodeBook.h"

#include <cstdint>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

namespace kserver {

using Json = nlohmann::ordered_json;

// Reply codes of the API (documented in docs/server.md).
namespace codes {
inline constexpr int kOk = 0;
inline constexpr int kMalformedBody = 40000;
inline constexpr int kBadArgument = 40001;
inline constexpr int kWrongSmsCode = 40010;
inline constexpr int kSmsCodeInvalid = 40011;
inline constexpr int kTooManyTries = 40012;
inline constexpr int kQrTicketInvalid = 40020;
inline constexpr int kQrNotConfirmed = 40021;
inline constexpr int kNotSignedIn = 40100;
inline constexpr int kDevLoginOff = 40300;
inline constexpr int kNoteNotFound = 40400;
inline constexpr int kUnknownEndpoint = 40401;
inline constexpr int kBodyTooLarge = 41300;
inline constexpr int kSmsTooSoon = 42900;
inline constexpr int kTooManyTickets = 42901;
inline constexpr int kInternal = 50000;
} // namespace codes

struct ServerOptions {
    std::string fallbackHost; // host[:port] for addresses when a request has no usable Host header
    std::string releasesDir; // served under /teleprompter/ when not empty
    std::size_t maxBodyBytes = 8 * 1024 * 1024;
    std::int64_t sessionLifetimeMs = 30LL * 24 * 3600 * 1000;
    // The development logins: SMS codes printed on the console and the QR confirm page where any
    // name may be typed. Off, nobody can sign in through them.
    bool devLogin = true;
};

class ApiServer {
public:
    using Now = std::function<std::int64_t()>;

    ApiServer(Database& database, ServerOptions options, std::ostream& console, Now now = systemNow);

    httplib::Server& http() { return m_http; }
    // Once the port is bound: the host[:port] used in addresses when a request's Host header is unusable.
    void setFallbackHost(const std::string& host) { m_options.fallbackHost = host; }

    // One API call, independent of HTTP: the reply envelope for `endpoint` with the request `body`
    // and the value of the Authorization header. `host` is where the client reached this server.
    Json call(const std::string& endpoint, const std::string& body, const std::string& authorization,
        const std::string& host);

    static std::int64_t systemNow();

private:
    void installRoutes();
    void requireDevLogin() const;
    void say(const std::string& line);
    std::string usableHost(const std::string& hostHeader) const;

    Json dispatch(const std::string& endpoint, const Json& args, const std::string& authorization,
        const std::string& host);
    std::int64_t requireUser(const std::string& authorization);
    Json loginReply(const UserRow& user);

    Json listContent(std::int64_t user, const Json& args);
    Json addContent(std::int64_t user, const Json& args);
    Json updateContent(std::int64_t user, const Json& args);
    Json delContent(std::int64_t user, const Json& args);
    Json getSmsCode(const Json& args);
    Json smsLogin(const Json& args);
    Json showQrCode(const std::string& host);
    Json queryQrState(const Json& args);

    void confirmPage(const httplib::Request& request, httplib::Response& response);
    void confirmSubmit(const httplib::Request& request, httplib::Response& response);

    Database& m_db;
    ServerOptions m_options;
    std::ostream& m_console;
    std::mutex m_consoleMutex;
    Now m_now;
    SmsCodeBook m_sms;
    QrTicketBook m_tickets;
    httplib::Server m_http;
};

} // namespace kserver
