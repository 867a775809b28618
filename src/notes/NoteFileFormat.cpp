#include "notes/NoteFileFormat.h"

#include "notes/DocxReader.h"
#include "notes/MarkdownReader.h"
#include "notes/MarkdownWriter.h"
#include "notes/NoteHtmlReader.h"
#include "notes/editor/EditorClipboard.h"
#include "notes/editor/PasteMapper.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

namespace kavro {

namespace {

// Marks a page as this program's export, whose markup NoteHtmlReader reads without loss.
const QString kGeneratorMeta = QStringLiteral("<meta name=\"generator\" content=\"Kavro\">");

// The imported blocks as a note: a title heading first, then (as the editor builds notes) a paragraph.
Node asNote(std::vector<Node> blocks, const QString& fallbackTitle)
{
    Node doc = Node::make(NodeType::Doc);
    if (!blocks.empty() && blocks.front().type == NodeType::Paragraph) {
        blocks.front().type = NodeType::Heading;
        blocks.front().level = 1;
    } else if (blocks.empty() || blocks.front().type != NodeType::Heading) {
        std::vector<Node> title;
        if (!fallbackTitle.isEmpty()) {
            title.push_back(Node::makeText(fallbackTitle));
        }
        blocks.insert(blocks.begin(), Node::heading(1, std::move(title)));
    }
    if (blocks.size() < 2 || blocks[1].type != NodeType::Paragraph) {
        blocks.insert(blocks.begin() + 1, Node::make(NodeType::Paragraph));
    }
    doc.content = std::move(blocks);
    return doc;
}

// Every line a paragraph, blank ones and blanks within lines as they are; lines before the first one
// with text are left out (the title is that line), and so is the line end that closes the file.
std::vector<Node> plainTextBlocks(const QString& text)
{
    QStringList lines = PasteMapper::normalizeLineEnds(text).split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast();
    }
    std::vector<Node> blocks;
    for (const QString& line : lines) {
        if (blocks.empty() && line.trimmed().isEmpty()) {
            continue;
        }
        Node paragraph = Node::make(NodeType::Paragraph);
        if (!line.isEmpty()) {
            paragraph.content.push_back(Node::makeText(line));
        }
        blocks.push_back(std::move(paragraph));
    }
    return blocks;
}

QStringList blocksLines(const std::vector<Node>& blocks, const QString& indent, bool tight);

// One block as plain-text lines, each beginning with `indent`; none for an empty textblock.
QStringList blockLines(const Node& block, const QString& indent)
{
    switch (block.type) {
    case NodeType::Blockquote:
        return blocksLines(block.content, indent, false);
    case NodeType::BulletList:
    case NodeType::OrderedList: {
        QStringList lines;
        qint64 number = block.start;
        for (const Node& item : block.content) {
            const QString marker = block.type == NodeType::OrderedList
                ? QString::number(number++) + QStringLiteral(". ")
                : QStringLiteral("- ");
            const QString inner = indent + QString(marker.size(), QLatin1Char(' '));
            QStringList itemLines = blocksLines(item.content, inner, true);
            if (itemLines.isEmpty()) {
                itemLines << QString();
            }
            itemLines[0]
                = indent + marker + itemLines[0].mid(itemLines[0].startsWith(inner) ? inner.size() : 0);
            lines += itemLines;
        }
        return lines;
    }
    case NodeType::HorizontalRule:
        return { indent + QStringLiteral("---") };
    default:
        break;
    }
    const QString text = plainText(block);
    if (text.isEmpty()) {
        return {};
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (!line.isEmpty()) {
            line.prepend(indent); // an empty line inside a list item stays empty
        }
    }
    return lines;
}

// Blocks one after another, apart by a blank line unless `tight` (the blocks of one list item).
QStringList blocksLines(const std::vector<Node>& blocks, const QString& indent, bool tight)
{
    QStringList out;
    for (const Node& block : blocks) {
        const QStringList lines = blockLines(block, indent);
        if (lines.isEmpty()) {
            continue;
        }
        if (!out.isEmpty() && !tight) {
            out << QString();
        }
        out += lines;
    }
    return out;
}

QString plainTextFile(const Node& doc)
{
    return blocksLines(doc.content, QString(), false).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

namespace {
// A cheap floor of the save request's length: every node is written as at least an object with its
// type, every text at least as long as its UTF-16 length. A note over the limit by this count is
// refused without encoding it (which takes seconds for tens of megabytes).
qint64 saveRequestFloor(const Node& doc)
{
    qint64 bytes = 0;
    std::vector<const Node*> pending { &doc };
    while (!pending.empty()) {
        const Node* node = pending.back();
        pending.pop_back();
        bytes += 16 + node->text.size();
        for (const Node& child : node->content) {
            pending.push_back(&child);
        }
    }
    return bytes;
}
} // namespace

qint64 NoteFileFormat::saveRequestBytes(const QString& title, const Node& doc)
{
    // What NotesService sends: {"id":…,"content":<storage text>}. An id is a number or a short
    // string; 64 bytes hold any the server hands out.
    Json body = Json::object();
    body["id"] = 0;
    body["content"] = encodeStorageText(title, encodeDocumentText(doc)).toStdString();
    return qint64(dumpJson(body).size()) + 64;
}

std::optional<NoteFileKind> NoteFileFormat::kindOf(const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("text")) {
        return NoteFileKind::PlainText;
    }
    if (suffix == QLatin1String("md") || suffix == QLatin1String("markdown")) {
        return NoteFileKind::Markdown;
    }
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm")) {
        return NoteFileKind::Html;
    }
    if (suffix == QLatin1String("docx")) {
        return NoteFileKind::Docx;
    }
    return std::nullopt;
}

