/*
 * Turns a .docx package held in memory into the note's block nodes. DocxReader::read rejects
 * compound files and opens the bytes as a zip archive. It reads document.xml, and styles.xml and
 * numbering.xml when present, through readPart under a byte bound, and parses the last two into
 * lookup tables. Document walks document.xml as a token stream and collects each paragraph's text
 * runs into a Paragraph. It resolves the block kind through style inheritance, and place joins
 * consecutive quote and code paragraphs and nests list items by level. Damaged styles or numbering
 * only cost formatting; a damaged document part is an error.
 */
#include "notes/DocxReader.h"

#include "notes/editor/InlineContent.h"

#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <memory>
#include <zip.h>

namespace kavro {

namespace {

// Closes the archive without writing anything back, which suits an archive opened read-only.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Lets readPart report an error through an optional out-parameter. A nullopt result with no
// failure means the part is absent, while a nullopt result with a failure set means the part could
// not be read.
struct Failure {
    DocxError error;
};

// One part of the package, read within the byte bound whatever its header claims; nullopt when the
// package has no such part.
std::optional<QByteArray> readPart(zip_t* archive, const char* name, std::optional<Failure>& failure)
{
    // The part name is matched without regard to case.
    const zip_int64_t index = zip_name_locate(archive, name, ZIP_FL_NOCASE);
    if (index < 0) {
        return std::nullopt;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0) {
        failure = Failure { DocxError::Damaged };
        return std::nullopt;
    }
    // The encryption method is trusted only when the entry reports it as valid, so an entry with
    // an unknown method is read as plain data.
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
        failure = Failure { DocxError::Encrypted };
        return std::nullopt;
    }
    // A declared size over the bound is rejected before any decompression. When no size is
    // declared, only the check in the read loop applies.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > zip_uint64_t(DocxReader::kMaxPartBytes)) {
        failure = Failure { DocxError::TooLarge };
        return std::nullopt;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive, zip_uint64_t(index), 0));
    if (!in) {
        failure = Failure { DocxError::Damaged };
        return std::nullopt;
    }
    QByteArray out;
    // Decompresses in chunks of 64 KiB into a reusable buffer.
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t n = zip_fread(in.get(), buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            failure = Failure { DocxError::Damaged };
            return std::nullopt;
        }
        if (n == 0) {
            return out;
        }
        // The header's size may lie; what counts is what actually comes out.
        if (out.size() + n > DocxReader::kMaxPartBytes) {
            failure = Failure { DocxError::TooLarge };
            return std::nullopt;
        }
        out.append(buffer.constData(), qsizetype(n));
    }
}

// Matches on the local name only, so "val" finds w:val whatever its prefix. A missing attribute
// gives an empty string.
QString attr(const QXmlStreamReader& xml, QLatin1String localName)
{
    for (const auto& a : xml.attributes()) {
        if (a.name() == localName) {
            return a.value().toString();
        }
    }
    return {};
}

bool hasAttr(const QXmlStreamReader& xml, QLatin1String localName)
{
    for (const auto& a : xml.attributes()) {
        if (a.name() == localName) {
            return true;
        }
    }
    return false;
}

// A toggle property (<w:b/>, <w:b w:val="0"/>): on unless its value says off.
bool toggleValue(const QXmlStreamReader& xml)
{
    // A missing val gives an empty string and so counts as on. For example, <w:b/> is bold, and
    // w:val="False" becomes "false" after lowering and counts as off.
    const QString v = attr(xml, QLatin1String("val")).toLower();
    return !(v == QLatin1String("0") || v == QLatin1String("false") || v == QLatin1String("off")
        || v == QLatin1String("none"));
}

bool isMonospaceFont(const QString& font)
{
    // Matched as substrings of the lowered name, so "Courier New" and "Noto Sans Mono" both count
    // as monospace.
    static const char* const kNames[] = { "consolas", "courier", "mono", "menlo", "lucida console",
        "source code", "fira code", "inconsolata", "fixedsys" };
    const QString lower = font.toLower();
    for (const char* name : kNames) {
        if (lower.contains(QString::fromUtf8(name))) {
            return true;
        }
    }
    return false;
}

