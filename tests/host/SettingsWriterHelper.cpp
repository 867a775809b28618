// Child process of the settings durability test: writes a burst of values and reports each
// committed write on stdout ("<i>\n"), until the parent kills it.
//   kavro-settings-writer <database file> <count>
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <database file> <count>\n", argv[0]);
        return 2;
    }
    kavro::SettingsDatabase database(QString::fromLocal8Bit(argv[1]));
    if (!database.isAvailable()) {
        return 1;
    }
    kavro::SettingsStore store(database);
    const kavro::SettingKey counter{"counter", 0};
    const kavro::SettingKey note{"note", nullptr};
    const int count = std::stoi(argv[2]);
    for (int i = 1; i <= count; ++i) {
        // A large value whose every part depends on i, so a torn write could not pass for a whole one.
        kavro::Json doc = {{"type", "doc"}, {"i", i}, {"text", std::string(20000 + i % 97, char('a' + i % 26))}};
        store.set(note, doc);
        store.set(counter, i);
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
    return 0;
}
