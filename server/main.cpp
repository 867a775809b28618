// kavro-server: the reference API server for the Kavro teleprompter (see docs/server.md).
#include "ApiServer.h"
#include "Database.h"
#include "Options.h"

#include <csignal>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv)
{
    using namespace kserver;
    std::string error;
    // Exit status 2 marks a command-line problem, and 1 a failure while starting or running.
    const auto options = parseOptions(argc, argv, error);
    if (!options) {
        std::cerr << "kavro-server: " << error << "\n" << usage();
        return 2;
    }
    if (options->help) {
        std::cout << usage();
        return 0;
    }
    if (!options->allowRemote && !isLoopbackHost(options->host)) {
        std::cerr << "kavro-server: refusing to listen on the non-loopback address " << options->host
                  << " (pass --allow-remote to do it anyway; clients require HTTPS for remote servers)\n";
        return 2;
    }

    // Stop cleanly on SIGINT/SIGTERM: the signals are blocked in every thread and taken by one waiter.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Blocked before any thread is started, because new threads inherit the signal mask. That way
    // the server's threads never take these signals, and only the stopper's sigwait receives them.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        const std::string dbPath
            = options->databasePath.empty() ? defaultDatabasePath() : options->databasePath;
        // A bare file name such as "server.sqlite3" has an empty parent, so no folder is created
        // for it.
        if (const auto folder = std::filesystem::path(dbPath).parent_path(); !folder.empty()) {
            std::filesystem::create_directories(folder);
        }
        Database database(dbPath);
        // Sessions that ended while the server was down are deleted before any request can arrive.
        database.purgeExpiredSessions(ApiServer::systemNow());

        // parseOptions has already stripped the brackets, so any colon means IPv6. URLs need the
        // brackets back, so ::1 becomes [::1].
        const bool v6 = options->host.find(':') != std::string::npos;
        const std::string hostForUrl = v6 ? "[" + options->host + "]" : options->host;

        ServerOptions serverOptions;
        serverOptions.releasesDir = options->releasesDir;
        serverOptions.fallbackHost = hostForUrl;
        serverOptions.devLogin = developmentLoginsOn(*options);
        ApiServer server(database, serverOptions, std::cout);

        int port = options->port;
        // With port 0 the system picks a port, and the chosen one replaces 0 here so that it is
        // what gets printed. A failed bind on either path leaves port at or below 0.
        if (port == 0) {
            port = server.http().bind_to_any_port(options->host);
        } else if (!server.http().bind_to_port(options->host, port)) {
            port = -1;
        }
        if (port <= 0) {
            std::cerr << "kavro-server: cannot listen on " << hostForUrl << ":" << options->port << "\n";
            return 1;
        }
        if (options->allowRemote && !isLoopbackHost(options->host)) {
            std::cerr << "kavro-server: warning: serving plain HTTP on a non-loopback address\n";
        }
        // Set only after binding, so the fallback carries the real port rather than 0.
        server.setFallbackHost(hostForUrl + ":" + std::to_string(port));
        std::cout << "listening on http://" << hostForUrl << ":" << port << std::endl;
        std::cout << "database " << dbPath << std::endl;
        if (serverOptions.devLogin) {
            std::cout
                << "development logins are on: SMS codes are printed here and anyone who opens a QR code's"
                   " confirm page may sign in under any name"
                << (options->allowRemote ? " (--dev-login)" : "") << std::endl;
        } else {
            std::cout
                << "development logins are off (--allow-remote without --dev-login): no SMS codes, no QR"
                   " confirm page, so nobody can sign in"
                << std::endl;
        }

        // stopSignals is copied into the thread. Calling stop() makes listen_after_bind return on
        // the main thread.
        std::thread stopper([&server, stopSignals]() {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            server.http().stop();
        });
        server.http().listen_after_bind();
        // listen ended by itself (not by a signal): wake the waiter so it can be joined.
        pthread_kill(stopper.native_handle(), SIGTERM);
        // Joining before the server and database leave scope means the stopper never touches a
        // destroyed server.
        stopper.join();
    } catch (const std::exception& e) {
        // Reached for errors from creating the folder or opening the database, as well as from the
        // server setup above.
        std::cerr << "kavro-server: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
