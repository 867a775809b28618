#pragma once
// A change in progress: steps are applied to the model as they are added, their inverses and maps
// recorded, so a command can read the tree it is changing and the whole change can be undone as one.
#include "notes/editor/Selection.h"
#include "notes/editor/Step.h"

#include <optional>

namespace kavro {

class Transaction {
public:
    Transaction(DocumentModel& model, Selection selection, bool titleRule);

    DocumentModel& model() { return m_model; }
    const DocumentModel& model() const { return m_model; }
    const Node& doc() const { return m_model.doc(); }
    bool titleRule() const { return m_titleRule; }

    void apply(const Step& step);
    // Maps a position from before the transaction to now.
    int mapPos(int pos, int assoc = 1) const;
    bool docChanged() const { return !m_steps.empty(); }
    // Undoes every step applied so far (a command that found it cannot finish).
    void rollback();

    const std::vector<Step>& steps() const { return m_steps; }
    const std::vector<Step>& inverses() const { return m_inverses; }
    const std::vector<StepMap>& maps() const { return m_maps; }
    // The changed range in the current coordinates (empty when nothing changed).
    int touchFrom() const { return m_touchFrom; }
    int touchTo() const { return m_touchTo; }
    qint64 countDelta() const { return m_countDelta; }

    Selection selection;
    bool selectionSet = false; // a command placed the selection explicitly
    std::optional<Marks> storedMarks;
    bool storedMarksSet = false;
    bool inputRule = false; // an input rule or typographic replacement fired in this change

    void setSelection(Selection sel)
    {
        selection = sel;
        selectionSet = true;
    }
    void setStoredMarks(std::optional<Marks> marks)
    {
        storedMarks = marks;
        storedMarksSet = true;
    }

private:
    DocumentModel& m_model;
    bool m_titleRule;
    std::vector<Step> m_steps;
    std::vector<Step> m_inverses;
    std::vector<StepMap> m_maps;
    int m_touchFrom = 0;
    int m_touchTo = 0;
    bool m_touched = false;
    qint64 m_countDelta = 0;
};

} // namespace kavro