// A style name as compared: lower case, without blanks ("Intense Quote" → "intensequote").
QString styleKey(QString name)
{
    return name.remove(QLatin1Char(' ')).toLower();
}

struct RunProps {
    std::optional<bool> bold, italic, strike, highlight, mono, hidden;
    QString style; // a character style's id

    // Takes only the properties this one leaves unset, so whichever source is applied first wins.
    // Callers apply the run's own properties first, then its styles from nearest to farthest. The
    // style id is not copied.
    void fillFrom(const RunProps& other)
    {
        for (auto [mine, theirs] : { std::pair { &bold, &other.bold }, std::pair { &italic, &other.italic },
                 std::pair { &strike, &other.strike }, std::pair { &highlight, &other.highlight },
                 std::pair { &mono, &other.mono }, std::pair { &hidden, &other.hidden } }) {
            if (!*mine) {
                *mine = *theirs;
            }
        }
    }
};

// Every field is optional or empty when not given, so inherited style values can fill only the
// gaps.
struct ParaProps {
    QString style;
    std::optional<int> outline;
    std::optional<int> numId;
    std::optional<int> ilvl;
};

struct Style {
    QString name;
    QString basedOn;
    ParaProps para;
    RunProps run;
};

// Reads the children of an rPr element (the reader stands on its start) up to its end.
RunProps readRunProps(QXmlStreamReader& xml)
{
    RunProps props;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("b")) {
            props.bold = toggleValue(xml);
        } else if (name == QLatin1String("i")) {
            props.italic = toggleValue(xml);
        } else if (name == QLatin1String("strike") || name == QLatin1String("dstrike")) {
            // Strike and double strike both map to strike. Once either is on, a later off value
            // does not clear it: <w:strike/><w:dstrike w:val="0"/> stays struck.
            props.strike = props.strike.value_or(false) || toggleValue(xml);
        } else if (name == QLatin1String("highlight")) {
            props.highlight = toggleValue(xml);
        } else if (name == QLatin1String("vanish")) {
            props.hidden = toggleValue(xml);
        } else if (name == QLatin1String("rFonts")) {
            // Only an rFonts naming an ascii or hAnsi font decides monospace. One that sets only
            // other scripts leaves mono unset, so a style can still supply it.
            if (hasAttr(xml, QLatin1String("ascii")) || hasAttr(xml, QLatin1String("hAnsi"))) {
                props.mono = isMonospaceFont(attr(xml, QLatin1String("ascii")))
                    || isMonospaceFont(attr(xml, QLatin1String("hAnsi")));
            }
        } else if (name == QLatin1String("rStyle")) {
            props.style = attr(xml, QLatin1String("val"));
        }
        // Skipping to each child's end keeps the reader on the rPr's level, so the loop moves to
        // the next sibling and stops at the rPr's end.
        xml.skipCurrentElement();
    }
    return props;
}

// Reads the children of a pPr element up to its end.
ParaProps readParaProps(QXmlStreamReader& xml)
{
    ParaProps props;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("pStyle")) {
            props.style = attr(xml, QLatin1String("val"));
        } else if (name == QLatin1String("outlineLvl")) {
            bool ok = false;
            const int level = attr(xml, QLatin1String("val")).toInt(&ok);
            if (ok) {
                props.outline = level;
            }
        } else if (name == QLatin1String("numPr")) {
            // Reads numId and ilvl from the numPr's children, keeping each value only when it
            // parses as an integer.
            while (xml.readNextStartElement()) {
                bool ok = false;
                const int value = attr(xml, QLatin1String("val")).toInt(&ok);
                if (ok && xml.name() == QLatin1String("numId")) {
                    props.numId = value;
                } else if (ok && xml.name() == QLatin1String("ilvl")) {
                    props.ilvl = value;
                }
                xml.skipCurrentElement();
            }
            // The inner loop already stopped at the numPr's end, so the outer loop goes on
            // directly with the next sibling.
            continue; // the numPr's end has been read
        }
        xml.skipCurrentElement();
    }
    return props;
}

