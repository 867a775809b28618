/*
 * Builds test speech: the spoken text goes into a temporary directory, the espeak-words tool
 * synthesises it, sox resamples the output to 16 kHz, and the word-start table is read back to map
 * each reported word to a script token. english, mandarin and mixed each build a spoken text from
 * the script's tokens, recording which span of that text every token occupies, and hand both to
 * speak. mixed calls speak once for each run of Han or non-Han tokens. append joins the parts,
 * shifting token times by the audio already present. Every recording begins with kLeadInMs of
 * silence.
 */
#include "SpeechFixture.h"

#include "voice/HanReadings.h"
#include "voice/ScriptTokenizer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <cstring>
#include <random>

namespace kavro::test {

namespace {

bool run(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most 120 s; a timeout, a crash or a non-zero exit code all count as failure, and
    // the error text includes the tool's stderr.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 failed: %2 %3")
                         .arg(program, process.errorString(),
                             QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    return true;
}

// What follows a token in the spoken text: its clause mark in ASCII (a pause in espeak-ng), else a space.
QString separatorAfter(const QString& script, const ScriptToken& token)
{
    // Only a clause-ending token gets punctuation; any other token is followed by a space.
    if (!token.clauseEnd)
        return QStringLiteral(" ");
    for (int i = token.end; i < script.size(); ++i) {
        const QChar ch = script.at(i);
        // Spaces are skipped, but a newline is kept so it can map to a full stop. The first other
        // character decides the separator: for example "好，" gives ", ".
        if (ch.isSpace() && ch != u'\n')
            continue;
        switch (ch.unicode()) {
        case u'。':
        case u'.':
        case u'\n':
            return QStringLiteral(". ");
        case u'！':
        case u'!':
            return QStringLiteral("! ");
        case u'？':
        case u'?':
            return QStringLiteral("? ");
        default:
            return QStringLiteral(", ");
        }
    }
    // Reaching the end of the script with only spaces left counts as a sentence end.
    return QStringLiteral(". ");
}

} // namespace

std::optional<Speech> SpeechFixture::speak(const QString& spokenText, const QString& voice, int rate,
    const QList<QPair<int, int>>& spokenSpans, const QList<int>& scriptTokens, QString* error)
{
    // Every file lives in this directory and is removed with it when the call returns.
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("text.txt"));
    const QString raw = dir.filePath(QStringLiteral("speech.raw"));
    const QString raw16 = dir.filePath(QStringLiteral("speech16.raw"));
    const QString words = dir.filePath(QStringLiteral("words.txt"));
    QFile textFile(text);
    if (!textFile.open(QIODevice::WriteOnly) || textFile.write(spokenText.toUtf8()) < 0)
        return std::nullopt;
    textFile.close();
    if (!run(QStringLiteral(KAVRO_ESPEAK_WORDS), { voice, QString::number(rate), text, raw, words }, error))
        return std::nullopt;

