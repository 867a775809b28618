// Cost of the per-keystroke write of the "note" entry: a note tree of 100,000 characters of Chinese
// text stored through SettingsStore::set (compact JSON text, SQLite upsert in WAL mode), with a
// second store attached as the prompter window would be, so the notice is built too.
#include "host/SettingsDatabase.h"
#include "host/SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const kavro::SettingKey note{"note", nullptr};

// A doc of paragraphs (some bold runs, some headings) totalling `characters` characters.
kavro::Json buildNote(int characters, int variant)
{
    static const char16_t sample[] = u"提词器让讲者看着镜头说话，文字在屏幕上平稳地滚动，录制课程和直播时不再需要低头看稿。";
    const std::u16string pool(sample);
    kavro::Json content = kavro::Json::array();
    int written = 0;
    int paragraph = 0;
    while (written < characters) {
        const int length = std::min(characters - written, 120 + (paragraph * 37) % 200);
        std::u16string text;
        for (int i = 0; i < length; ++i) {
            text += pool[(written + i + variant) % pool.size()];
        }
        const std::string utf8 = QString::fromStdU16String(text).toStdString();
        kavro::Json inlineNodes = kavro::Json::array();
        if (paragraph % 5 == 0) {
            inlineNodes.push_back({{"type", "text"}, {"marks", kavro::Json::array({{{"type", "bold"}}})}, {"text", utf8}});
        } else {
            inlineNodes.push_back({{"type", "text"}, {"text", utf8}});
        }
        if (paragraph % 12 == 0) {
            content.push_back({{"type", "heading"}, {"attrs", {{"level", 2}}}, {"content", inlineNodes}});
        } else {
            content.push_back({{"type", "paragraph"}, {"content", inlineNodes}});
        }
        written += length;
        ++paragraph;
    }
    return {{"type", "doc"}, {"content", content}};
}

// CPU time of this thread: the machine the figures come from may be shared, and wall time then
// mostly measures the wait for a core. Both are printed.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    kavro::SettingsDatabase database(dir.filePath(QStringLiteral("settings.sqlite3")));
    if (!database.isAvailable()) {
        std::fprintf(stderr, "database unavailable: %s\n", qPrintable(database.lastError()));
        return 1;
    }
    kavro::SettingsStore main(database);
    kavro::SettingsStore prompter(database);

    constexpr int kRuns = 300;
    std::vector<kavro::Json> notes;
    notes.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        notes.push_back(buildNote(100000, i)); // every keystroke changes the text
    }
    std::printf("note JSON text: %zu bytes\n", kavro::dumpJson(notes.front()).size());

    std::vector<double> setMs;
    std::vector<double> deliverMs;
    std::vector<double> dumpMs;
    std::vector<double> storeMs;
    std::vector<double> setCpuMs;
    for (int i = 0; i < kRuns; ++i) {
        // The parts: the JSON text alone, and the database write alone (another key, no store).
        QElapsedTimer timer;
        timer.start();
        const std::string text = kavro::dumpJson(notes[(i + 1) % kRuns]);
        dumpMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        database.write(nullptr, "noteCopy", text);
        storeMs.push_back(timer.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();

        timer.restart();
        const double cpuStart = threadCpuMs();
        main.set(note, notes[i]);
        setCpuMs.push_back(threadCpuMs() - cpuStart);
        setMs.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        QCoreApplication::processEvents(); // the prompter's store parses the notice
        deliverMs.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("SettingsStore::set(\"note\", 100,000 chars): median %.3f ms over %d writes\n", median(setMs), kRuns);
    std::printf("  CPU time of the same writes: median %.3f ms\n", median(setCpuMs));
    std::printf("  of which compact JSON text: median %.3f ms; SQLite upsert alone: median %.3f ms\n",
                median(dumpMs), median(storeMs));
    std::printf("notice delivered to a second window (parse): median %.3f ms\n", median(deliverMs));
    return 0;
}