QHash<QString, Style> readStyles(const QByteArray& bytes)
{
    QHash<QString, Style> styles;
    QXmlStreamReader xml(bytes);
    // Every style element anywhere in the part is read. A parse error only ends the loop early,
    // keeping the styles read so far.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("style")) {
            continue;
        }
        // A missing styleId gives the empty key. A repeated id replaces the earlier style, because
        // insert overwrites it.
        const QString id = attr(xml, QLatin1String("styleId"));
        Style style;
        while (xml.readNextStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("name")) {
                style.name = attr(xml, QLatin1String("val"));
            } else if (name == QLatin1String("basedOn")) {
                style.basedOn = attr(xml, QLatin1String("val"));
            } else if (name == QLatin1String("pPr")) {
                style.para = readParaProps(xml);
                // readParaProps stops at the pPr's end itself, so no skip follows.
                continue;
            } else if (name == QLatin1String("rPr")) {
                style.run = readRunProps(xml);
                // readRunProps likewise consumes the rPr up to its end.
                continue;
            }
            xml.skipCurrentElement();
        }
        styles.insert(id, style);
    }
    return styles; // damaged styles only cost their formatting
}

// A level that numbering.xml does not describe reads as a bullet list starting at 1.
struct Level {
    bool ordered = false;
    int start = 1;
};

// numId → level → kind and start.
QHash<int, QHash<int, Level>> readNumbering(const QByteArray& bytes)
{
    // Abstract definitions are keyed by abstractNumId and then ilvl. Each num maps to one abstract
    // and may override the start values of some of its levels.
    QHash<int, QHash<int, Level>> abstracts;
    QHash<int, int> numToAbstract;
    QHash<int, QHash<int, int>> startOverrides;
    QXmlStreamReader xml(bytes);
    // Tracks which container is open; entering one kind resets the other. As a result, numFmt and
    // start apply only inside an abstractNum, and abstractNumId and startOverride only inside a
    // num. A missing id attribute parses as 0.
    int abstractId = -1;
    int numId = -1;
    int level = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) {
            continue;
        }
        const auto name = xml.name();
        const QString val = attr(xml, QLatin1String("val"));
        if (name == QLatin1String("abstractNum")) {
            abstractId = attr(xml, QLatin1String("abstractNumId")).toInt();
            numId = -1;
        } else if (name == QLatin1String("num")) {
            numId = attr(xml, QLatin1String("numId")).toInt();
            abstractId = -1;
        } else if (name == QLatin1String("lvl") || name == QLatin1String("lvlOverride")) {
            // The current level, which the numFmt, start and startOverride elements that follow
            // apply to.
            level = attr(xml, QLatin1String("ilvl")).toInt();
        } else if (name == QLatin1String("numFmt") && abstractId >= 0) {
            // Any format other than bullet or none, such as decimal or lowerRoman, makes the level
            // ordered.
            abstracts[abstractId][level].ordered
                = val != QLatin1String("bullet") && val != QLatin1String("none");
        } else if (name == QLatin1String("start") && abstractId >= 0) {
            abstracts[abstractId][level].start = val.toInt();
        } else if (name == QLatin1String("abstractNumId") && numId >= 0) {
            numToAbstract.insert(numId, val.toInt());
        } else if (name == QLatin1String("startOverride") && numId >= 0) {
            startOverrides[numId][level] = val.toInt();
        }
    }
    // Resolves each num to a copy of its abstract's levels with the num's start overrides applied.
    // For example, num 3 points to abstract 1, whose level 0 starts at 1, and overrides level 0 to
    // 5, so byNum[3][0].start is 5. A num whose abstract is unknown gets no levels, so its levels
    // fall back to the defaults.
    QHash<int, QHash<int, Level>> byNum;
    for (auto it = numToAbstract.cbegin(); it != numToAbstract.cend(); ++it) {
        QHash<int, Level> levels = abstracts.value(it.value());
        const auto overrides = startOverrides.value(it.key());
        for (auto o = overrides.cbegin(); o != overrides.cend(); ++o) {
            levels[o.key()].start = o.value();
        }
        byNum.insert(it.key(), levels);
    }
    return byNum;
}

enum class BlockKind { Paragraph, Heading, Quote, Code, ListItem };

struct Paragraph {
    BlockKind kind = BlockKind::Paragraph;
    int level = 1; // heading level, or list level
    int numId = 0;
    inl::Inline content;
    bool dropped = false; // held an image, a drawing or a page break
    // Starts true and is cleared by the first non-monospace text. A paragraph with no text
    // therefore still reads true, which is why finishParagraph also asks for text.
    bool allMono = true; // every text run is monospace
};

