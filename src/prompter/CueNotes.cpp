/*
 * Finds bracketed cues in a range of text blocks and rewrites each cue's character formats in
 * place, shrinking the font by kScale and fading the colour by kOpacity. Matching runs block by
 * block, so a cue never spans a block break, and the pattern also stops at U+2028, a line
 * separator inside a block.
 */
#include "prompter/CueNotes.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace kavro {

const QRegularExpression& CueNotes::pattern()
{
    static const QRegularExpression cue(
        QStringLiteral("\\[[^\\[\\]\\n\\x{2028}]*\\]|【[^【】\\n\\x{2028}]*】"));
    return cue;
}

int CueNotes::mark(QTextDocument& document, int firstBlock, int lastBlock)
{
    // A lastBlock of -1, or one past the end, both mean the document's last block; a negative
    // firstBlock starts at 0.
    const int last = lastBlock < 0 ? document.blockCount() - 1 : qMin(lastBlock, document.blockCount() - 1);
    int marked = 0;
    for (QTextBlock block = document.findBlockByNumber(qMax(0, firstBlock));
         block.isValid() && block.blockNumber() <= last; block = block.next()) {
        const QString text = block.text();
        if (!text.contains(QLatin1Char('[')) && !text.contains(QChar(0x3010))) {
            continue; // most blocks hold no cue: no regular expression run for them
        }
        for (auto it = pattern().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const int start = block.position() + int(match.capturedStart());
            const int end = start + int(match.capturedLength());
            // Fragment by fragment: each keeps its own size and colour (a cue in a heading stays larger
            // than one in body text), scaled and faded from what it was.
            for (int at = start; at < end;) {
                QTextCursor cursor(&document);
                cursor.setPosition(at);
                cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
                QTextCharFormat format = cursor.charFormat();
                int runEnd = at + 1;
                QTextCursor probe(&document);
                // Extends the run while the next character keeps the same format. A cursor's
                // charFormat is that of the character before its position, hence the probe at
                // runEnd + 1.
                while (runEnd < end) {
                    probe.setPosition(runEnd + 1);
                    if (probe.charFormat() != format) {
                        break;
                    }
                    ++runEnd;
                }
                cursor.setPosition(at);
                cursor.setPosition(runEnd, QTextCursor::KeepAnchor);
                QTextCharFormat cue = format;
                QFont font = format.font();
                // A font sized in pixels stays in pixels, rounded and at least 1 (a 13 px cue
                // becomes 10 px); otherwise the point size is scaled.
                if (font.pixelSize() > 0) {
                    font.setPixelSize(qMax(1, int(std::lround(font.pixelSize() * kScale))));
                } else {
                    font.setPointSizeF(font.pointSizeF() * kScale);
                }
                cue.setFont(font);
                QColor color = format.foreground().color();
                // Alpha is multiplied, not set: an opaque colour ends at 0.5, one already at 0.6
                // ends at 0.3.
                color.setAlphaF(float(color.alphaF() * kOpacity));
                cue.setForeground(color);
                cursor.setCharFormat(cue);
                at = runEnd;
            }
            ++marked;
        }
    }
    return marked;
}

} // namespace kavro
