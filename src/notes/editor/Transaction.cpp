#include "notes/editor/Transaction.h"

namespace kavro {

Transaction::Transaction(DocumentModel& model, Selection sel, bool titleRule)
    : selection(sel)
    , m_model(model)
    , m_titleRule(titleRule)
{
}

void Transaction::apply(const Step& step)
{
    StepResult result = applyStep(m_model, step);
    if (m_touched) {
        m_touchFrom = std::min(result.map.map(m_touchFrom, -1), result.touchFrom);
        m_touchTo = std::max(result.map.map(m_touchTo, 1), result.touchTo);
    } else {
        m_touchFrom = result.touchFrom;
        m_touchTo = result.touchTo;
        m_touched = true;
    }
    // Keep the selection meaningful while the command works; commands that place it do so after
    // their steps, and later repairs (the title rule) then carry it along.
    selection.anchor = result.map.map(selection.anchor, 1);
    selection.head = result.map.map(selection.head, 1);
    m_countDelta += result.countDelta;
    m_steps.push_back(step);
    m_inverses.push_back(std::move(result.inverse));
    m_maps.push_back(std::move(result.map));
}

int Transaction::mapPos(int pos, int assoc) const
{
    for (const StepMap& map : m_maps) {
        pos = map.map(pos, assoc);
    }
    return pos;
}

void Transaction::rollback()
{
    for (auto it = m_inverses.rbegin(); it != m_inverses.rend(); ++it) {
        applyStep(m_model, *it);
    }
    m_steps.clear();
    m_inverses.clear();
    m_maps.clear();
    m_touched = false;
    m_countDelta = 0;
}

} // namespace kavro