QString NoteFileFormat::suffixOf(NoteFileKind kind)
{
    switch (kind) {
    case NoteFileKind::PlainText:
        return QStringLiteral("txt");
    case NoteFileKind::Markdown:
        return QStringLiteral("md");
    case NoteFileKind::Html:
        return QStringLiteral("html");
    case NoteFileKind::Docx:
        return QStringLiteral("docx");
    }
    return {};
}

std::optional<QString> NoteFileFormat::decodeText(const QByteArray& bytes)
{
    std::optional<QStringConverter::Encoding> encoding;
    if (bytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
    } else if (bytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
    } else {
        encoding = QStringConverter::Utf8;
    }
    // An odd length of UTF-16 ends in half a character, which the decoder would drop unnoticed.
    if (*encoding != QStringConverter::Utf8 && bytes.size() % 2 != 0) {
        return std::nullopt;
    }
    QStringDecoder decoder(*encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    if (text.startsWith(QChar(0xFEFF))) {
        text.remove(0, 1);
    }
    if (text.contains(QChar(0))) {
        return std::nullopt;
    }
    return text;
}

std::optional<ImportedNote> NoteFileFormat::read(
    const QByteArray& bytes, NoteFileKind kind, const QString& fallbackTitle, NoteImportError* error)
{
    auto fail = [error](NoteImportError why) {
        if (error) {
            *error = why;
        }
        return std::optional<ImportedNote>();
    };
    std::vector<Node> blocks;
    if (kind == NoteFileKind::Docx) {
        if (bytes.size() > kMaxDocxFileBytes) {
            return fail(NoteImportError::TooLarge);
        }
        DocxError docxError {};
        auto read = DocxReader::read(bytes, &docxError);
        if (!read) {
            switch (docxError) {
            case DocxError::Encrypted:
                return fail(NoteImportError::Encrypted);
            case DocxError::TooLarge:
                return fail(NoteImportError::PackageTooLarge);
            case DocxError::Damaged:
                break;
            }
            return fail(NoteImportError::Damaged);
        }
        blocks = std::move(*read);
    } else {
        if (bytes.size() > kMaxTextFileBytes) {
            return fail(NoteImportError::TooLarge);
        }
        const auto text = decodeText(bytes);
        if (!text) {
            return fail(NoteImportError::NotText);
        }
        switch (kind) {
        case NoteFileKind::PlainText:
            blocks = plainTextBlocks(*text);
            break;
        case NoteFileKind::Markdown:
            blocks = MarkdownReader::read(*text);
            break;
        case NoteFileKind::Html: {
            // A page this program wrote is read back exactly; any other page as pasted rich text.
            bool tooDeep = false;
            auto own = text->contains(kGeneratorMeta) ? NoteHtmlReader::read(*text, &tooDeep) : std::nullopt;
            if (tooDeep) {
                return fail(NoteImportError::TooDeep);
            }
            // The paste mapper would add the line end after </html> to the last block's text.
            blocks = own ? std::move(*own) : PasteMapper::fromHtml(text->trimmed());
            break;
        }
        case NoteFileKind::Docx:
            break;
        }
    }
    ImportedNote note;
    note.doc = asNote(std::move(blocks), fallbackTitle);
    // Never store what could not be read back: the depth first (reading and writing recurse), then
    // the tree as the notes service will read it, then the size the server takes.
    if (treeDepth(note.doc) > kMaxTreeDepth) {
        return fail(NoteImportError::TooDeep);
    }
    if (saveRequestFloor(note.doc) > kMaxSaveRequestBytes) {
        return fail(NoteImportError::TooLarge);
    }
    if (!decodeTree(encodeTree(note.doc))) {
        return fail(NoteImportError::Damaged);
    }
    note.title = titleOf(note.doc);
    if (saveRequestBytes(note.title, note.doc) > kMaxSaveRequestBytes) {
        return fail(NoteImportError::TooLarge);
    }
    return note;
}

std::optional<ImportedNote> NoteFileFormat::readFile(const QString& path, NoteImportError* error)
{
    const auto kind = kindOf(path);
    if (!kind) {
        if (error) {
            *error = NoteImportError::UnknownKind;
        }
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = NoteImportError::Unreadable;
        }
        return std::nullopt;
    }
    // Far beyond what a note may hold: refused without reading it.
    if (file.size() > (*kind == NoteFileKind::Docx ? kMaxDocxFileBytes : kMaxTextFileBytes)) {
        if (error) {
            *error = NoteImportError::TooLarge;
        }
        return std::nullopt;
    }
    return read(file.readAll(), *kind, QFileInfo(path).completeBaseName(), error);
}