    QFile wordsFile(words);
    if (!wordsFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    QTextStream in(&wordsFile);
    int sourceRate = 0;
    QString label; // "rate"
    in >> label >> sourceRate;
    if (sourceRate <= 0)
        return std::nullopt;
    // Converts signed 16-bit mono from the synthesiser's own rate to 16000 Hz, the rate every
    // Speech assumes.
    if (!run(QStringLiteral("sox"),
            { "-t", "raw", "-r", QString::number(sourceRate), "-e", "signed", "-b", "16", "-c", "1", raw,
                "-t", "raw", "-r", "16000", "-e", "signed", "-b", "16", "-c", "1", raw16 },
            error))
        return std::nullopt;
    QFile pcm(raw16);
    if (!pcm.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = pcm.readAll();
    Speech speech;
    // Two bytes per sample; an odd trailing byte is ignored.
    speech.samples.resize(bytes.size() / 2);
    std::memcpy(speech.samples.data(), bytes.constData(), size_t(speech.samples.size()) * 2);

    // espeak-ng's text positions count characters from 1 (code points; the spoken text is BMP only).
    while (!in.atEnd()) {
        qint64 ms = -1;
        int position = 0;
        int length = 0;
        in >> ms >> position >> length;
        // Reading stops at the first malformed record or negative time; a record with zero length
        // is skipped.
        if (in.status() != QTextStream::Ok || ms < 0)
            break;
        if (length <= 0)
            continue;
        // Converts the 1-based character position to a QString index, which is valid because the
        // spoken text is BMP only. Words that fall inside no span, such as separators, match
        // nothing and are ignored.
        const int at = position - 1;
        for (int k = 0; k < spokenSpans.size(); ++k) {
            if (at >= spokenSpans[k].first && at < spokenSpans[k].second) {
                // Successive reported words inside the same token's span make only one token,
                // which keeps the first start time; endMs starts equal to startMs and is set
                // below.
                if (speech.tokens.isEmpty() || speech.tokens.last().scriptToken != scriptTokens[k])
                    speech.tokens.append({ scriptTokens[k], ms, ms });
                break;
            }
        }
    }
    // A token's sound ends with the last loud 10 ms frame before the next token starts.
    const qint64 total = speech.durationMs();
    for (int k = 0; k < speech.tokens.size(); ++k) {
        const qint64 from = speech.tokens[k].startMs;
        const qint64 to = k + 1 < speech.tokens.size() ? speech.tokens[k + 1].startMs : total;
        qint64 end = from;
        // Scans 10 ms frames (160 samples) up to the next token's start. A frame is loud when its
        // RMS exceeds 1% of full scale (−40 dBFS), and end moves to the end of the last loud
        // frame.
        for (qint64 frame = from; frame + 10 <= to; frame += 10) {
            double sum = 0;
            for (qint64 i = frame * 16; i < (frame + 10) * 16 && i < speech.samples.size(); ++i)
                sum += double(speech.samples[i]) * speech.samples[i];
            if (std::sqrt(sum / 160) / 32768.0 > 0.01)
                end = frame + 10;
        }
        // A token gets at least 10 ms of sound, even when no frame was loud.
        speech.tokens[k].endMs = std::max(end, from + 10);
    }
    return speech;
}

std::optional<Speech> SpeechFixture::english(
    const QString& script, const QString& voice, int wpm, QString* error)
{
    const auto tokens = ScriptTokenizer::tokenize(script);
    QString spoken;
    QList<QPair<int, int>> spans;
    QList<int> indexes;
    for (int i = 0; i < tokens.size(); ++i) {
        const int start = int(spoken.size());
        // English tokens are spoken exactly as their slice of the script.
        spoken += script.mid(tokens[i].start, tokens[i].end - tokens[i].start);
        spans.append({ start, int(spoken.size()) });
        indexes.append(i);
        spoken += separatorAfter(script, tokens[i]);
    }
    auto speech = speak(spoken, voice, wpm, spans, indexes, error);
    if (!speech)
        return std::nullopt;
    Speech all = silence(kLeadInMs);
    append(all, *speech);
    return all;
}

std::optional<Speech> SpeechFixture::mandarin(const QString& script, int perMinute, QString* error)
{
    const auto tokens = ScriptTokenizer::tokenize(script);
    QString spoken;
    QList<QPair<int, int>> spans;
    QList<int> indexes;
    for (int i = 0; i < tokens.size(); ++i) {
        const int start = int(spoken.size());
        // Only the token's first UTF-16 unit is read, replaced by its toned pinyin.
        spoken += HanReadings::toned(script.at(tokens[i].start).unicode());
        spans.append({ start, int(spoken.size()) });
        indexes.append(i);
        spoken += separatorAfter(script, tokens[i]);
    }
    // espeak-ng's rate is in words a minute; each syllable is a word here.
    auto speech = speak(spoken, QStringLiteral("cmn-latn-pinyin"), perMinute, spans, indexes, error);
    if (!speech)
        return std::nullopt;
    Speech all = silence(kLeadInMs);
    append(all, *speech);
    return all;
}

std::optional<Speech> SpeechFixture::mixed(const QString& script, int wpm, int perMinute, QString* error)
{
    const auto tokens = ScriptTokenizer::tokenize(script);
    Speech all = silence(kLeadInMs);
    int i = 0;
    while (i < tokens.size()) {
        const bool han = tokens[i].kind == ScriptToken::Kind::Han;
        QString spoken;
        QList<QPair<int, int>> spans;
        QList<int> indexes;
        // The run continues while the token kind matches the first token's kind, so i ends at the
        // start of the next run.
        for (; i < tokens.size() && (tokens[i].kind == ScriptToken::Kind::Han) == han; ++i) {
            const int start = int(spoken.size());
            spoken += han ? HanReadings::toned(script.at(tokens[i].start).unicode())
                          : script.mid(tokens[i].start, tokens[i].end - tokens[i].start);
            spans.append({ start, int(spoken.size()) });
            indexes.append(i);
            spoken += separatorAfter(script, tokens[i]);
        }
        // Han runs use the pinyin voice at perMinute; the others use en-us at wpm.
        auto part = speak(spoken, han ? QStringLiteral("cmn-latn-pinyin") : QStringLiteral("en-us"),
            han ? perMinute : wpm, spans, indexes, error);
        if (!part)
            return std::nullopt;
        append(all, *part);
    }
    return all;
}

Speech SpeechFixture::silence(qint64 ms)
{
    Speech speech;
    // 16 samples per ms, all zero.
    speech.samples.fill(0, ms * 16);
    return speech;
}

void SpeechFixture::append(Speech& head, const Speech& tail)
{
    // Tail times are offset by head's length: after a 500 ms lead-in, a tail token at 120 ms lands
    // at 620 ms. The script indexes are kept unchanged.
    const qint64 shift = head.durationMs();
    for (SpokenToken token : tail.tokens) {
        token.startMs += shift;
        token.endMs += shift;
        head.tokens.append(token);
    }
    head.samples += tail.samples;
}

void SpeechFixture::addNoise(Speech& speech, double levelDb)
{
    std::mt19937 random(20240601);
    // Uniform noise in ±a has RMS a / √3.
    const double amplitude = std::pow(10.0, levelDb / 20) * std::sqrt(3.0) * 32767;
    std::uniform_real_distribution<double> noise(-amplitude, amplitude);
    for (qint16& sample : speech.samples)
        sample = qint16(std::clamp(sample + noise(random), -32768.0, 32767.0));
}

} // namespace kavro::test
