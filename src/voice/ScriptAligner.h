#pragma once
// Finds where in the script the presenter is, from the last few tokens a word engine heard: a local
// alignment of those tokens against a window of the script around the expected place. Matches score,
// misheard, extra or skipped words cost; the place found must be where the last heard token (or, when
// that one is garbage, the one before it) matched. Distance from the expected place costs too, and a
// place far ahead (a skip) or behind (reading an earlier passage again) needs a clearly better match
// than the natural next words, so that common words ("the", 的) cannot pull the position around.
#include "voice/ScriptTokenizer.h"

#include <QList>
#include <QStringList>

namespace kavro {

struct AlignOptions {
    int windowBack = 60; // tokens before the expected place that are searched
    int windowAhead = 240; // tokens after it
    int match = 2;
    int mismatch = -1; // a heard token aligned to a different script token
    int gap = -1; // a heard token missing from the script, or a script token not heard
    int slackAhead = 4; // tokens ahead of the expected place that cost nothing
    double aheadCost = 0.05; // per token beyond the slack
    double backCost = 0.15; // per token behind the expected place
    int jumpTokens = 12; // further ahead than this is a skip
    int minMatches = 2; // matched tokens for an ordinary move (1 when only one token was heard)
    int clearMatches = 4; // matched tokens for a skip or a move back
};

struct AlignResult {
    bool found = false;
    int token = -1; // index of the script token the presenter has just said
    int matches = 0;
    double score = 0;
};

class ScriptAligner {
public:
    explicit ScriptAligner(AlignOptions options = {})
        : m_options(options)
    {
    }

    // `heard`: keys of the last few heard tokens, oldest first. `expected`: index of the next script
    // token the presenter would say if they read on (0 at the start, tokens.size() at the end).
    AlignResult align(const QList<ScriptToken>& script, const QStringList& heard, int expected) const;

    const AlignOptions& options() const { return m_options; }

private:
    AlignOptions m_options;
};

} // namespace kavro
