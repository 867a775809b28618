#pragma once
// Maps clipboard contents onto the node and mark set: plain text (one paragraph per line), rich text
// (HTML taken through Qt's HTML reader into a QTextDocument, so weights and styles are read as shown;
// bare <b>/<strong> count as bold inside headings too, and <pre> blocks in a row stay apart), and an
// editor's code selection ("vscode-editor-data" naming a language).
#include "notes/NoteDocument.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace kavro {

class PasteMapper {
public:
    static std::vector<Node> fromPlainText(const QString& text);
    static std::vector<Node> fromHtml(const QString& html);
    // A code block when `editorData` is a JSON object whose `mode` is a non-empty string.
    static std::optional<Node> codeBlockFromEditorData(const QByteArray& editorData, const QString& text);
    static QString normalizeLineEnds(QString text);
};

} // namespace kavro
