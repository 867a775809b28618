#pragma once
// The recognition side of voice-follow, without threads or devices: audio in, position out. Feeds each
// chunk to the engines the language mode asks for and their updates to the tracker, and hands the word
// engine the script around the position again once the position has moved far (a new language model
// costs the recogniser a rebuild of its search, so it is not done at every utterance). The capture thread
// runs it (VoiceSession); tests and the bench feed it recorded speech directly.
#include "voice/FollowTracker.h"
#include "voice/PaceEngine.h"
#include "voice/RecognitionEngine.h"

#include <memory>

namespace kavro {

enum class VoiceLanguage { Auto, English, Chinese };

class FollowPipeline {
public:
    // `wordEngine` may be null (no English recognition in this build): English text is then not followed.
    FollowPipeline(VoiceLanguage language, std::unique_ptr<RecognitionEngine> wordEngine);

    void setScript(const QString& text);
    void setTextOffset(int textOffset);
    void process(const qint16* samples, qsizetype count);
    void reset();

    const FollowTracker& tracker() const { return m_tracker; }
    // Whether this pipeline can follow the script at all: a script with no words, or English text
    // without a word engine, cannot be followed.
    bool canFollow() const;
    bool speaking() const { return m_speaking; }
    double meterLevel() const { return m_pace.meterLevel(); }
    qint64 audioMs() const { return m_audioMs; }

private:
    void refreshContext();
    bool usesPace() const { return m_language != VoiceLanguage::English; }
    bool usesWords() const { return m_wordEngine && m_language != VoiceLanguage::Chinese; }

    VoiceLanguage m_language;
    std::unique_ptr<RecognitionEngine> m_wordEngine;
    PaceEngine m_pace;
    FollowTracker m_tracker;
    double m_contextAt = -1000;
    bool m_speaking = false;
    qint64 m_audioMs = 0;
};

} // namespace kavro
