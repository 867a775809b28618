#pragma once
// Whether an editing view shows exactly what its model holds: the widget's document must look like a
// fresh rendering of the tree, block for block, and the caret must stand where the model's selection
// maps. Returns a description of the difference, or an empty string when the view is in step.
#include "EditorNotation.h"
#include "RenderedSignature.h"
#include "notes/NoteRenderer.h"
#include "notes/widgets/EditorTextView.h"

#include <QTextDocument>

namespace kavro::test {

inline QString viewOutOfStep(EditorTextView& view, const RichTextEditor& editor)
{
    QTextDocument fresh;
    NoteRenderer renderer(view.viewDocument().renderer().style());
    renderer.render(editor.document(), fresh);
    const QStringList shown = renderedSignature(*view.document());
    const QStringList wanted = renderedSignature(fresh);
    if (shown != wanted) {
        return QStringLiteral("%1\nview  %2\nmodel %3")
            .arg(printEditor(editor), shown.join(QStringLiteral("\n      ")),
                wanted.join(QStringLiteral("\n      ")));
    }
    const auto& paths = view.viewDocument().renderer().blocks();
    for (std::size_t i = 0; i < paths.size() && i < renderer.blocks().size(); ++i) {
        if (paths[i].path != renderer.blocks()[i].path) {
            return QStringLiteral("%1\nblock %2 maps to another node").arg(printEditor(editor)).arg(i);
        }
    }
    const Selection sel = editor.selection();
    if (view.textCursor().position() != view.viewDocument().toView(sel.head)
        || (sel.kind != Selection::Kind::All
            && view.textCursor().anchor() != view.viewDocument().toView(sel.anchor))) {
        return QStringLiteral("%1\nthe view's caret is at %2, the model's at %3")
            .arg(printEditor(editor))
            .arg(view.textCursor().position())
            .arg(view.viewDocument().toView(sel.head));
    }
    return {};
}

} // namespace kavro::test
