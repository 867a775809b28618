#pragma once
// Reads back the markup the copy writer writes (clipboard::toHtml), exactly: <p>, <h1>–<h6>,
// <pre><code class="language-…">, <hr>, <blockquote>, <ul>, <ol start="…"> with <li>, and inline
// <br>, <code>, <strong>, <em>, <s>, <mark …>, with the text as written (blanks, line ends and all).
// Only the body of the page is read. Anything that markup never holds (another tag, text between
// blocks, an unknown character reference, tags that do not pair up) makes the whole page unreadable
// here: nullopt, and the caller reads it as pasted rich text instead.
//
// The reader descends once per nested quote or list, so it stops at the tree's depth bound
// (kMaxTreeDepth): nullopt with `tooDeep` set, a page the caller must refuse rather than read
// another way.
#include "notes/NoteDocument.h"

#include <QString>
#include <optional>
#include <vector>

namespace kavro {

class NoteHtmlReader {
public:
    static std::optional<std::vector<Node>> read(const QString& html, bool* tooDeep = nullptr);
};

} // namespace kavro
