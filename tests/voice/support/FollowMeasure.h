#pragma once
// Runs recorded speech through a FollowPipeline in capture-sized chunks and measures how well the
// position followed: for each spoken token, the lag from the end of its sound to the moment the
// position reached its end (negative: the position was there early), and where the position ended.
#include "SpeechFixture.h"
#include "voice/FollowPipeline.h"

#include <QList>

namespace kavro::test {

struct FollowFigures {
    QList<double> lagsMs; // one per spoken token
    int unreached = 0; // spoken tokens the position never reached
    double finalPosition = 0; // tokens said, by the tracker
    double expectedFinal = 0; // tokens said, in truth
    double processMs = 0; // processor time spent in the pipeline
    double audioMs = 0;

    double finalError() const { return finalPosition - expectedFinal; }
    // Quantile q (0..1) of the lags (nearest rank); 0 when there are none.
    double lagQuantile(double q) const;
    double lagMax() const;
    QString summary() const;
};

// Feeds `speech` and then `tailMs` of silence in 20 ms chunks. The pipeline's script and start offset
// are set by the caller.
FollowFigures measureFollow(FollowPipeline& pipeline, const Speech& speech, qint64 tailMs = 1500);

} // namespace kavro::test
