// The API client's reading of a reply: whatever bytes the server sends back, the request completes
// exactly once, as a success only for an object whose `code` is absent or 0, and as an HttpError with a
// non-zero code otherwise. The replies come from a loopback HTTP server inside the process, so the
// client's own network path is the one exercised.
#include "FuzzCheck.h"
#include "account/ApiClient.h"
#include "host/DiagnosticLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <cstdint>
#include <httplib.h>
#include <mutex>
#include <thread>

using namespace kavro;

namespace {

std::mutex g_mutex;
std::string g_body; // what the server answers next

struct Loopback {
    Loopback()
    {
        server.Post(R"(/api/razedo/v1/(.*))", [](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(g_mutex);
            response.set_content(g_body, "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        KAVRO_FUZZ_CHECK(port > 0);
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    ~Loopback()
    {
        server.stop();
        thread.join();
    }
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

Loopback* g_loopback = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static Loopback loopback;
    g_loopback = &loopback;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiagnosticLog log(QDir::temp().filePath(QStringLiteral("kavro-fuzz-api-reply.log")), 64 * 1024);
    static ApiClient client(
        ApiServers { QStringLiteral("http://127.0.0.1:%1").arg(g_loopback->port), QString() }, &log);
    {
        std::lock_guard lock(g_mutex);
        g_body.assign(reinterpret_cast<const char*>(data), size);
    }
    int completions = 0;
    std::optional<Result<Json, HttpError>> outcome;
    QEventLoop loop;
    client.request(
        QStringLiteral("list_content"), Json { { "page", 1 } }, nullptr, [&](Result<Json, HttpError> result) {
            ++completions;
            outcome = std::move(result);
            loop.quit();
        });
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    loop.exec();
    KAVRO_FUZZ_CHECK(completions == 1);
    if (outcome->ok()) {
        const Json& value = outcome->value();
        KAVRO_FUZZ_CHECK(value.is_object());
        KAVRO_FUZZ_CHECK(!value.contains("code") || value.at("code") == 0);
    } else {
        KAVRO_FUZZ_CHECK(outcome->error().code != 0);
        KAVRO_FUZZ_CHECK(outcome->error().name == QStringLiteral("HttpError"));
    }
    return 0;
}
