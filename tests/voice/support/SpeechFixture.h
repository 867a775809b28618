#pragma once
// Speech with known word times for the voice-follow tests and the bench, made at run time from
// checked-in text with espeak-ng (a GPL tool, used only here, through the kavro-espeak-words test
// tool) and resampled to 16 kHz with sox. Each spoken token carries the script offsets it belongs to,
// so a test can say where the presenter was at any moment.
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace kavro::test {

struct SpokenToken {
    int scriptToken = 0; // index into ScriptTokenizer::tokenize(script)
    qint64 startMs = 0;
    qint64 endMs = 0; // where its sound ends (before the pause that may follow)
};

struct Speech {
    QList<qint16> samples; // 16 kHz mono
    QList<SpokenToken> tokens; // in spoken order
    qint64 durationMs() const { return samples.size() / 16; }
};

class SpeechFixture {
public:
    // Every recording starts with this much silence: the microphone is open before the presenter speaks.
    static constexpr qint64 kLeadInMs = 500;

    // English text read with an espeak-ng voice ("en-us", "en-us+f3", "en-gb") at `wpm`. Every Latin
    // word of the script must be spoken as one word (plain words, no numbers).
    static std::optional<Speech> english(
        const QString& script, const QString& voice, int wpm, QString* error);
    // Chinese text read as pinyin by the cmn-latn-pinyin voice at `perMinute` characters a minute;
    // punctuation becomes pauses. Every token must be a Han character.
    static std::optional<Speech> mandarin(const QString& script, int perMinute, QString* error);
    // A script of Chinese and English runs, each spoken by its voice, joined into one recording.
    static std::optional<Speech> mixed(const QString& script, int wpm, int perMinute, QString* error);

    static Speech silence(qint64 ms);
    // Appends `tail` (its token indexes and times shifted to follow `head`).
    static void append(Speech& head, const Speech& tail);
    // Adds white noise at `levelDb` dB full scale (fixed seed: the same every run).
    static void addNoise(Speech& speech, double levelDb);

private:
    static std::optional<Speech> speak(const QString& spokenText, const QString& voice, int rate,
        const QList<QPair<int, int>>& spokenSpans, const QList<int>& scriptTokens, QString* error);
};

} // namespace kavro::test
