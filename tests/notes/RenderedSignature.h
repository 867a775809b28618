#pragma once
// Everything a reader sees of a rendered note document, one line per QTextBlock: the block's marker,
// margins, rule flag, model node type and quote bars, then each fragment's text and character format.
// Two documents with equal signatures look the same; tests compare an incrementally kept document
// with a fresh full rendering this way.
#include <QStringList>

class QTextDocument;

namespace kavro::test {

QStringList renderedSignature(const QTextDocument& document);

} // namespace kavro::test