QByteArray NoteFileFormat::write(const Node& doc, NoteFileKind kind)
{
    switch (kind) {
    case NoteFileKind::PlainText:
        return plainTextFile(doc).toUtf8();
    case NoteFileKind::Markdown: {
        // The empty paragraph every note keeps after its title is not written while nothing follows
        // it (reading puts it back).
        if (doc.content.size() == 2 && doc.content[1].type == NodeType::Paragraph
            && doc.content[1].content.empty()) {
            Node titleOnly = Node::make(NodeType::Doc, { doc.content.front() });
            return MarkdownWriter::write(titleOnly).toUtf8();
        }
        return MarkdownWriter::write(doc).toUtf8();
    }
    case NoteFileKind::Docx:
        return {}; // imported only
    case NoteFileKind::Html: {
        // The copy writer's markup, inside a page that says it is UTF-8, is marked as ours and
        // carries the title.
        QString body = clipboard::toHtml(doc.content);
        body.remove(0, QStringLiteral("<html>").size());
        body.chop(QStringLiteral("</html>").size());
        return (QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">") + kGeneratorMeta
            + QStringLiteral("<title>") + titleOf(doc).toHtmlEscaped() + QStringLiteral("</title></head>")
            + body + QStringLiteral("</html>\n"))
            .toUtf8();
    }
    }
    return {};
}

} // namespace kavro