class Document {
public:
    Document(QHash<QString, Style> styles, QHash<int, QHash<int, Level>> numbering)
        : m_styles(std::move(styles))
        , m_numbering(std::move(numbering))
    {
    }

    // Walks the part as a stream. A paragraph is open from its start element to its end element,
    // its properties are reset for each paragraph and the run properties for each run. inRun
    // restricts text, tabs and breaks to content inside a run. An XML error returns false, which
    // DocxReader::read reports as Damaged.
    bool read(const QByteArray& bytes)
    {
        QXmlStreamReader xml(bytes);
        std::optional<Paragraph> para;
        ParaProps paraProps;
        RunProps runProps;
        bool inRun = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                if (xml.name() == QLatin1String("p") && para) {
                    finishParagraph(std::move(*para), paraProps);
                    para.reset();
                } else if (xml.name() == QLatin1String("r")) {
                    inRun = false;
                }
                continue;
            }
            if (token != QXmlStreamReader::StartElement) {
                continue;
            }
            const auto name = xml.name();
            if (name == QLatin1String("p")) {
                // A paragraph start that arrives while one is still open finishes the open one
                // first.
                if (para) {
                    finishParagraph(std::move(*para), paraProps);
                }
                para.emplace();
                paraProps = {};
                inRun = false;
            } else if (name == QLatin1String("pPr") && para) {
                // The guard keeps a pPr outside any paragraph from replacing properties.
                paraProps = readParaProps(xml);
            } else if (name == QLatin1String("r") && para) {
                inRun = true;
                runProps = {};
            } else if (name == QLatin1String("rPr") && inRun) {
                runProps = readRunProps(xml);
            } else if (name == QLatin1String("t") && inRun) {
                // Collects the element's whole text, leaving the reader on its end element.
                addText(*para, xml.readElementText(), runProps, paraProps);
            } else if (name == QLatin1String("tab") && inRun) {
                addText(*para, QStringLiteral("\t"), runProps, paraProps);
            } else if (name == QLatin1String("noBreakHyphen") && inRun) {
                addText(*para, QStringLiteral("-"), runProps, paraProps);
            } else if ((name == QLatin1String("br") || name == QLatin1String("cr")) && inRun) {
                const QString type = attr(xml, QLatin1String("type"));
                // Page and column breaks only mark the paragraph as dropped. Any other break,
                // typed or not, becomes a hard break inside the paragraph.
                if (type == QLatin1String("page") || type == QLatin1String("column")) {
                    para->dropped = true;
                } else {
                    para->content.push_back(Node::make(NodeType::HardBreak));
                }
            } else if (name == QLatin1String("drawing") || name == QLatin1String("pict")
                || name == QLatin1String("object")) {
                // Skipped whole, text inside included. The paragraph is marked so that one holding
                // nothing else is left out.
                if (para) {
                    para->dropped = true;
                }
                xml.skipCurrentElement();
            } else if (name == QLatin1String("del") || name == QLatin1String("moveFrom")
                || name == QLatin1String("instrText") || name == QLatin1String("delText")
                || name == QLatin1String("sdtPr") || name == QLatin1String("sectPr")
                || name == QLatin1String("tblPr") || name == QLatin1String("trPr")
                || name == QLatin1String("tcPr") || name == QLatin1String("tblGrid")
                || name == QLatin1String("footnoteReference") || name == QLatin1String("endnoteReference")
                || name == QLatin1String("commentReference") || name == QLatin1String("fldData")) {
                // Deleted and moved-away text, field instructions and data, property blocks and
                // note references are skipped with all their content.
                xml.skipCurrentElement();
            }
            // Anything else (body, tables, hyperlinks, insertions, content controls) is walked into.
        }
        if (xml.hasError()) {
            return false;
        }
        // A paragraph still open when the part ends is finished here.
        if (para) {
            finishParagraph(std::move(*para), paraProps);
        }
        // Lists still open are flushed into the blocks.
        closeAll();
        return true;
    }

    // The blocks read; empty paragraphs at the end (Word ends most documents with one) are left out.
    std::vector<Node> take()
    {
        while (!m_blocks.empty() && m_blocks.back().type == NodeType::Paragraph
            && m_blocks.back().content.empty()) {
            m_blocks.pop_back();
        }
        return std::move(m_blocks);
    }

