/*
 * Reduces a rendered QTextDocument to one text line per block: the block's marker, margins, rule
 * flag, model type and quote-bar count, then each fragment's text and character styling. Two
 * renderings can then be compared line by line, and any difference prints readably.
 */
#include "RenderedSignature.h"

#include "notes/NoteRenderer.h"

#include <QTextBlock>
#include <QTextDocument>

namespace kavro::test {

QStringList renderedSignature(const QTextDocument& document)
{
    QStringList out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat f = block.blockFormat();
        // Custom properties that are absent read as an empty string, false, 0 or an empty list, so
        // an unset block looks the same as a default one.
        QString line = QStringLiteral("[%1|%2|%3|%4|%5|%6]")
                           .arg(f.property(NoteRenderer::MarkerProperty).toString())
                           .arg(f.leftMargin())
                           .arg(f.topMargin())
                           .arg(f.property(NoteRenderer::RuleProperty).toBool())
                           .arg(f.property(NoteRenderer::ModelTypeProperty).toInt())
                           .arg(f.property(NoteRenderer::QuoteBarsProperty).toList().size());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat c = it.fragment().charFormat();
            line += QStringLiteral("{%1 w%2 i%3 s%4 px%5 bg%6}")
                        .arg(it.fragment().text())
                        .arg(c.fontWeight())
                        .arg(c.fontItalic())
                        .arg(c.fontStrikeOut())
                        .arg(c.property(QTextFormat::FontPixelSize).toInt())
                        .arg(c.background().color().name(QColor::HexArgb));
        }
        out << line;
    }
    return out;
}

} // namespace kavro::test
