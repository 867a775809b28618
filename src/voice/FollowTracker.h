#pragma once
// Where in the script the presenter is, from what the recognition engines report. The position is a
// number of tokens said, with a fraction for a token under way (12.5: half of token 12 said).
//
// Words: the last few heard words are aligned to the script around the position (ScriptAligner); a
// match moves the position to the end of the matched token. Between matches, while the presenter is
// speaking, the position runs on at their measured rate, at most kLeadTokens beyond the last match, and
// it stands still when they stop.
// Pace: each syllable moves the position by the learned characters per syllable (1 to start with),
// through tokens weighted by their syllables; at a pause the position snaps to the nearest clause end
// close by, and the distance covered since the last snap teaches the characters per syllable. In the
// automatic language mode the pace moves the position only through Han text, and while the position is
// in Han text a word match may only move it into the English run that follows.
#include "voice/RecognitionEngine.h"
#include "voice/ScriptAligner.h"
#include "voice/ScriptTokenizer.h"

#include <QList>
#include <QStringList>

namespace kavro {

class FollowTracker {
public:
    static constexpr int kHeardTokens = 8; // heard tokens aligned at a time
    static constexpr double kLeadTokens = 1.0;
    static constexpr double kStartRate = 2.5; // tokens per second before any is measured (150 words a minute)

    enum class PaceScope { AllText, HanOnly };

    explicit FollowTracker(AlignOptions options = {})
        : m_aligner(options)
    {
    }

    // A new script. The position stays at the same text offset (the start of the token there), so an
    // edit elsewhere does not move the presenter.
    void setScript(const QString& text);
    const QList<ScriptToken>& tokens() const { return m_tokens; }
    // Puts the position at the first token at or after `textOffset` (where the view shows the reading line).
    void setTextOffset(int textOffset);
    void setPaceScope(PaceScope scope) { m_paceScope = scope; }

    void apply(const RecognitionUpdate& update, RecognitionEngine::Kind from);

    double position() const { return m_position; }
    // The UTF-16 offset in the text that the position stands at (inside a token in proportion).
    int textOffset() const;
    int textOffsetAt(double position) const;
    // Set when the last move was a confirmed skip ahead or back (more than kJumpTokens); cleared by the
    // next move.
    bool lastMoveWasJump() const { return m_jumped; }
    bool speaking() const { return m_speaking; }
    // Tokens per second, as measured.
    double rate() const { return m_rate; }
    double charsPerSyllable() const { return m_charsPerSyllable; }
    // The words of the script around the position that a word engine should expect.
    QStringList contextWords(int before = 30, int after = 120) const;

private:
    void applyWords(const RecognitionUpdate& update);
    void applyPace(const RecognitionUpdate& update);
    void advanceSyllables(double syllables);
    void snapAtPause();
    void predict(qint64 audioMs);
    bool paceApplies() const;
    bool wordMoveAllowed(int token) const;

    ScriptAligner m_aligner;
    QList<ScriptToken> m_tokens;
    PaceScope m_paceScope = PaceScope::AllText;
    double m_position = 0;
    bool m_jumped = false;
    bool m_speaking = false;

    // Words.
    QStringList m_earlier; // heard words of finished utterances, the last kHeardTokens
    QStringList m_lastHeard;
    int m_matched = 0; // tokens said by the last match
    qint64 m_matchedAtMs = -1; // audio time the last matched word ended
    double m_rate = kStartRate;

    // Pace.
    double m_charsPerSyllable = 1.0;
    double m_lastSnap = 0;
    double m_syllablesSinceSnap = 0;
};

} // namespace kavro
