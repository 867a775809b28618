/*
 * Keeps the latest capture-exclusion answer per window label. Every answer is emitted as recorded.
 */
#include "host/CaptureStatus.h"

namespace kavro {

CaptureStatus::CaptureStatus(QObject* parent)
    : QObject(parent)
{
}

void CaptureStatus::record(const QString& label, CaptureExclusion outcome)
{
    m_outcomes[label] = outcome;
    emit recorded(label, outcome);
    // m_announced is never cleared, so a label stays silent after its first notice, even if it
    // becomes Hidden and then not Hidden again.
    if (outcome != CaptureExclusion::Hidden && !m_announced.contains(label)) {
        m_announced.insert(label);
        emit noticeDue(label, outcome);
    }
}

std::optional<CaptureExclusion> CaptureStatus::outcome(const QString& label) const
{
    const auto it = m_outcomes.find(label);
    if (it == m_outcomes.end()) {
        return std::nullopt;
    }
    return it->second;
}

} // namespace kavro
