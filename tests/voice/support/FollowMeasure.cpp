/*
 * Drives the pipeline in capture-sized chunks, timing only its processing with the processor
 * clock. After each chunk it notes the first audio time at which the tracker's position covers
 * each spoken token. Those moments become per-token lags against the token's sound end, which
 * FollowFigures turns into quantiles, a maximum and a real-time factor.
 */
#include "FollowMeasure.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace kavro::test {

double FollowFigures::lagQuantile(double q) const
{
    if (lagsMs.isEmpty())
        return 0;
    QList<double> sorted = lagsMs;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank is ceil(q·n)−1, clamped to the list: with 10 lags, q=0.9 picks index 8 and
    // q=0.5 picks index 4, while q=0 gives −1, which clamps to 0.
    const int rank = std::clamp(int(std::ceil(q * sorted.size())) - 1, 0, int(sorted.size()) - 1);
    return sorted.at(rank);
}

double FollowFigures::lagMax() const
{
    return lagsMs.isEmpty() ? 0 : *std::max_element(lagsMs.begin(), lagsMs.end());
}

QString FollowFigures::summary() const
{
    return QStringLiteral("lag median %1 ms, p90 %2 ms, max %3 ms, unreached %4, final %5 of %6, rtf %7")
        .arg(lagQuantile(0.5))
        .arg(lagQuantile(0.9))
        .arg(lagMax())
        .arg(unreached)
        .arg(finalPosition, 0, 'f', 2)
        .arg(expectedFinal)
        .arg(audioMs > 0 ? processMs / audioMs : 0, 0, 'f', 3);
}

FollowFigures measureFollow(FollowPipeline& pipeline, const Speech& speech, qint64 tailMs)
{
    constexpr qsizetype kChunk = 320; // 20 ms, what a capture callback delivers
    QList<qint16> audio = speech.samples;
    // At 16 kHz there are 16 samples per ms, so the default 1500 ms tail appends 24000 zero
    // samples.
    audio.resize(audio.size() + tailMs * 16, 0);

    FollowFigures figures;
    const int count = int(speech.tokens.size());
    QList<qint64> reachedAt(count, -1);
    // Processor time, not wall time: the figure is the share of one core the recognition needs, whatever
    // else the machine is doing.
    std::clock_t spent = 0;
    for (qsizetype at = 0; at < audio.size(); at += kChunk) {
        // The final chunk may be shorter than kChunk.
        const qsizetype n = std::min(kChunk, audio.size() - at);
        const std::clock_t before = std::clock();
        pipeline.process(audio.constData() + at, n);
        spent += std::clock() - before;
        // Time is measured in audio played so far at the chunk's end, so lags do not depend on how
        // fast the loop ran.
        const qint64 nowMs = (at + n) / 16;
        const double position = pipeline.tracker().position();
        for (int k = 0; k < count; ++k) {
            // Position counts tokens said, so token k is reached once the position is at least
            // k+1; the 1e-6 margin absorbs floating-point rounding.
            if (reachedAt[k] < 0 && position >= speech.tokens[k].scriptToken + 1 - 1e-6)
                reachedAt[k] = nowMs;
        }
    }
    for (int k = 0; k < count; ++k) {
        if (reachedAt[k] < 0) {
            ++figures.unreached;
            // An unreached token is charged the full audio length, so it still contributes a large
            // lag.
            reachedAt[k] = audio.size() / 16;
        }
        figures.lagsMs.append(double(reachedAt[k] - speech.tokens[k].endMs));
    }
    figures.finalPosition = pipeline.tracker().position();
    // The true final position is one past the last spoken token's script index, or 0 when nothing
    // was spoken.
    figures.expectedFinal = count ? speech.tokens.last().scriptToken + 1 : 0;
    figures.processMs = 1000.0 * double(spent) / CLOCKS_PER_SEC;
    figures.audioMs = double(audio.size()) / 16;
    return figures;
}

} // namespace kavro::test
