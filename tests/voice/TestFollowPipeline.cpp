// The whole recognition side on generated speech: espeak-ng reads a checked-in script, the pipeline
// follows it, and the position must end where the speech ended. Runs in audio time, not wall time.
#include "FollowMeasure.h"
#include "SpeechFixture.h"
#include "voice/FollowPipeline.h"
#include "voice/PaceEngine.h"
#include "voice/VoiceEngines.h"

#include <QFile>
#include <QTest>

using namespace kavro;
using namespace kavro::test;

namespace {
QString fixture(const QString& name)
{
    QFile file(QStringLiteral(KAVRO_VOICE_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}
} // namespace

class TestFollowPipeline : public QObject {
    Q_OBJECT
private slots:
    void follows_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("kind"); // english, mandarin, mixed
        QTest::addColumn<QString>("voice");
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("noiseDb"); // 0: none
        QTest::addColumn<int>("language");
        QTest::addColumn<double>("tolerance"); // tokens either way at the end
        QTest::addColumn<double>("lagP90Ms"); // lag at the 90th percentile (English: behind; else either way)

        const int zh = int(VoiceLanguage::Chinese);
        const int en = int(VoiceLanguage::English);
        const int automatic = int(VoiceLanguage::Auto);
        // Three English readings here (voices, speeds, noise); the bench runs more of them.
        QTest::newRow("en-us 170 wpm") << "english.txt"
                                       << "english"
                                       << "en-us" << 170 << 0.0 << en << 0.0 << 400.0;
        QTest::newRow("en-us+f3 200 wpm") << "english.txt"
                                          << "english"
                                          << "en-us+f3" << 200 << 0.0 << en << 0.0 << 400.0;
        QTest::newRow("en-gb 150 wpm noisy") << "english.txt"
                                             << "english"
                                             << "en" << 150 << -40.0 << en << 0.0 << 400.0;
        // The mixed script ends on its last word, but the English engine hears some Chinese speech as the
        // English words that follow, so the position runs early there (median 0.8 s): a known gap.
        QTest::newRow("mixed auto") << "mixed.txt"
                                    << "mixed"
                                    << "" << 160 << 0.0 << automatic << 3.0 << 3000.0;
        QTest::newRow("mandarin 120/min") << "mandarin.txt"
                                          << "mandarin"
                                          << "" << 120 << 0.0 << zh << 3.0 << 1500.0;
        QTest::newRow("mandarin 170/min") << "mandarin.txt"
                                          << "mandarin"
                                          << "" << 170 << 0.0 << zh << 3.0 << 1500.0;
        QTest::newRow("mandarin 220/min") << "mandarin.txt"
                                          << "mandarin"
                                          << "" << 220 << 0.0 << zh << 3.0 << 1500.0;
        QTest::newRow("mandarin noisy") << "mandarin.txt"
                                        << "mandarin"
                                        << "" << 170 << -40.0 << zh << 3.0 << 1500.0;
        QTest::newRow("mandarin auto") << "mandarin.txt"
                                       << "mandarin"
                                       << "" << 170 << 0.0 << int(VoiceLanguage::Auto) << 3.0 << 1500.0;
    }
    void follows()
    {
        QFETCH(QString, script);
        QFETCH(QString, kind);
        QFETCH(QString, voice);
        QFETCH(int, rate);
        QFETCH(double, noiseDb);
        QFETCH(int, language);
        QFETCH(double, tolerance);
        QFETCH(double, lagP90Ms);

        const QString text = fixture(script);
        QVERIFY(!text.isEmpty());
        QString error;
        std::optional<Speech> speech;
        if (kind == "english")
            speech = SpeechFixture::english(text, voice, rate, &error);
        else if (kind == "mandarin")
            speech = SpeechFixture::mandarin(text, rate, &error);
        else
            speech = SpeechFixture::mixed(text, rate, rate + 10, &error);
        QVERIFY2(speech, qPrintable(error));
        QVERIFY(speech->tokens.size() > 20);
        // espeak-ng runs a few short words together into one word event; nearly all must be timed.
        QVERIFY(speech->tokens.size() >= 0.9 * ScriptTokenizer::tokenize(text).size());
        if (noiseDb != 0)
            SpeechFixture::addNoise(*speech, noiseDb);

        FollowPipeline pipeline(VoiceLanguage(language), createWordEngine());
        pipeline.setScript(text);
        QVERIFY(pipeline.canFollow());
        const FollowFigures figures = measureFollow(pipeline, *speech);
        qInfo().noquote() << QTest::currentDataTag() << figures.summary();
        QVERIFY2(std::abs(figures.finalError()) <= tolerance, qPrintable(figures.summary()));
        // English: the goals are on lag behind the voice (a position a little early reads well); the
        // pace mode must be close either way.
        QList<double> absolute;
        for (double lag : figures.lagsMs)
            absolute.append(kind == "english" ? lag : std::abs(lag));
        // The 1 s goal for the worst lag is VoiceFollowBench's figure; runs differ by tens of milliseconds
        // (the recognition thread's timing), so the test bounds the worst lag with a margin.
        if (kind == "english")
            QVERIFY2(figures.lagMax() <= 1500, qPrintable(figures.summary()));
        FollowFigures magnitudes;
        magnitudes.lagsMs = absolute;
        // Known gap: through Chinese speech just before English words the English engine hears those
        // words, so the mixed script runs early there (docs/voice-follow.md).
        QEXPECT_FAIL("mixed auto", "the English engine runs early through Chinese speech", Continue);
        QVERIFY2(magnitudes.lagQuantile(0.9) <= lagP90Ms, qPrintable(figures.summary()));
    }

    // The pace mode's evidence: one nucleus per spoken syllable, within 15 %, at any reading speed.
    void syllableCount_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("noiseDb");
        QTest::newRow("120/min") << 120 << 0.0;
        QTest::newRow("170/min") << 170 << 0.0;
        QTest::newRow("220/min") << 220 << 0.0;
        QTest::newRow("170/min noisy") << 170 << -40.0;
    }
    void syllableCount()
    {
        QFETCH(int, rate);
        QFETCH(double, noiseDb);
        QString error;
        auto speech = SpeechFixture::mandarin(fixture("mandarin.txt"), rate, &error);
        QVERIFY2(speech, qPrintable(error));
        if (noiseDb != 0)
            SpeechFixture::addNoise(*speech, noiseDb);
        PaceEngine engine;
        int syllables = 0;
        for (qsizetype at = 0; at < speech->samples.size(); at += 320)
            syllables += engine
                             .process(speech->samples.constData() + at,
                                 std::min<qsizetype>(320, speech->samples.size() - at))
                             .syllables;
        const double spoken = double(speech->tokens.size());
        qInfo() << "syllables" << syllables << "of" << spoken;
        QVERIFY2(std::abs(syllables - spoken) <= 0.15 * spoken, qPrintable(QString::number(syllables)));
    }

