/*
 * Turns audio pushed in small blocks into the words PocketSphinx hears in the current utterance.
 * process sends each frame through VoiceActivity; while no utterance is open the audio collects in
 * a rolling pre-roll buffer, and a voiced frame opens an utterance only when applyContext has a
 * script model in place, built from the latest setContext words. Inside an utterance the audio
 * goes to the decoder, the hypothesis is read at a fixed audio interval, and the utterance ends at
 * a pause or a length limit with a final read. reset drops the open utterance and buffered audio
 * but keeps the loaded model and the dictionary cache.
 */
#include "voice/sphinx/SphinxEngine.h"

#include "voice/VoiceEngines.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryFile>
#include <cmath>
#include <pocketsphinx.h>
#include <sphinxbase/ckd_alloc.h>
#include <sphinxbase/err.h>

namespace kavro {

namespace {
// The script model is registered and made active under this one name each time it is rebuilt.
constexpr char kSearch[] = "script";
// Share of a seen n-gram's probability mass that its history keeps; the rest backs off.
constexpr double kKeep = 0.7;
// Every unigram and bigram line carries log10(0.3), about -0.5229, as its backoff weight.
constexpr double kBackoff = 0.3;

QString plainWord(QString word)
{
    // Alternative pronunciations come back as "word(2)".
    const qsizetype paren = word.indexOf(u'(');
    // Only a parenthesis after the first character is cut, so "(" at the start keeps the word
    // whole.
    if (paren > 0)
        word.truncate(paren);
    return word;
}

bool isFiller(const char* word)
{
    // Markers starting with <, [ or +, and sil, are not script words and are left out of the word
    // list.
    return word[0] == '<' || word[0] == '[' || qstrcmp(word, "sil") == 0 || word[0] == '+';
}
} // namespace

// Owns the PocketSphinx objects: the decoder is freed first, then the config it was built from.
struct SphinxEngine::Decoder {
    cmd_ln_t* config = nullptr;
    ps_decoder_t* ps = nullptr;
    ~Decoder()
    {
        if (ps)
            ps_free(ps);
        if (config)
            cmd_ln_free_r(config);
    }
};

std::unique_ptr<RecognitionEngine> createWordEngine(const QString& modelDir, QString* error)
{
    // An empty folder means the path fixed when the build was configured.
    return SphinxEngine::create(
        modelDir.isEmpty() ? QStringLiteral(KAVRO_POCKETSPHINX_MODEL_DIR) : modelDir, error);
}

std::unique_ptr<SphinxEngine> SphinxEngine::create(const QString& modelDir, QString* error)
{
    const QString hmm = QDir(modelDir).filePath(QStringLiteral("en-us"));
    const QString dict = QDir(modelDir).filePath(QStringLiteral("cmudict-en-us.dict"));
    // Checking the files first gives a clear reason instead of a PocketSphinx failure.
    if (!QFileInfo(hmm).isDir() || !QFileInfo(dict).isFile()) {
        if (error)
            *error = QStringLiteral("the English speech model is missing (%1)").arg(modelDir);
        return nullptr;
    }
    // PocketSphinx logs every setting and search to stderr; none of it is for the user.
    err_set_logfp(nullptr);
    // Owning the config from the start means it is freed on the early return when ps_init fails.
    auto decoder = std::make_unique<Decoder>();
    const QByteArray hmmPath = QFile::encodeName(hmm);
    const QByteArray dictPath = QFile::encodeName(dict);
    // No second pass over an utterance (fwdflat, best path): the partial hypotheses are what follows the
    // presenter, and the passes would double the work at every pause.
    decoder->config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmmPath.constData(), "-dict",
        dictPath.constData(), "-samprate", "16000", "-fwdflat", "no", "-bestpath", "no", nullptr);
    if (decoder->config)
        decoder->ps = ps_init(decoder->config);
    if (!decoder->ps) {
        if (error)
            *error = QStringLiteral("the English speech recogniser did not start");
        return nullptr;
    }
    return std::unique_ptr<SphinxEngine>(new SphinxEngine(std::move(decoder)));
}

SphinxEngine::SphinxEngine(std::unique_ptr<Decoder> decoder)
    : m_decoder(std::move(decoder))
{
}

SphinxEngine::~SphinxEngine()
{
    // The open utterance is closed here, before m_decoder frees the decoder.
    if (m_inUtterance)
        ps_end_utt(m_decoder->ps);
}

void SphinxEngine::reset()
{
    if (m_inUtterance)
        ps_end_utt(m_decoder->ps);
    m_inUtterance = false;
    m_activity.reset();
    m_preRoll.clear();
    m_fedMs = 0;
    m_lastHypothesis.clear();
}

