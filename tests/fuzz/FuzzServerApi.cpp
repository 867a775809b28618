// kavro-server's request handlers, fed JSON bodies in-process: every body gets an envelope with an
// integral `code` and a string `msg`, and no body reaches the internal-error path (an exception the
// handlers did not expect). Input: one byte picks the endpoint, one the Authorization header (none, a
// signed-in user's, garbage), the rest is the body.
#include "ApiServer.h"
#include "FuzzCheck.h"

#include <cstdint>
#include <memory>
#include <sstream>

using kserver::Json;

namespace {

struct Server {
    Server()
        : database(":memory:")
        , api(database, kserver::ServerOptions { "127.0.0.1:8820", {}, 1 << 20 }, console,
              [this] { return now += 1000; })
    {
        const std::string phone = "13800000000";
        KAVRO_FUZZ_CHECK(
            api.call("get_sms_code", R"({"phone":"13800000000"})", "", "127.0.0.1").value("code", -1) == 0);
        const std::string said = console.str();
        const auto at = said.find("SMS code for " + phone + ": ");
        KAVRO_FUZZ_CHECK(at != std::string::npos);
        const std::string code = said.substr(at + 13 + phone.size() + 2, 4);
        const Json login
            = api.call("sms_login", R"({"phone":"13800000000","code":")" + code + R"("})", "", "127.0.0.1");
        KAVRO_FUZZ_CHECK(login.value("code", -1) == 0);
        token = login.at("token").get<std::string>();
    }

    std::int64_t now = 1'700'000'000'000;
    std::ostringstream console;
    kserver::Database database;
    kserver::ApiServer api;
    std::string token;
};

const char* const kEndpoints[] = { "list_content", "add_content", "update_content", "del_content",
    "get_sms_code", "sms_login", "weixin_show_mp_qrcode", "weixin_query_mp_stat", "no_such_endpoint" };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Server server;
    if (size < 2) {
        return 0;
    }
    const std::string endpoint = kEndpoints[data[0] % (sizeof(kEndpoints) / sizeof(kEndpoints[0]))];
    std::string authorization;
    switch (data[1] % 3) {
    case 0:
        break;
    case 1:
        authorization = "Bearer " + server.token;
        break;
    default:
        authorization = "Bearer 0123";
        break;
    }
    const std::string body(reinterpret_cast<const char*>(data + 2), size - 2);
    server.console.str({}); // the console only grows otherwise
    const Json reply = server.api.call(endpoint, body, authorization, "127.0.0.1:8820");
    KAVRO_FUZZ_CHECK(reply.is_object());
    KAVRO_FUZZ_CHECK(reply.contains("code") && reply.at("code").is_number_integer());
    KAVRO_FUZZ_CHECK(reply.contains("msg") && reply.at("msg").is_string());
    KAVRO_FUZZ_CHECK(reply.at("code").get<int>() != kserver::codes::kInternal);
    // The reply always serialises (no invalid UTF-8 taken over from the body into a message).
    reply.dump(-1, ' ', false, Json::error_handler_t::strict);
    return 0;
}
