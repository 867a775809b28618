#pragma once
// kavro-server's command line.
#include <optional>
#include <string>

namespace kserver {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8787;
    std::string databasePath; // empty: <user data folder>/kavro-server/server.sqlite3
    std::string releasesDir;
    bool allowRemote = false;
    bool devLogin = false; // --dev-login: keep the development logins on with --allow-remote
    bool help = false;
};

// nullopt with `error` set when the command line is wrong.
std::optional<Options> parseOptions(int argc, char** argv, std::string& error);
std::string usage();
bool isLoopbackHost(const std::string& host);
// The development logins are on unless --allow-remote is given without --dev-login.
bool developmentLoginsOn(const Options& options);
std::string defaultDatabasePath();

} // namespace kserver
