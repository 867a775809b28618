#pragma once
// A kavro-server of a benchmark's own, and talking to it as a client does:
//   ServerChild  starts the server (fork + exec) with the given arguments, reads its console until it
//                says where it listens, then keeps draining it on a thread (so the server never blocks
//                on a full pipe), and ends it with SIGTERM when the object goes;
//   postApi      one call of the API ("/api/razedo/v1/<endpoint>", JSON in and out; null on no answer);
//   signIn       the QR sign-in a person would do (show the code, confirm it on the server's page,
//                query the state): the server's sign-in answer, with its "token".
#include <csignal>
#include <cstdio>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kavro::bench {

class ServerChild {
public:
    ServerChild() = default;
    ServerChild(const ServerChild&) = delete;
    ServerChild& operator=(const ServerChild&) = delete;
    ~ServerChild()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // True once the server listens; port() is then the loopback port it named.
    bool start(const std::string& path, const std::vector<std::string>& arguments)
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return false;
        }
        std::vector<char*> argv { const_cast<char*>(path.c_str()) };
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
            execv(path.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        FILE* out = fdopen(fds[0], "r");
        const std::regex listening("listening on http://127\\.0\\.0\\.1:(\\d+)");
        std::smatch match;
        char line[512];
        while (m_port == 0 && fgets(line, sizeof line, out)) {
            const std::string text(line);
            if (std::regex_search(text, match, listening)) {
                m_port = std::stoi(match[1]);
            }
        }
        std::thread([out] {
            char sink[4096];
            while (fgets(sink, sizeof sink, out)) { }
            fclose(out);
        }).detach();
        return m_port > 0;
    }

    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

inline nlohmann::ordered_json postApi(httplib::Client& client, const std::string& endpoint,
    const nlohmann::ordered_json& args, const std::string& token = {})
{
    const httplib::Headers headers { { "Authorization", token.empty() ? std::string() : "Bearer " + token } };
    const auto result
        = client.Post(("/api/razedo/v1/" + endpoint).c_str(), headers, args.dump(), "application/json");
    return result ? nlohmann::ordered_json::parse(result->body, nullptr, false) : nlohmann::ordered_json();
}

inline nlohmann::ordered_json signIn(httplib::Client& client, const std::string& name)
{
    const std::string ticket
        = postApi(client, "weixin_show_mp_qrcode", nlohmann::ordered_json::object()).value("token", "");
    client.Post("/weixin/confirm", httplib::Params { { "ticket", ticket }, { "name", name } });
    return postApi(client, "weixin_query_mp_stat", nlohmann::ordered_json { { "token", ticket } });
}

} // namespace kavro::bench