// Caches dictionary lookups, misses as well as hits, since every new context asks about the same
// script words again; the phone string returned is only tested for null and then freed.
bool SphinxEngine::knows(const QString& word)
{
    const auto it = m_known.constFind(word);
    if (it != m_known.constEnd())
        return *it;
    char* phones = ps_lookup_word(m_decoder->ps, word.toUtf8().constData());
    const bool known = phones != nullptr;
    ckd_free(phones);
    m_known.insert(word, known);
    return known;
}

void SphinxEngine::setContext(const QStringList& words)
{
    // Only stored: the model is swapped at the next utterance start, never in the middle of
    // decoding.
    m_pendingContext = words;
    m_contextPending = true;
}

bool SphinxEngine::applyContext()
{
    if (!m_contextPending)
        return m_hasModel;
    m_contextPending = false;
    QStringList words;
    // Words missing from the dictionary cannot be decoded and are dropped before the model is
    // built.
    for (const QString& word : std::as_const(m_pendingContext)) {
        if (knows(word))
            words.append(word);
    }
    if (words == m_contextInUse && m_hasModel)
        return true;
    m_contextInUse = words;
    // With no known words there is no model, and process then opens no utterance, so nothing is
    // decoded.
    if (words.isEmpty()) {
        m_hasModel = false;
        return false;
    }
    // The model file holds script words only (no audio) and lives only while PocketSphinx reads it.
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("kavro-lm-XXXXXX.arpa")));
    if (!file.open() || file.write(buildLanguageModel(words)) < 0 || !file.flush()) {
        m_hasModel = false;
        return false;
    }
    const QByteArray path = QFile::encodeName(file.fileName());
    m_hasModel = ps_set_lm_file(m_decoder->ps, kSearch, path.constData()) == 0
        && ps_set_search(m_decoder->ps, kSearch) == 0;
    return m_hasModel;
}

QByteArray SphinxEngine::buildLanguageModel(const QStringList& words)
{
    QStringList sequence { QStringLiteral("<s>") };
    sequence += words;
    sequence.append(QStringLiteral("</s>"));
    QMap<QString, int> unigrams;
    QMap<QString, int> bigrams;
    QMap<QString, int> trigrams;
    // For words a b a the sequence is <s> a b a </s>: unigrams <s>, a×2, b, </s>; bigrams "<s> a",
    // "a b", "b a", "a </s>"; three trigrams.
    for (int i = 0; i < sequence.size(); ++i) {
        ++unigrams[sequence[i]];
        if (i + 1 < sequence.size())
            ++bigrams[sequence[i] + u' ' + sequence[i + 1]];
        if (i + 2 < sequence.size())
            ++trigrams[sequence[i] + u' ' + sequence[i + 1] + u' ' + sequence[i + 2]];
    }
    const double total = double(sequence.size());
    const double backoff = std::log10(kBackoff);
    QByteArray out = "\\data\\\n";
    out += QStringLiteral("ngram 1=%1\nngram 2=%2\nngram 3=%3\n\n\\1-grams:\n")
               .arg(unigrams.size())
               .arg(bigrams.size())
               .arg(trigrams.size())
               .toUtf8();
    for (auto it = unigrams.cbegin(); it != unigrams.cend(); ++it) {
        // <s> is never predicted, so it gets -99; with the example above a scores log10(2/5) =
        // -0.3979.
        const double logp = it.key() == QLatin1String("<s>") ? -99.0 : std::log10(it.value() / total);
        out += QStringLiteral("%1 %2 %3\n")
                   .arg(logp, 0, 'f', 4)
                   .arg(it.key())
                   .arg(backoff, 0, 'f', 4)
                   .toUtf8();
    }
    out += "\n\\2-grams:\n";
    for (auto it = bigrams.cbegin(); it != bigrams.cend(); ++it) {
        const QString first = it.key().section(u' ', 0, 0);
        // A bigram divides its count by its first word's count: "a b" gives log10(0.7 × 1/2) =
        // -0.4559.
        const double logp = std::log10(kKeep * it.value() / unigrams.value(first));
        out += QStringLiteral("%1 %2 %3\n")
                   .arg(logp, 0, 'f', 4)
                   .arg(it.key())
                   .arg(backoff, 0, 'f', 4)
                   .toUtf8();
    }
    out += "\n\\3-grams:\n";
    for (auto it = trigrams.cbegin(); it != trigrams.cend(); ++it) {
        const QString history = it.key().section(u' ', 0, 1);
        const double logp = std::log10(kKeep * it.value() / bigrams.value(history));
        // Trigrams are the highest order, so they carry no backoff weight; "<s> a b" gives
        // log10(0.7 × 1/1) = -0.1549.
        out += QStringLiteral("%1 %2\n").arg(logp, 0, 'f', 4).arg(it.key()).toUtf8();
    }
    out += "\n\\end\\\n";
    return out;
}

