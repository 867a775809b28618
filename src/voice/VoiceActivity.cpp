#include "voice/VoiceActivity.h"

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {
// One-pole filters at 16 kHz: high-pass near 250 Hz, low-pass near 3 kHz.
constexpr double kHighPass = 0.9064; // RC / (RC + dt), RC = 1 / (2π·250)
constexpr double kLowPass = 0.5409; // dt / (RC + dt), RC = 1 / (2π·3000)
// Speech stands this far above the noise floor, and above this absolute level.
constexpr double kAboveFloorDb = 12;
constexpr double kMinSpeechDb = -52;
} // namespace

void VoiceActivity::reset()
{
    *this = VoiceActivity();
}

void VoiceActivity::push(
    const qint16* samples, qsizetype count, const std::function<void(const Frame&)>& onFrame)
{
    for (qsizetype i = 0; i < count; ++i) {
        const double x = samples[i] / 32768.0;
        m_hpOut = kHighPass * (m_hpOut + x - m_hpPrevIn);
        m_hpPrevIn = x;
        m_lpOut += kLowPass * (m_hpOut - m_lpOut);
        m_energy += m_lpOut * m_lpOut;
        if (++m_inFrame == kFrameSamples)
            finishFrame(onFrame);
    }
}

void VoiceActivity::finishFrame(const std::function<void(const Frame&)>& onFrame)
{
    const double meanSquare = m_energy / kFrameSamples;
    m_energy = 0;
    m_inFrame = 0;
    ++m_frames;

    Frame frame;
    frame.endMs = m_frames * kFrameMs;
    // Band-passed full-scale sine has mean square 0.5: +3 dB puts it at 0 dB.
    frame.levelDb = meanSquare > 1e-10 ? 10 * std::log10(meanSquare) + 3 : kSilenceDb;
    m_lastDb = frame.levelDb;
    m_currentBlockMin = m_inBlock == 0 ? frame.levelDb : std::min(m_currentBlockMin, frame.levelDb);
    if (++m_inBlock == kBlockFrames) {
        m_blockMin[m_blockCount % kFloorBlocks] = m_currentBlockMin;
        ++m_blockCount;
        m_inBlock = 0;
    }
    double floor = m_currentBlockMin;
    for (int b = 0; b < std::min(m_blockCount, kFloorBlocks); ++b)
        floor = std::min(floor, m_blockMin[b]);
    m_floorDb = floor;
    frame.floorDb = m_floorDb;
    frame.voiced = frame.levelDb > std::max(m_floorDb + kAboveFloorDb, kMinSpeechDb);

    if (frame.voiced) {
        frame.speechStarted = !m_speaking;
        m_speaking = true;
        m_quietMs = 0;
    } else if (m_speaking) {
        m_quietMs += kFrameMs;
        if (m_quietMs >= kHangoverMs) {
            m_speaking = false;
            frame.pauseStarted = true;
        }
    }
    frame.speaking = m_speaking;
    if (onFrame)
        onFrame(frame);
}

double VoiceActivity::meterLevel() const
{
    return std::clamp((m_lastDb + 60) / 60, 0.0, 1.0);
}

} // namespace kavro