private:
    // The properties in force: the run's own, then its character style's and their ancestors' (a
    // loop of styles ends after a few steps). Of the paragraph's style only the font counts: the bold
    // of a heading style or the italic of a quote style is how Word draws those blocks, which the
    // note has as blocks of its own.
    RunProps effectiveRun(const RunProps& run, const ParaProps& para) const
    {
        // The first walk follows the character style's basedOn chain and fills unset properties.
        // The second walk follows the paragraph style's chain only while mono is unset, so the
        // nearest paragraph style that sets a font decides it.
        RunProps props = run;
        QString id = run.style;
        // At most 16 steps, so a basedOn loop cannot run forever.
        for (int hops = 0; hops < 16 && !id.isEmpty(); ++hops) {
            const auto it = m_styles.constFind(id);
            if (it == m_styles.cend()) {
                break;
            }
            props.fillFrom(it->run);
            id = it->basedOn;
        }
        id = para.style;
        for (int hops = 0; hops < 16 && !id.isEmpty() && !props.mono; ++hops) {
            const auto it = m_styles.constFind(id);
            if (it == m_styles.cend()) {
                break;
            }
            props.mono = it->run.mono;
            id = it->basedOn;
        }
        return props;
    }

    void addText(Paragraph& para, const QString& text, const RunProps& run, const ParaProps& paraProps)
    {
        if (text.isEmpty()) {
            return;
        }
        const RunProps props = effectiveRun(run, paraProps);
        // Hidden text is dropped entirely.
        if (props.hidden.value_or(false)) {
            return;
        }
        Marks marks = 0;
        // Monospace text gets only the code mark; any bold, italic, strike or highlight on it is
        // discarded.
        if (props.mono.value_or(false)) {
            marks = MarkCode;
        } else {
            para.allMono = false;
            marks |= props.bold.value_or(false) ? MarkBold : 0;
            marks |= props.italic.value_or(false) ? MarkItalic : 0;
            marks |= props.strike.value_or(false) ? MarkStrike : 0;
            marks |= props.highlight.value_or(false) ? MarkHighlight : 0;
        }
        para.content.push_back(Node::makeText(text, marks));
    }

    // The paragraph's own settings first, then its style's and their ancestors'.
    ParaProps effectivePara(const ParaProps& own, QString* styleName) const
    {
        // Own values win. Styles fill outline and numId only where they are still unset, and ilvl
        // comes from the same style as numId unless the paragraph gave its own. The name taken is
        // that of the paragraph's own style, the first step of the chain.
        ParaProps props = own;
        QString id = own.style;
        for (int hops = 0; hops < 16 && !id.isEmpty(); ++hops) {
            const auto it = m_styles.constFind(id);
            if (it == m_styles.cend()) {
                break;
            }
            if (hops == 0) {
                *styleName = it->name;
            }
            if (!props.outline) {
                props.outline = it->para.outline;
            }
            if (!props.numId) {
                props.numId = it->para.numId;
                props.ilvl = props.ilvl ? props.ilvl : it->para.ilvl;
            }
            id = it->basedOn;
        }
        // For example, an undefined pStyle "Heading2" leaves styleName as "Heading2", whose key
        // "heading2" still makes a level-2 heading.
        if (styleName->isEmpty()) {
            *styleName = own.style; // a style the package does not define: its id may still say it
        }
        return props;
    }

    void finishParagraph(Paragraph para, const ParaProps& own)
    {
        QString styleName;
        const ParaProps props = effectivePara(own, &styleName);
        const QString key = styleKey(styleName);
        // Matched against the key, so "Heading 3" becomes "heading3" and gives level 3.
        static const QRegularExpression headingName(QStringLiteral("^(?:heading|标题)([1-9])$"));
        const auto headingMatch = headingName.match(key);
        const bool hasText = std::any_of(
            para.content.begin(), para.content.end(), [](const Node& n) { return n.type == NodeType::Text; });
        // A dropped paragraph that still has content is kept without the dropped parts.
        if (para.dropped && para.content.empty()) {
            return; // held only an image or a page break
        }
        // Kinds are chosen in this order: heading style name, title style, outline level, list
        // numbering, code, quote. Anything else stays a plain paragraph.
        if (headingMatch.hasMatch()) {
            para.kind = BlockKind::Heading;
            para.level = headingMatch.captured(1).toInt();
        } else if (key == QLatin1String("title")) {
            para.kind = BlockKind::Heading;
            para.level = 1;
        } else if (props.outline && *props.outline >= 0 && *props.outline <= 8) {
            para.kind = BlockKind::Heading;
            para.level = *props.outline + 1;
        } else if (props.numId && *props.numId > 0 && m_numbering.contains(*props.numId)) {
            para.kind = BlockKind::ListItem;
            // List levels are clamped to 0 through 8.
            para.level = std::clamp(props.ilvl.value_or(0), 0, 8);
            para.numId = *props.numId;
        } else if (key == QLatin1String("sourcecode") || key == QLatin1String("htmlpreformatted")
            || key == QLatin1String("preformattedtext") || (hasText && para.allMono)) {
            // Besides the listed style names, a paragraph is code when it has text and all of that
            // text is monospace.
            para.kind = BlockKind::Code;
        } else if (key == QLatin1String("quote") || key == QLatin1String("intensequote")
            || key == QLatin1String("blocktext") || key == QLatin1String("quotations")) {
            para.kind = BlockKind::Quote;
        }
        para.level = para.kind == BlockKind::Heading ? std::min(para.level, 6) : para.level;
        place(std::move(para));
    }

    void place(Paragraph para)
    {
        inl::normalize(para.content);
        // A block that is not a list item closes every open list. Any other kind also ends the
        // current quote or code run, so only paragraphs of the same kind in an unbroken row join
        // one block.
        if (para.kind != BlockKind::ListItem) {
            closeAll();
        }
        if (para.kind != BlockKind::Quote) {
            m_quote.reset();
        }
        if (para.kind != BlockKind::Code) {
            m_code.reset();
        }
        switch (para.kind) {
        case BlockKind::Heading:
            m_blocks.push_back(Node::heading(para.level, std::move(para.content)));
            return;
        case BlockKind::Paragraph:
            m_blocks.push_back(Node::make(NodeType::Paragraph, std::move(para.content)));
            return;
        case BlockKind::Quote:
            if (!m_quote) {
                m_blocks.push_back(Node::make(NodeType::Blockquote));
                // An index is kept rather than a pointer, because a later push_back may move the
                // blocks.
                m_quote = m_blocks.size() - 1;
            }
            m_blocks[*m_quote].content.push_back(Node::make(NodeType::Paragraph, std::move(para.content)));
            return;
        case BlockKind::Code: {
            QString text;
            // Code keeps only plain text: each text node contributes its text, and any other node,
            // such as a hard break, becomes a newline.
            for (const Node& n : para.content) {
                text += n.type == NodeType::Text ? n.text : QStringLiteral("\n");
            }
            if (!m_code) {
                m_blocks.push_back(Node::make(NodeType::CodeBlock));
                m_code = m_blocks.size() - 1;
            } else {
                // Paragraphs after the first are joined with a newline, so "a" and "b" become
                // "a\nb".
                text.prepend(QLatin1Char('\n'));
            }
            Node& code = m_blocks[*m_code];
            if (code.content.empty()) {
                code.content.push_back(Node::makeText(text));
            } else {
                code.content.front().text += text;
            }
            // A code block with no text keeps no empty text node.
            if (code.content.front().text.isEmpty()) {
                code.content.clear();
            }
            return;
        }
        case BlockKind::ListItem:
            addListItem(std::move(para));
            return;
        }
    }

    // A stack of lists still being built, outermost first, each with the level and numId that
    // opened it.
    struct OpenList {
        int level;
        int numId;
        Node node;
    };

    // Deeper lists are closed first. At the same level, a different numId or list type closes the
    // current list and starts a sibling, while a deeper level opens a nested list. For example,
    // items at levels 0, 1, 1, 0 give one list whose first item holds a nested list of two items,
    // followed by a second item.
    void addListItem(Paragraph para)
    {
        while (!m_lists.empty() && m_lists.back().level > para.level) {
            popList();
        }
        // An unknown numId or level gives the default, a bullet list starting at 1.
        const Level format = m_numbering.value(para.numId).value(para.level);
        const NodeType type = format.ordered ? NodeType::OrderedList : NodeType::BulletList;
        if (!m_lists.empty() && m_lists.back().level == para.level
            && (m_lists.back().numId != para.numId || m_lists.back().node.type != type)) {
            popList();
        }
        if (m_lists.empty() || m_lists.back().level < para.level) {
            Node list = Node::make(type);
            // The start value is set for bullet lists too.
            list.start = format.start;
            m_lists.push_back({ para.level, para.numId, std::move(list) });
        }
        m_lists.back().node.content.push_back(
            Node::make(NodeType::ListItem, { Node::make(NodeType::Paragraph, std::move(para.content)) }));
    }

    void popList()
    {
        // A finished list goes into the last item of the enclosing list, or becomes a top-level
        // block when no list encloses it.
        Node list = std::move(m_lists.back().node);
        m_lists.pop_back();
        if (m_lists.empty()) {
            m_blocks.push_back(std::move(list));
        } else {
            m_lists.back().node.content.back().content.push_back(std::move(list));
        }
    }

    void closeAll()
    {
        while (!m_lists.empty()) {
            popList();
        }
    }

    QHash<QString, Style> m_styles;
    QHash<int, QHash<int, Level>> m_numbering;
    std::vector<Node> m_blocks;
    std::vector<OpenList> m_lists;
    std::optional<std::size_t> m_quote; // the quote that quote paragraphs in a row join
    std::optional<std::size_t> m_code; // the code block that code paragraphs in a row join
};

