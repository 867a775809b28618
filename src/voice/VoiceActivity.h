#pragma once
// Voice-activity detection on 10 ms frames of 16 kHz audio: the level of the speech band (a gentle
// 250 Hz–3 kHz band-pass, so that hum and hiss count less) against a noise floor that follows the
// quietest frames. Speech starts with the first loud frame and ends after kHangoverMs of quiet, which
// is also what counts as a pause. The floor is the lowest level of the last 1.5 s (in blocks of
// 100 ms): fluent speech has gaps between words at least that often, so the floor rests on the
// background, and it follows a background that gets louder within 1.5 s. The first frames set the
// floor: the device is opened before the presenter speaks. The level in dB full scale is kept for the meter
// and the syllable counter.
#include <QtGlobal>
#include <functional>

namespace kavro {

class VoiceActivity {
public:
    static constexpr int kSampleRate = 16000;
    static constexpr int kFrameSamples = 160; // 10 ms
    static constexpr qint64 kFrameMs = 10;
    static constexpr qint64 kHangoverMs = 300;
    static constexpr double kSilenceDb = -100;

    struct Frame {
        qint64 endMs = 0; // audio time at the end of the frame
        double levelDb = kSilenceDb; // speech-band level, dB full scale
        double floorDb = kSilenceDb;
        bool voiced = false; // this frame is above the speech threshold
        bool speaking = false; // speech, with the hangover
        bool speechStarted = false;
        bool pauseStarted = false; // speech ended with this frame (kHangoverMs of quiet)
    };

    // Feeds samples; `onFrame` runs for every complete frame.
    void push(const qint16* samples, qsizetype count, const std::function<void(const Frame&)>& onFrame);
    void reset();

    bool speaking() const { return m_speaking; }
    qint64 audioMs() const { return m_frames * kFrameMs; }
    // The level of the last frame, for a meter: 0 (silence) to 1 (full scale), on a dB scale from -60.
    double meterLevel() const;

private:
    void finishFrame(const std::function<void(const Frame&)>& onFrame);

    double m_hpPrevIn = 0;
    double m_hpOut = 0;
    double m_lpOut = 0;
    double m_energy = 0;
    int m_inFrame = 0;
    qint64 m_frames = 0;
    static constexpr int kFloorBlocks = 15;
    static constexpr int kBlockFrames = 10;
    double m_blockMin[kFloorBlocks] = {};
    int m_blockCount = 0; // blocks completed
    double m_currentBlockMin = 0;
    int m_inBlock = 0;
    double m_floorDb = -60;
    double m_lastDb = kSilenceDb;
    bool m_speaking = false;
    qint64 m_quietMs = 0;
};

} // namespace kavro
