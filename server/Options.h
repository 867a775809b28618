#pragma once
// kavro-server's command line.
#include <optional>
#include <string>

namespace kserver {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8787;
    std::string databasePath;   // empty: <user data folder>/kavro-server/server.sqlite3
    std::string releasesDir;
    bool allowRemote = false;
    bool help = false;
};

// nullopt with `error` set when the command line is wrong.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);
std::string usage();
bool isLoopbackHost(const std::string& host);
std::string defaultDatabasePath();

} // namespace kserver
