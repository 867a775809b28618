/*
 * Counts syllable nuclei and reports pauses for the pace mode, using the frames from
 * VoiceActivity. process() pushes a chunk of samples into the activity detector, which calls
 * onFrame for each frame, so one update gathers the syllables and any pause from the whole chunk.
 * onFrame smooths the frame levels and runs a small state machine: it follows the dip, then a
 * rising candidate's peak, and counts the peak as a syllable once the level has fallen far enough
 * from it or a pause begins.
 */
#include "voice/PaceEngine.h"

#include <algorithm>
#include <numeric>

namespace kavro {

namespace {
// The level is averaged over the last six frame levels.
constexpr size_t kSmoothFrames = 6;
}

void PaceEngine::reset()
{
    m_activity.reset();
    m_recent.clear();
    m_dipDb = m_peakDb = VoiceActivity::kSilenceDb;
    m_rising = m_peakVoiced = false;
    m_peakMs = 0;
    // Far in the past, so that the first nucleus is never held back by kMinGapMs.
    m_lastNucleusMs = -1000;
}

RecognitionUpdate PaceEngine::process(const qint16* samples, qsizetype count)
{
    RecognitionUpdate update;
    m_activity.push(samples, count, [&](const VoiceActivity::Frame& frame) { onFrame(frame, update); });
    update.audioMs = m_activity.audioMs();
    update.speaking = m_activity.speaking();
    return update;
}

void PaceEngine::onFrame(const VoiceActivity::Frame& frame, RecognitionUpdate& update)
{
    if (frame.pauseStarted)
        update.pause = true;
    m_recent.push_back(frame.levelDb);
    if (m_recent.size() > kSmoothFrames)
        m_recent.pop_front();
    const double level = std::accumulate(m_recent.begin(), m_recent.end(), 0.0) / double(m_recent.size());

    // Before a rise the dip follows the level down; a rise of kRiseDb above it starts a candidate
    // with its peak here.
    if (!m_rising) {
        m_dipDb = std::min(m_dipDb, level);
        if (level >= m_dipDb + kRiseDb) {
            m_rising = true;
            m_peakDb = level;
            m_peakMs = frame.endMs;
            m_peakVoiced = frame.voiced;
        }
        return;
    }
    if (level > m_peakDb) {
        m_peakDb = level;
        m_peakMs = frame.endMs;
        m_peakVoiced = m_peakVoiced || frame.voiced;
    } else {
        m_peakVoiced = m_peakVoiced || frame.voiced;
    }
    // The candidate is a nucleus once the level has fallen far enough from its peak, or speech ended.
    if (level <= m_peakDb - kFallDb || frame.pauseStarted) {
        if (m_peakVoiced && m_peakMs - m_lastNucleusMs >= kMinGapMs) {
            ++update.syllables;
            m_lastNucleusMs = m_peakMs;
        }
        m_rising = false;
        // The next dip starts at the present level, so the next rise is measured from the fall
        // after this peak.
        m_dipDb = level;
    }
}

} // namespace kavro
