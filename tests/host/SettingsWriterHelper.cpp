// Child process of the settings crash test: writes values through a SettingsStore as fast as it can,
// until the parent kills it. Most writes follow each other without waiting, so they are coalesced
// and committed on the store's writer thread; now and then it flushes and reports the step as
// committed. Its output, one line each:
//   "set <step>"        the value of the step was handed to the store (not yet durable)
//   "committed <step>"  flush() returned: every value up to the step is in the file
//   kavro-settings-writer <database file> <run> [steps]
#include "SettingsValueShapes.h"
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <database file> <run> [steps]\n", argv[0]);
        return 2;
    }
    kavro::SettingsDatabase database(QString::fromLocal8Bit(argv[1]));
    if (!database.isAvailable()) {
        std::fprintf(stderr, "unavailable: %s\n", qPrintable(database.lastError()));
        return 1;
    }
    kavro::SettingsStore store(database);
    const kavro::SettingKey counter { "counter", nullptr };
    const kavro::SettingKey note { "note", nullptr };
    const int run = std::stoi(argv[2]);
    const int steps = argc > 3 ? std::stoi(argv[3]) : 1000000;
    for (int step = 1; step <= steps; ++step) {
        store.set(note, kavro::test::noteValue(run, step));
        store.set(counter, kavro::test::counterValue(run, step));
        std::printf("set %d\n", step);
        if ((step * 7 + run) % 5 == 0) {
            if (!database.flush()) {
                std::fprintf(stderr, "flush failed\n");
                return 1;
            }
            std::printf("committed %d\n", step);
        }
        std::fflush(stdout);
    }
    return 0;
}