    // Silence (and a quiet room) moves nothing and is not taken for speech.
    void silenceMovesNothing_data()
    {
        QTest::addColumn<double>("noiseDb");
        QTest::newRow("digital silence") << 0.0;
        QTest::newRow("quiet room") << -60.0;
        QTest::newRow("noisy room") << -35.0;
    }
    void silenceMovesNothing()
    {
        QFETCH(double, noiseDb);
        Speech quiet = SpeechFixture::silence(5000);
        if (noiseDb != 0)
            SpeechFixture::addNoise(quiet, noiseDb);
        for (VoiceLanguage language :
            { VoiceLanguage::Chinese, VoiceLanguage::Auto, VoiceLanguage::English }) {
            FollowPipeline pipeline(language, createWordEngine());
            pipeline.setScript(fixture("mixed.txt"));
            pipeline.setTextOffset(10);
            const double start = pipeline.tracker().position();
            bool everSpeaking = false;
            for (qsizetype at = 0; at < quiet.samples.size(); at += 320) {
                pipeline.process(
                    quiet.samples.constData() + at, std::min<qsizetype>(320, quiet.samples.size() - at));
                // A noisy room may pass for speech until the noise floor is learned (1.5 s + hangover).
                if (at >= 2000 * 16)
                    everSpeaking = everSpeaking || pipeline.speaking();
            }
            QVERIFY(!everSpeaking);
            QCOMPARE(pipeline.tracker().position(), start);
        }
    }

    // A script with no words (rules, code symbols, cues) cannot be followed; speech does not crash it.
    void scriptWithNoWords()
    {
        for (VoiceLanguage language :
            { VoiceLanguage::Chinese, VoiceLanguage::Auto, VoiceLanguage::English }) {
            FollowPipeline pipeline(language, createWordEngine());
            pipeline.setScript(fixture("no-words.txt"));
            QVERIFY(!pipeline.canFollow());
            QString error;
            const auto speech = SpeechFixture::mandarin(QStringLiteral("大家好，谢谢。"), 170, &error);
            QVERIFY2(speech, qPrintable(error));
            pipeline.process(speech->samples.constData(), speech->samples.size());
            QCOMPARE(pipeline.tracker().position(), 0.0);
            QCOMPARE(pipeline.tracker().textOffset(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestFollowPipeline)
#include "TestFollowPipeline.moc"
