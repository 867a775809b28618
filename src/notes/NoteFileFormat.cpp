#include "notes/NoteFileFormat.h"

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

} // namespace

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
    const auto text = decodeText(bytes);
    if (!text) {
        if (error) {
            *error = NoteImportError::NotText;
        }
        return std::nullopt;
    }
    std::vector<Node> blocks;
    switch (kind) {
    case NoteFileKind::PlainText:
        blocks = plainTextBlocks(*text);
        break;
    case NoteFileKind::Markdown:
        blocks = MarkdownReader::read(*text);
        break;
    case NoteFileKind::Html: {
        // A page this program wrote is read back exactly; any other page as pasted rich text.
        auto own = text->contains(kGeneratorMeta) ? NoteHtmlReader::read(*text) : std::nullopt;
        // The paste mapper would add the line end after </html> to the last block's text.
        blocks = own ? std::move(*own) : PasteMapper::fromHtml(text->trimmed());
        break;
    }
    }
    ImportedNote note;
    note.doc = asNote(std::move(blocks), fallbackTitle);
    note.title = titleOf(note.doc);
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
    return read(file.readAll(), *kind, QFileInfo(path).completeBaseName(), error);
}

QByteArray NoteFileFormat::write(const Node& doc, NoteFileKind kind)
{
    switch (kind) {
    case NoteFileKind::PlainText:
        return (clipboard::toPlainText(doc.content) + QLatin1Char('\n')).toUtf8();
    case NoteFileKind::Markdown:
        return MarkdownWriter::write(doc).toUtf8();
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
