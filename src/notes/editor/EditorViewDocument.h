#pragma once
// The editor's document as a view shows it: a QTextDocument rendered from the model by NoteRenderer
// (one QTextBlock per model textblock, rule and empty container), kept in step with every change by
// re-rendering only what the change touched, and the mapping of positions between the two.
//
// Inside a textblock a model offset and a QTextBlock offset are the same number (a hard break and a
// code-block line end are one character on both sides), so mapping is: find the block, add the
// offset. A QTextBlock that shows a rule or an empty container has no model text; a view position
// there maps to the model position before that node, and the caller decides where the cursor rests.
#include "notes/NoteRenderer.h"
#include "notes/editor/EditorChange.h"

class QTextDocument;

namespace kavro {

class RichTextEditor;

class EditorViewDocument {
public:
    EditorViewDocument(const RichTextEditor& editor, QTextDocument& target);

    const NoteRenderer& renderer() const { return m_renderer; }
    QTextDocument& textDocument() { return m_target; }
    // Applies a new style and renders everything again.
    void setStyle(const NoteRenderStyle& style);
    void renderAll();
    // Brings the rendering up to date after `change`; returns true when everything was rendered anew.
    bool apply(const EditorChange& change);
    // QTextBlocks rebuilt by the last apply (for tests and the benchmark).
    int lastRenderedBlocks() const { return m_lastRendered; }

    int toView(int modelPos) const;
    struct ModelPoint {
        int pos = 0;
        bool inText = true; // false: the view position lies on a rule or an empty container
        bool onRule = false;
        int ruleBefore = 0; // for a rule: the positions before and after it
        int ruleAfter = 0;
    };
    ModelPoint toModel(int viewPos) const;

private:
    const RichTextEditor& m_editor;
    QTextDocument& m_target;
    NoteRenderer m_renderer;
    int m_lastRendered = 0;
};

} // namespace kavro
