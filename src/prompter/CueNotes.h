#pragma once
// Cue notes on the prompter: text in square brackets, "[看镜头]" or "【停顿】", is a director's cue for the
// presenter, not words to read. On the prompter it is drawn dimmed and smaller than the text around it;
// the editor and the stored note keep it as plain text.
#include <QRegularExpression>

class QTextDocument;

namespace kavro {

class CueNotes {
public:
    // The size of a cue against the text around it, and the opacity it keeps of that text's colour.
    static constexpr double kScale = 0.75;
    static constexpr double kOpacity = 0.5;

    // A cue: an opening bracket, anything but brackets and line ends, the matching closing bracket.
    static const QRegularExpression& pattern();

    // Marks the cues in the text blocks [firstBlock, lastBlock] of `document` (block numbers; -1 for the
    // last block of the document). Returns how many cues were marked.
    static int mark(QTextDocument& document, int firstBlock = 0, int lastBlock = -1);
};

} // namespace kavro
