#include "voice/FollowPipeline.h"

#include <cmath>

namespace kavro {

namespace {
// The word engine's vocabulary is refreshed once the position has moved this many tokens from where
// it was last fitted, so that it always covers what the presenter will say next.
constexpr double kContextDrift = 40;
} // namespace

FollowPipeline::FollowPipeline(VoiceLanguage language, std::unique_ptr<RecognitionEngine> wordEngine)
    : m_language(language)
    , m_wordEngine(std::move(wordEngine))
{
    m_tracker.setPaceScope(language == VoiceLanguage::Chinese ? FollowTracker::PaceScope::AllText
                                                              : FollowTracker::PaceScope::HanOnly);
}

void FollowPipeline::setScript(const QString& text)
{
    m_tracker.setScript(text);
    refreshContext();
}

void FollowPipeline::setTextOffset(int textOffset)
{
    m_tracker.setTextOffset(textOffset);
    refreshContext();
}

void FollowPipeline::reset()
{
    m_pace.reset();
    if (m_wordEngine)
        m_wordEngine->reset();
    m_audioMs = 0;
    m_speaking = false;
    refreshContext();
}

bool FollowPipeline::canFollow() const
{
    for (const ScriptToken& token : m_tracker.tokens()) {
        const bool han = token.kind == ScriptToken::Kind::Han;
        if (m_language == VoiceLanguage::Chinese || (han && usesPace()) || (!han && usesWords()))
            return true;
    }
    return false;
}

void FollowPipeline::refreshContext()
{
    if (!usesWords())
        return;
    m_wordEngine->setContext(m_tracker.contextWords());
    m_contextAt = m_tracker.position();
}

void FollowPipeline::process(const qint16* samples, qsizetype count)
{
    // The pace engine always runs: it is the voice-activity verdict and the level meter for both modes.
    const RecognitionUpdate pace = m_pace.process(samples, count);
    bool speaking = pace.speaking;
    m_audioMs = pace.audioMs;
    if (usesPace())
        m_tracker.apply(pace, RecognitionEngine::Kind::Pace);
    if (usesWords()) {
        RecognitionUpdate update = m_wordEngine->process(samples, count);
        update.speaking = speaking; // one voice-activity verdict for both
        m_tracker.apply(update, RecognitionEngine::Kind::Words);
        if (std::abs(m_tracker.position() - m_contextAt) > kContextDrift)
            refreshContext();
    }
    m_speaking = speaking;
}

} // namespace kavro