// Only the first bytes are compared, as the compound-file signature.
bool isCompoundFile(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"));
}

} // namespace

std::optional<std::vector<Node>> DocxReader::read(const QByteArray& bytes, DocxError* error)
{
    // Stores the reason only when the caller passed a pointer, and always returns no blocks.
    auto fail = [error](DocxError why) {
        if (error) {
            *error = why;
        }
        return std::optional<std::vector<Node>>();
    };
    // Word saves a document with a password as an OLE compound file holding the encrypted package
    // (its directory names "EncryptionInfo"); an old .doc is such a file too, without that entry.
    if (isCompoundFile(bytes)) {
        const QString marker = QStringLiteral("EncryptionInfo");
        // Searches for the entry name as raw UTF-16 code units anywhere in the bytes.
        const QByteArray utf16(reinterpret_cast<const char*>(marker.utf16()), marker.size() * 2);
        return fail(bytes.contains(utf16) ? DocxError::Encrypted : DocxError::Damaged);
    }
    zip_error_t zipError;
    zip_error_init(&zipError);
    // The data is not freed by libzip, so `bytes` must stay alive as long as the archive is open.
    zip_source_t* source
        = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &zipError);
    if (!source) {
        zip_error_fini(&zipError);
        return fail(DocxError::Damaged);
    }
    // When the open fails, the source still belongs to this function and is freed here; on success
    // the archive owns it.
    std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &zipError));
    zip_error_fini(&zipError);
    if (!archive) {
        zip_source_free(source);
        return fail(DocxError::Damaged);
    }
    std::optional<Failure> failure;
    // The document part is required: a part that is absent is reported as Damaged, and one that
    // cannot be read reports its own error.
    const auto document = readPart(archive.get(), "word/document.xml", failure);
    if (failure) {
        return fail(failure->error);
    }
    if (!document) {
        return fail(DocxError::Damaged);
    }
    const auto styles = readPart(archive.get(), "word/styles.xml", failure);
    // Numbering is not read once styles have failed. Either part may be absent without error.
    const auto numbering = failure ? std::nullopt : readPart(archive.get(), "word/numbering.xml", failure);
    if (failure) {
        return fail(failure->error);
    }
    // An absent part is parsed as empty bytes, which gives an empty table.
    Document reader(
        readStyles(styles.value_or(QByteArray())), readNumbering(numbering.value_or(QByteArray())));
    if (!reader.read(*document)) {
        return fail(DocxError::Damaged);
    }
    return reader.take();
}

} // namespace kavro
