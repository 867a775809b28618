#pragma once
// The pace mode: no words, only how much the presenter has said. Counts syllable nuclei on the speech
// band's level (each syllable of Mandarin is one loudness peak over a vowel) and reports pauses; the
// tracker walks the script by these counts and snaps to clause ends at pauses.
//
// A nucleus is a peak of the level smoothed over 60 ms that rises at least kRiseDb above the dip
// before it, falls at least kFallDb after it, and lies above the speech threshold; two nuclei are at
// least kMinGapMs apart (no one says more than about 8 syllables a second).
#include "voice/RecognitionEngine.h"
#include "voice/VoiceActivity.h"

#include <deque>

namespace kavro {

class PaceEngine final : public RecognitionEngine {
public:
    static constexpr double kRiseDb = 3.0;
    static constexpr double kFallDb = 4.0;
    static constexpr qint64 kMinGapMs = 110;

    Kind kind() const override { return Kind::Pace; }
    RecognitionUpdate process(const qint16* samples, qsizetype count) override;
    void reset() override;

    double meterLevel() const { return m_activity.meterLevel(); }

private:
    void onFrame(const VoiceActivity::Frame& frame, RecognitionUpdate& update);

    VoiceActivity m_activity;
    std::deque<double> m_recent; // last levels, for smoothing
    double m_dipDb = VoiceActivity::kSilenceDb; // lowest smoothed level since the last nucleus
    double m_peakDb = VoiceActivity::kSilenceDb; // highest smoothed level of the rising candidate
    bool m_rising = false; // a candidate has risen kRiseDb above the dip
    bool m_peakVoiced = false;
    qint64 m_peakMs = 0;
    qint64 m_lastNucleusMs = -1000;
};

} // namespace kavro
