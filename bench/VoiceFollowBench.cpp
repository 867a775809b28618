// Voice-follow on generated speech: espeak-ng reads the checked-in scripts of tests/voice/fixtures at
// several voices and speeds (a noisy variant with white noise mixed in), and the recognition pipeline
// (capture ring excluded) follows in 20 ms chunks. Per case it prints:
//   voice_<case>_lag_p50 / _p90 / _max  ms   from the end of each spoken token's sound to the moment the
//                                              tracked position passed it (negative: early)
//   voice_<case>_final_error           tokens  tracked minus true position at the end
//   voice_<case>_rtf                   ratio   processor time of the pipeline / audio time
//   voice_<case>_rss_growth            MiB     resident memory added by building and running the pipeline
#include "BenchFigures.h"
#include "FollowMeasure.h"
#include "SpeechFixture.h"
#include "voice/FollowPipeline.h"
#include "voice/VoiceEngines.h"

#include <QCoreApplication>
#include <QFile>
#include <fstream>
#include <string>

using namespace kavro;
using namespace kavro::test;

namespace {

double rssMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

QString fixture(const QString& name)
{
    QFile file(QStringLiteral(KAVRO_VOICE_FIXTURES "/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Case {
    const char* name;
    const char* script;
    const char* kind; // english, mandarin, mixed
    const char* voice;
    int rate;
    double noiseDb;
    VoiceLanguage language;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Case cases[] = {
        { "en_us_130", "english.txt", "english", "en-us", 130, 0, VoiceLanguage::English },
        { "en_us_200", "english.txt", "english", "en-us", 200, 0, VoiceLanguage::English },
        { "en_us_f3_160", "english.txt", "english", "en-us+f3", 160, 0, VoiceLanguage::English },
        { "en_gb_170", "english.txt", "english", "en", 170, 0, VoiceLanguage::English },
        { "en_us_160_noisy", "english.txt", "english", "en-us", 160, -40, VoiceLanguage::English },
        { "zh_120", "mandarin.txt", "mandarin", "", 120, 0, VoiceLanguage::Chinese },
        { "zh_220", "mandarin.txt", "mandarin", "", 220, 0, VoiceLanguage::Chinese },
        { "zh_170_noisy", "mandarin.txt", "mandarin", "", 170, -40, VoiceLanguage::Chinese },
        { "mixed_auto", "mixed.txt", "mixed", "", 160, 0, VoiceLanguage::Auto },
    };
    // An optional argument keeps only the cases whose name contains it (for a quick look at one case).
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    int failures = 0;
    for (const Case& c : cases) {
        if (!only.isEmpty() && !QString::fromLatin1(c.name).contains(only))
            continue;
        const QString text = fixture(QString::fromLatin1(c.script));
        QString error;
        std::optional<Speech> speech;
        if (qstrcmp(c.kind, "english") == 0)
            speech = SpeechFixture::english(text, QString::fromLatin1(c.voice), c.rate, &error);
        else if (qstrcmp(c.kind, "mandarin") == 0)
            speech = SpeechFixture::mandarin(text, c.rate, &error);
        else
            speech = SpeechFixture::mixed(text, c.rate, c.rate + 10, &error);
        if (!speech) {
            std::fprintf(stderr, "VoiceFollowBench: %s: %s\n", c.name, qPrintable(error));
            ++failures;
            continue;
        }
        if (c.noiseDb != 0)
            SpeechFixture::addNoise(*speech, c.noiseDb);

        const double before = rssMiB();
        FollowFigures figures;
        {
            // The Chinese mode has no use for the English recogniser: it is not loaded.
            FollowPipeline pipeline(
                c.language, c.language == VoiceLanguage::Chinese ? nullptr : createWordEngine());
            pipeline.setScript(text);
            figures = measureFollow(pipeline, *speech);
            const std::string prefix = std::string("voice_") + c.name;
            bench::printFigure(prefix + "_rss_growth", rssMiB() - before, "MiB");
            bench::printFigure(prefix + "_lag_p50", figures.lagQuantile(0.5), "ms");
            bench::printFigure(prefix + "_lag_p90", figures.lagQuantile(0.9), "ms");
            bench::printFigure(prefix + "_lag_max", figures.lagMax(), "ms");
            bench::printFigure(prefix + "_final_error", figures.finalError(), "tokens");
            bench::printFigure(prefix + "_rtf", figures.processMs / figures.audioMs, "ratio");
        }
        std::fprintf(stderr, "VoiceFollowBench: %s: %s\n", c.name, qPrintable(figures.summary()));
    }
    return failures == 0 ? 0 : 1;
}
