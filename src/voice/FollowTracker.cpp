/*
 * Keeps a fractional token position in the script up to date from recognition updates. Word
 * updates are aligned to the script near the last match; a match sets the position and adjusts the
 * measured speaking rate, and predict() moves it ahead between matches. Pace updates move the
 * position by syllables and snap it to clause ends at pauses, learning the characters per syllable
 * from each snap. In HanOnly scope the two modes share the work: pace runs only inside Han text,
 * and word matches there are only accepted in the next English run.
 */
#include "voice/FollowTracker.h"

#include <algorithm>
#include <cmath>

namespace kavro {

void FollowTracker::setScript(const QString& text)
{
    // Taken before the tokens are replaced, so that the position can be put back at the same place
    // in the new text.
    const int offset = textOffset();
    m_tokens = ScriptTokenizer::tokenize(text);
    m_earlier.clear();
    // Heard words were aligned against the old tokens, so they are dropped; an empty m_lastHeard
    // also makes the next heard list count as new.
    m_lastHeard.clear();
    setTextOffset(offset);
}

void FollowTracker::setTextOffset(int textOffset)
{
    // The first token ending after the offset: for a token spanning [10,15), offsets 10 to 14 land
    // on it and offset 15 lands on the next token; past the last token the position is the token
    // count.
    const auto it = std::find_if(m_tokens.cbegin(), m_tokens.cend(),
        [textOffset](const ScriptToken& t) { return t.end > textOffset; });
    m_position = double(it - m_tokens.cbegin());
    m_matched = int(m_position);
    // No matched time yet: rate measurement and prediction wait for the next word match.
    m_matchedAtMs = -1;
    m_lastSnap = m_position;
    m_syllablesSinceSnap = 0;
    m_jumped = false;
}

int FollowTracker::textOffset() const
{
    return textOffsetAt(m_position);
}

int FollowTracker::textOffsetAt(double position) const
{
    if (m_tokens.isEmpty())
        return 0;
    const int index = int(std::floor(position));
    if (index >= m_tokens.size())
        return m_tokens.last().end;
    if (index < 0)
        return m_tokens.first().start;
    const ScriptToken& token = m_tokens.at(index);
    // Position 12.5 on a token spanning [20,26) gives 20 + round(0.5 * 6) = 23.
    return token.start + int(std::lround((position - index) * (token.end - token.start)));
}

QStringList FollowTracker::contextWords(int before, int after) const
{
    QStringList words;
    const int from = std::max(0, int(m_position) - before);
    const int to = std::min(int(m_tokens.size()), int(m_position) + after);
    for (int i = from; i < to; ++i) {
        if (m_tokens.at(i).kind == ScriptToken::Kind::Word)
            words.append(m_tokens.at(i).key);
    }
    return words;
}

void FollowTracker::apply(const RecognitionUpdate& update, RecognitionEngine::Kind from)
{
    m_speaking = update.speaking;
    if (from == RecognitionEngine::Kind::Words) {
        applyWords(update);
        predict(update.audioMs);
    } else {
        applyPace(update);
    }
}

void FollowTracker::applyWords(const RecognitionUpdate& update)
{
    if (!update.wordsChanged)
        return;
    // The heard words become script keys, added to the words of finished utterances and cut to the
    // last kHeardTokens.
    const QStringList keys = ScriptTokenizer::keysOf(update.words.join(u' '));
    QStringList heard = m_earlier + keys;
    if (heard.size() > kHeardTokens)
        heard = heard.mid(heard.size() - kHeardTokens);
    // Only a final reading is kept for later updates; a partial one is read again in full with the
    // next update.
    if (update.utteranceEnded)
        m_earlier = heard;
    // The same words as last time would give the same alignment, so it is skipped.
    if (heard == m_lastHeard || heard.isEmpty())
        return;
    m_lastHeard = heard;

    const AlignResult result = m_aligner.align(m_tokens, heard, m_matched);
    if (!result.found)
        return;
    // The position counts tokens said, so a match on token 7 means 8 said.
    const int matched = result.token + 1;
    if (matched == m_matched || !wordMoveAllowed(result.token))
        return;
    const int step = matched - m_matched;
    const bool jump = std::abs(step) > m_aligner.options().jumpTokens;
    const qint64 endMs = update.lastWordEndMs > 0 ? update.lastWordEndMs : update.audioMs;
    // The rate is measured only on small forward moves over more than 100 ms: 3 tokens in 0.6 s
    // measures 5 per second, and from 2.5 the blend gives 0.7*2.5 + 0.3*5 = 3.25.
    if (step > 0 && !jump && m_matchedAtMs >= 0 && endMs > m_matchedAtMs + 100) {
        const double measured = step / ((endMs - m_matchedAtMs) / 1000.0);
        m_rate = std::clamp(0.7 * m_rate + 0.3 * measured, 0.5, 8.0);
    }
    m_matched = matched;
    m_matchedAtMs = endMs;
    if (step < 0 || jump) {
        m_position = matched;
        m_jumped = true;
    } else {
        // A forward match keeps any predicted lead of up to kLeadTokens beyond the matched token,
        // so the position does not step back to it.
        m_position = std::clamp(m_position, double(matched), matched + kLeadTokens);
        m_jumped = false;
    }
    // The pace mode's next snap measures from here, so that distance moved by words does not count
    // toward the learned characters per syllable.
    m_lastSnap = m_position;
    m_syllablesSinceSnap = 0;
}

void FollowTracker::predict(qint64 audioMs)
{
    if (!m_speaking || m_matchedAtMs < 0 || m_matched >= m_tokens.size())
        return;
    // Through Han text the pace mode moves the position; a second, word-based estimate would add to it.
    if (m_paceScope == PaceScope::HanOnly && m_tokens.at(m_matched).kind == ScriptToken::Kind::Han)
        return;
    // At 2.5 tokens a second and 200 ms after the match, the lead is 0.5 tokens, never more than
    // kLeadTokens.
    const double lead = std::min(kLeadTokens, m_rate * (audioMs - m_matchedAtMs) / 1000.0);
    // Prediction only moves the position forward.
    m_position = std::max(m_position, m_matched + lead);
}

bool FollowTracker::wordMoveAllowed(int token) const
{
    const int index = int(m_position);
    if (m_paceScope != PaceScope::HanOnly || index >= m_tokens.size()
        || m_tokens.at(index).kind != ScriptToken::Kind::Han)
        return true;
    // In Han text the English engine hears Chinese speech as script words (its model knows nothing
    // else); the only English it can really hear next is the run of words after this Han text.
    int run = index;
    // run is the first token after this Han stretch, and runEnd the end of the non-Han stretch
    // after it; only a match in that stretch is accepted.
    while (run < m_tokens.size() && m_tokens.at(run).kind == ScriptToken::Kind::Han)
        ++run;
    int runEnd = run;
    while (runEnd < m_tokens.size() && m_tokens.at(runEnd).kind != ScriptToken::Kind::Han)
        ++runEnd;
    return token >= run && token < runEnd;
}

bool FollowTracker::paceApplies() const
{
    if (m_paceScope == PaceScope::AllText)
        return true;
    const int index = int(m_position);
    return index < m_tokens.size() && m_tokens.at(index).kind == ScriptToken::Kind::Han;
}

void FollowTracker::applyPace(const RecognitionUpdate& update)
{
    if (!paceApplies()) {
        // While words are leading, the snap baseline follows the position, so the next learning
        // measures only pace-driven distance.
        m_lastSnap = m_position;
        m_syllablesSinceSnap = 0;
        return;
    }
    if (update.syllables > 0) {
        advanceSyllables(update.syllables * m_charsPerSyllable);
        m_syllablesSinceSnap += update.syllables;
        m_jumped = false;
    }
    if (update.pause)
        snapAtPause();
}

void FollowTracker::advanceSyllables(double syllables)
{
    const int count = int(m_tokens.size());
    while (syllables > 1e-9) {
        const int index = int(m_position);
        if (index >= count)
            break;
        const ScriptToken& token = m_tokens.at(index);
        if (m_paceScope == PaceScope::HanOnly && token.kind != ScriptToken::Kind::Han)
            break;
        const double weight = std::max(1, token.syllables);
        const double left = (index + 1 - m_position) * weight;
        if (syllables >= left) {
            m_position = index + 1;
            syllables -= left;
        } else {
            m_position += syllables / weight;
            syllables = 0;
        }
    }
    m_matched = std::max(m_matched, int(m_position));
}

void FollowTracker::snapAtPause()
{
    // The tolerance is at least 3 tokens and grows with the distance covered: after 20 tokens
    // since the last snap it is 5.
    const double tolerance = std::max(3.0, 0.25 * (m_position - m_lastSnap));
    double best = -1;
    const int from = std::max(0, int(m_position - tolerance) - 1);
    const int to = std::min(int(m_tokens.size()), int(m_position + tolerance) + 1);
    for (int i = from; i < to; ++i) {
        const double end = i + 1;
        // Only clause ends past the last snap and within the tolerance count; of these, the one
        // nearest the position wins.
        if (!m_tokens.at(i).clauseEnd || end <= m_lastSnap || std::abs(end - m_position) > tolerance)
            continue;
        if (best < 0 || std::abs(end - m_position) < std::abs(best - m_position))
            best = end;
    }
    if (best < 0)
        return;
    // Fewer than 4 syllables is too few to learn from. With 12 syllable weights covered in 10
    // syllables the measure is 1.2, and from 1.0 the blend gives 1.06, kept within 0.6 to 1.6.
    if (m_syllablesSinceSnap >= 4) {
        double weight = 0;
        for (int i = int(m_lastSnap); i < int(best); ++i)
            weight += std::max(1, m_tokens.at(i).syllables);
        const double measured = weight / m_syllablesSinceSnap;
        m_charsPerSyllable = std::clamp(0.7 * m_charsPerSyllable + 0.3 * measured, 0.6, 1.6);
    }
    m_position = best;
    m_matched = int(best);
    m_lastSnap = best;
    m_syllablesSinceSnap = 0;
}

} // namespace kavro
