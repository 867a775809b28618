/*
 * Keeps the undo history as two stacks of events, each holding forward steps, their inverses and
 * the selections before and after. record either starts a new event or appends the change to the
 * newest one, trims the done deque to kMaxDepth and empties the redo list. takeUndo and takeRedo
 * pop an event for the caller to apply, and the caller hands it back through pushUndone or
 * pushDone. Grouping depends on m_open, the time of the last record and the range the last change
 * touched, and any take or clear closes the group.
 */
#include "notes/editor/EditorHistory.h"

#include "host/Clock.h"
#include "notes/editor/Transaction.h"

namespace kavro {

EditorHistory::EditorHistory(Clock& clock)
    : m_clock(clock)
{
}

void EditorHistory::record(const Transaction& tr, const Selection& before)
{
    const qint64 now = m_clock.monotonicMs();
    // Any newly recorded change makes the redo events unreachable.
    m_undone.clear();
    // Map the previous change's range into the current coordinates to compare places.
    int lastFrom = m_lastFrom;
    int lastTo = m_lastTo;
    // Shifts the last change's range through each step of this transaction, mapping its start with
    // -1 and its end with 1.
    for (const StepMap& map : tr.maps()) {
        lastFrom = map.map(lastFrom, -1);
        lastTo = map.map(lastTo, 1);
    }
    // Inclusive overlap: a previous change at [10, 12] and a new one touching [12, 13] count as
    // the same place.
    const bool samePlace = tr.touchFrom() <= lastTo && tr.touchTo() >= lastFrom;
    const bool join = m_open && !m_done.empty() && now - m_lastTime < kGroupDelayMs && samePlace;
    if (join) {
        Event& event = m_done.back();
        // The joined event keeps the selection from before its first change and takes the newest
        // selection as its after.
        event.steps.insert(event.steps.end(), tr.steps().begin(), tr.steps().end());
        event.inverses.insert(event.inverses.end(), tr.inverses().begin(), tr.inverses().end());
        event.after = tr.selection;
    } else {
        m_done.push_back(Event { tr.steps(), tr.inverses(), before, tr.selection });
        // The oldest events are dropped from the front until at most kMaxDepth remain.
        while (static_cast<int>(m_done.size()) > kMaxDepth) {
            m_done.pop_front();
        }
    }
    // The next record can join this event until closeGroup, a take or clear sets m_open to false.
    m_open = true;
    m_lastTime = now;
    m_lastFrom = tr.touchFrom();
    m_lastTo = tr.touchTo();
}

void EditorHistory::clear()
{
    m_done.clear();
    m_undone.clear();
    m_open = false;
}

EditorHistory::Event EditorHistory::takeUndo()
{
    Event event = std::move(m_done.back());
    m_done.pop_back();
    m_open = false;
    return event;
}

EditorHistory::Event EditorHistory::takeRedo()
{
    Event event = std::move(m_undone.back());
    m_undone.pop_back();
    m_open = false;
    return event;
}

// Uses the same trim as record, but leaves m_undone and m_open as they are.
void EditorHistory::pushDone(Event event)
{
    m_done.push_back(std::move(event));
    while (static_cast<int>(m_done.size()) > kMaxDepth) {
        m_done.pop_front();
    }
}

} // namespace kavro
