/*
 * Turns kavro-server's arguments into an Options value and holds the helpers main uses around it:
 * the usage text, the loopback test for the listen host, the rule for keeping the development
 * logins on, and the default database location. parseOptions walks the arguments once, left to
 * right, so a later --listen or --port overrides the port set by an earlier one. It stops at the
 * first error and leaves a message in `error`.
 */
#include "Options.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>

namespace kserver {

std::string usage()
{
    return "usage: kavro-server [--listen HOST:PORT] [--port PORT] [--db FILE] [--releases DIR] "
           "[--allow-remote]"
           " [--dev-login]\n"
           "  --listen HOST:PORT  address to listen on (default 127.0.0.1:8787; IPv6 as [::1]:8787)\n"
           "  --port PORT         port only; 0 picks a free port (the bound address is printed)\n"
           "  --db FILE           SQLite database (default ~/.local/share/kavro-server/server.sqlite3)\n"
           "  --releases DIR      serve DIR under /teleprompter/ (latest.json and release archives)\n"
           "  --allow-remote      allow a non-loopback listen address (plain HTTP: put a TLS proxy in "
           "front);\n"
           "                      turns the development logins off\n"
           "  --dev-login         keep the development logins (console SMS codes, QR confirm page) on\n"
           "                      together with --allow-remote\n";
}

bool isLoopbackHost(const std::string& host)
{
    if (host == "localhost") {
        return true;
    }
    in_addr v4 {};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6 {};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        // For IPv6, only the single address ::1 passes this test.
        return IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

bool developmentLoginsOn(const Options& options)
{
    // Only --allow-remote without --dev-login turns them off, so a run without --allow-remote
    // always has them.
    return !options.allowRemote || options.devLogin;
}

std::string defaultDatabasePath()
{
    std::filesystem::path base;
    // XDG_DATA_HOME is used when it is set and non-empty, then HOME/.local/share, and otherwise
    // the current directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = ".";
    }
    return (base / "kavro-server" / "server.sqlite3").string();
}

static bool parsePort(const std::string& text, int& port)
{
    // Allowing at most five digits keeps std::stoi from overflowing. The range check below then
    // refuses values such as 99999.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    port = std::stoi(text);
    return port <= 65535;
}

std::optional<Options> parseOptions(int argc, char** argv, std::string& error)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value and moves i past it, so the value is
        // never parsed as an option. At the end of the list it sets `error` and yields nullopt.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--allow-remote") {
            options.allowRemote = true;
        } else if (arg == "--dev-login") {
            options.devLogin = true;
        } else if (arg == "--listen") {
            const auto text = value();
            if (!text) {
                return std::nullopt;
            }
            // The last colon separates the port, so an IPv6 host keeps its own colons. For
            // example, "[::1]:8787" gives port 8787 and host "[::1]", whose brackets are stripped
            // below.
            const auto colon = text->rfind(':');
            if (colon == std::string::npos || !parsePort(text->substr(colon + 1), options.port)) {
                error = "--listen expects HOST:PORT, got " + *text;
                return std::nullopt;
            }
            std::string host = text->substr(0, colon);
            if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
                host = host.substr(1, host.size() - 2);
            }
            options.host = host;
        } else if (arg == "--port") {
            const auto text = value();
            if (!text || !parsePort(*text, options.port)) {
                error = "--port expects a number from 0 to 65535";
                return std::nullopt;
            }
        } else if (arg == "--db") {
            const auto text = value();
            if (!text) {
                return std::nullopt;
            }
            options.databasePath = *text;
        } else if (arg == "--releases") {
            const auto text = value();
            if (!text) {
                return std::nullopt;
            }
            options.releasesDir = *text;
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    // Reached when the host is empty, for example with "--listen :8787".
    if (options.host.empty()) {
        error = "--listen needs a host";
        return std::nullopt;
    }
    return options;
}

} // namespace kserver