void SphinxEngine::startUtterance()
{
    ps_start_utt(m_decoder->ps);
    m_inUtterance = true;
    // Pre-roll is in 16 kHz samples, so dividing by 16 gives ms: 4800 samples are 300 ms, and the
    // utterance starts that long before the current audio time.
    m_utteranceStartMs = m_activity.audioMs() - qint64(m_preRoll.size()) / 16;
    m_fedMs = qint64(m_preRoll.size()) / 16;
    // m_fedMs already holds the pre-roll, so with this at 0 the first hypothesis is read on the
    // very next frame.
    m_lastHypothesisMs = 0;
    m_lastHypothesis.clear();
    ps_process_raw(m_decoder->ps, m_preRoll.constData(), size_t(m_preRoll.size()), FALSE, FALSE);
    m_preRoll.clear();
}

void SphinxEngine::readHypothesis(RecognitionUpdate& update)
{
    int32 score = 0;
    const char* hypothesis = ps_get_hyp(m_decoder->ps, &score);
    const QString text = QString::fromUtf8(hypothesis ? hypothesis : "");
    // An unchanged hypothesis leaves wordsChanged false, except at the end of an utterance, whose
    // update always carries the final words.
    if (text == m_lastHypothesis && !update.utteranceEnded)
        return;
    m_lastHypothesis = text;
    QStringList words;
    qint64 lastEnd = 0;
    for (ps_seg_t* seg = ps_seg_iter(m_decoder->ps); seg; seg = ps_seg_next(seg)) {
        const char* word = ps_seg_word(seg);
        if (!word || isFiller(word))
            continue;
        int startFrame = 0;
        int endFrame = 0;
        ps_seg_frames(seg, &startFrame, &endFrame);
        words.append(plainWord(QString::fromUtf8(word)));
        // Segment frames are 10 ms each from the utterance start: end frame 49 puts the word's end
        // 500 ms after it.
        lastEnd = m_utteranceStartMs + (endFrame + 1) * 10;
    }
    update.wordsChanged = true;
    // The whole word list of the utterance is replaced each read; lastWordEndMs stays 0 when only
    // fillers were heard.
    update.words = words;
    update.lastWordEndMs = lastEnd;
}

void SphinxEngine::endUtterance(RecognitionUpdate& update)
{
    // Ending the utterance first makes the read below the decoder's final hypothesis for it.
    ps_end_utt(m_decoder->ps);
    m_inUtterance = false;
    update.utteranceEnded = true;
    readHypothesis(update);
}

RecognitionUpdate SphinxEngine::process(const qint16* samples, qsizetype count)
{
    RecognitionUpdate update;
    constexpr qsizetype frameSize = VoiceActivity::kFrameSamples;
    constexpr qsizetype preRollSamples = kPreRollMs * 16;
    for (qsizetype at = 0; at < count;) {
        // Whole frames through the activity detector; a partial frame waits in the pre-roll buffer.
        const qsizetype n = std::min(frameSize, count - at);
        const qint16* frame = samples + at;
        at += n;
        bool voiced = false;
        bool pauseStarted = false;
        // Both flags stay false when this step completes no frame.
        m_activity.push(frame, n, [&](const VoiceActivity::Frame& f) {
            voiced = f.voiced;
            pauseStarted = f.pauseStarted;
        });
        if (!m_inUtterance) {
            m_preRoll.append(QList<qint16>(frame, frame + n));
            // Only the last 300 ms, 4800 samples, are kept.
            if (m_preRoll.size() > preRollSamples)
                m_preRoll.remove(0, m_preRoll.size() - preRollSamples);
            if (voiced && applyContext())
                startUtterance();
            continue;
        }
        ps_process_raw(m_decoder->ps, frame, size_t(n), FALSE, FALSE);
        m_fedMs += n / 16;
        // The limit counts the pre-roll too; if speech goes on, the next voiced frame opens a new
        // utterance.
        if (pauseStarted || m_fedMs >= kMaxUtteranceMs) {
            endUtterance(update);
        } else if (m_fedMs - m_lastHypothesisMs >= kHypothesisMs) {
            m_lastHypothesisMs = m_fedMs;
            // Each read overwrites the words in update, so a call returns the latest.
            readHypothesis(update);
        }
    }
    // Time and speaking state are returned even when no words changed.
    update.audioMs = m_activity.audioMs();
    update.speaking = m_activity.speaking();
    return update;
}

} // namespace kavro
