#include "voice/ScriptAligner.h"

#include <algorithm>
#include <vector>

namespace kavro {

namespace {
struct Cell {
    int score = 0;
    int matches = 0;
};
} // namespace

AlignResult ScriptAligner::align(
    const QList<ScriptToken>& script, const QStringList& heard, int expected) const
{
    AlignResult best;
    const int total = static_cast<int>(script.size());
    const int m = static_cast<int>(heard.size());
    if (m == 0 || total == 0)
        return best;
    expected = std::clamp(expected, 0, total);
    const int lo = std::max(0, expected - m_options.windowBack - m);
    const int hi = std::min(total, expected + m_options.windowAhead + m);
    const int n = hi - lo;
    if (n <= 0)
        return best;

    // Smith-Waterman over heard (rows) x window (columns), keeping the matches of each cell's path.
    std::vector<std::vector<Cell>> h(m + 1, std::vector<Cell>(n + 1));
    for (int i = 1; i <= m; ++i) {
        for (int j = 1; j <= n; ++j) {
            const bool same = heard.at(i - 1) == script.at(lo + j - 1).key;
            Cell cell;
            const Cell& diag = h[i - 1][j - 1];
            Cell candidate { diag.score + (same ? m_options.match : m_options.mismatch),
                diag.matches + (same ? 1 : 0) };
            if (candidate.score > cell.score)
                cell = candidate;
            candidate = { h[i - 1][j].score + m_options.gap, h[i - 1][j].matches };
            if (candidate.score > cell.score)
                cell = candidate;
            candidate = { h[i][j - 1].score + m_options.gap, h[i][j - 1].matches };
            if (candidate.score > cell.score)
                cell = candidate;
            h[i][j] = cell;
        }
    }

    double bestValue = 0;
    for (int j = 1; j <= n; ++j) {
        const int token = lo + j - 1;
        const QString& key = script.at(token).key;
        // The path must end in a match of the last heard token here, or of the one before it with the
        // last heard token left over as noise.
        Cell end;
        bool ends = false;
        bool noisyEnd = false;
        if (heard.at(m - 1) == key) {
            end = { h[m - 1][j - 1].score + m_options.match, h[m - 1][j - 1].matches + 1 };
            ends = true;
        }
        if (m >= 2 && heard.at(m - 2) == key) {
            const Cell noisy { h[m - 2][j - 1].score + m_options.match + m_options.gap,
                h[m - 2][j - 1].matches + 1 };
            if (!ends || noisy.score > end.score) {
                end = noisy;
                noisyEnd = true;
            }
            ends = true;
        }
        if (!ends)
            continue;

        const int distance = token + 1 - expected; // 0: the next token; 1: one further, …
        double value = end.score;
        if (distance > m_options.slackAhead)
            value -= (distance - m_options.slackAhead) * m_options.aheadCost;
        const int back = -distance - m; // heard tokens naturally end up to m behind a stale position
        if (back > 0)
            value -= back * m_options.backCost;

        const bool far = distance > m_options.jumpTokens || back > 0;
        // A path that leaves the last heard token over needs one match more: it is weaker evidence.
        const int needed
            = (m == 1 ? 1 : (far ? m_options.clearMatches : m_options.minMatches)) + (noisyEnd ? 1 : 0);
        if (end.matches < std::min(needed, m)
            || (far && end.matches < m_options.clearMatches + (noisyEnd ? 1 : 0)))
            continue;
        if (m == 1 && (distance < 0 || distance > m_options.slackAhead))
            continue;
        // Ties go to the place nearest the expected one.
        const bool better = value > bestValue
            || (best.found && value == bestValue && std::abs(distance) < std::abs(best.token + 1 - expected));
        if (!best.found || better) {
            best = { true, token, end.matches, value };
            bestValue = value;
        }
    }
    return best;
}

} // namespace kavro
