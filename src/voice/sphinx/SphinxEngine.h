#pragma once
// English word engine on PocketSphinx (5prealpha API, as Debian 12 ships it) with Debian's en-us
// acoustic model and dictionary. A general language model misses nearly every word of a script, so the
// engine decodes against a small trigram model built from the script's words around the presenter
// (setContext), swapped in at the next utterance boundary.
//
// Utterances are cut by our own voice-activity detection: one starts with speech (with 300 ms of audio
// before it, so the first word is whole) and ends at a pause or after kMaxUtteranceMs. The current
// hypothesis is read every kHypothesisMs of audio.
#include "voice/RecognitionEngine.h"
#include "voice/VoiceActivity.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <memory>

namespace kavro {

class SphinxEngine final : public RecognitionEngine {
public:
    static constexpr qint64 kMaxUtteranceMs = 8000;
    static constexpr qint64 kHypothesisMs = 40;
    static constexpr qint64 kPreRollMs = 300;

    // Null (with a reason in `error`) when the model is missing or PocketSphinx does not start.
    static std::unique_ptr<SphinxEngine> create(const QString& modelDir, QString* error);
    ~SphinxEngine() override;

    Kind kind() const override { return Kind::Words; }
    void setContext(const QStringList& words) override;
    RecognitionUpdate process(const qint16* samples, qsizetype count) override;
    void reset() override;

    // The ARPA text of a trigram model over `words` in order (exposed for tests).
    static QByteArray buildLanguageModel(const QStringList& words);

private:
    struct Decoder;
    explicit SphinxEngine(std::unique_ptr<Decoder> decoder);
    void startUtterance();
    void endUtterance(RecognitionUpdate& update);
    void readHypothesis(RecognitionUpdate& update);
    bool applyContext();
    bool knows(const QString& word);

    std::unique_ptr<Decoder> m_decoder;
    VoiceActivity m_activity;
    QList<qint16> m_preRoll;
    QHash<QString, bool> m_known;
    QStringList m_pendingContext;
    QStringList m_contextInUse;
    bool m_contextPending = false;
    bool m_hasModel = false;
    bool m_inUtterance = false;
    qint64 m_utteranceStartMs = 0;
    qint64 m_fedMs = 0; // audio fed in the current utterance
    qint64 m_lastHypothesisMs = 0;
    QString m_lastHypothesis;
};

} // namespace kavro
