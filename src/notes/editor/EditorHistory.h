#pragma once
// Undo history: at most 100 steps; a change made less than 500 ms after the previous one and touching
// the range that one touched (as mapped since) joins the previous step.
#include "notes/editor/Selection.h"
#include "notes/editor/Step.h"

#include <deque>

namespace kavro {

class Clock;
class Transaction;

class EditorHistory {
public:
    static constexpr int kMaxDepth = 100;
    static constexpr qint64 kGroupDelayMs = 500;

    explicit EditorHistory(Clock& clock);

    struct Event {
        std::vector<Step> steps;
        std::vector<Step> inverses;
        Selection before;
        Selection after;
    };

    // Records a change that was applied. `before` is the selection before it.
    void record(const Transaction& tr, const Selection& before);
    // Ends the current group so the next change starts a new undo step.
    void closeGroup() { m_open = false; }
    void clear();

    bool canUndo() const { return !m_done.empty(); }
    bool canRedo() const { return !m_undone.empty(); }
    int undoDepth() const { return static_cast<int>(m_done.size()); }
    // Take the event to undo / redo; the caller applies it and hands it back with the other method.
    Event takeUndo();
    Event takeRedo();
    void pushUndone(Event event) { m_undone.push_back(std::move(event)); }
    void pushDone(Event event);

private:
    Clock& m_clock;
    std::deque<Event> m_done;
    std::vector<Event> m_undone;
    bool m_open = false;
    qint64 m_lastTime = 0;
    int m_lastFrom = 0;
    int m_lastTo = 0;
};

} // namespace kavro
