#pragma once
// The selected part of a document as clipboard data: a copy of the selected blocks (cut at the
// selection's ends), written as HTML that the paste mapper reads back onto the same nodes and marks
// (its body keeps blanks as they are: white-space:pre-wrap), and as plain text (hard breaks and block
// ends as line feeds).
#include "notes/editor/DocumentModel.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <vector>

namespace kavro::clipboard {

// The blocks overlapping [from, to), their textblocks cut at the two ends. A range inside one textblock
// gives one paragraph holding the selected inline content, so that pasting it continues the text it
// lands in. Rules are kept only when wholly inside the range; containers left empty are dropped.
std::vector<Node> sliceBlocks(const DocumentModel& model, int from, int to);

QString toHtml(const std::vector<Node>& blocks);
QString toPlainText(const std::vector<Node>& blocks);

// MIME type → bytes: "text/html" and "text/plain" of the range (empty for an empty range).
std::map<QString, QByteArray> dataFor(const DocumentModel& model, int from, int to);

} // namespace kavro::clipboard
