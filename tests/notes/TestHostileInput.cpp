// Hostile input over every parser of outside input: nesting 100 / 201 / 10⁴ / 10⁵ levels deep and
// sizes of 1 / 8 / 50 MB. Nothing crashes; each input either becomes a note that reads back with its
// text, or is refused with a reason. JSON texts (server replies, settings values, journal rows,
// stored documents) are refused beyond their bounds before any value is built.
#include "host/Json.h"
#include "host/SettingsDatabase.h"
#include "notes/DocxReader.h"
#include "notes/NoteDocument.h"
#include "notes/NoteFileFormat.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>
#include <zip.h>

using namespace kavro;

// Declaring NoteFileKind as a metatype lets it serve as a QTest column type through addColumn and
// QFETCH.
Q_DECLARE_METATYPE(kavro::NoteFileKind)

class TestHostileInput : public QObject {
    Q_OBJECT
private slots:
    void jsonWithinBounds_data();
    void jsonWithinBounds();
    void deepStoredDocumentReadsEmpty();
    void deepSettingsValueSurvivesReopening();
    void importedFile_data();
    void importedFile();
};

namespace {

QByteArray repeat(const QByteArray& unit, int times)
{
    return unit.repeated(times);
}

// For example, depth 3 gives "[[[]]]", three levels of arrays.
QByteArray nestedArrays(int depth)
{
    return repeat("[", depth) + repeat("]", depth);
}

// For example, depth 2 gives {"a":{"a":1}}, two levels of objects around one number.
QByteArray nestedObjects(int depth)
{
    return repeat("{\"a\":", depth) + "1" + repeat("}", depth);
}

// A list_content reply whose record carries a member nested `depth` objects deep.
QByteArray listReply(int depth)
{
    // The reply object, the items array and the record add three levels above the nested objects,
    // hence depth + 3 in the bound check.
    return "{\"code\":0,\"msg\":\"ok\",\"total_count\":1,\"items\":[{\"id\":1,\"content\":\"{}\",\"x\":"
        + nestedObjects(depth) + "}]}";
}

// A note document text nesting `depth` quotes around one paragraph.
QByteArray nestedDocument(int depth)
{
    // The doc object and its content array make two levels, and each quote adds an object and an
    // array. The paragraph, its content array and the text node add three more, so the total is 2
    // × depth + 5, which is 205 for depth 100.
    return "{\"type\":\"doc\",\"content\":[" + repeat("{\"type\":\"blockquote\",\"content\":[", depth)
        + "{\"type\":\"paragraph\",\"content\":[{\"type\":\"text\",\"text\":\"底\"}]}" + repeat("]}", depth)
        + "]}";
}

QByteArray ownPage(const QByteArray& body)
{
    // The body follows an h1 inside a page that carries the generator meta tag, the form the HTML
    // rows read as the program's own page.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"generator\" content=\"Kavro\">"
           "<title>t</title></head><body style=\"white-space:pre-wrap\"><h1>题</h1>"
        + body + "</body></html>\n";
}

// The archive is written into a memory buffer with libzip, and the finished bytes are then copied
// out.
QByteArray zipOf(const std::vector<std::pair<const char*, QByteArray>>& parts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    // The extra reference keeps out alive after zip_close frees the archive that took it, so its
    // bytes can still be read. zip_source_free drops that reference at the end.
    zip_source_keep(out);
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    // libzip reads the parts' bytes when the archive is written, at zip_close.
    std::vector<QByteArray> kept;
    kept.reserve(parts.size());
    for (const auto& [name, bytes] : parts) {
        kept.push_back(bytes);
        // The last argument, 0, tells libzip not to free the data, which stays owned by kept.
        zip_source_t* source
            = zip_source_buffer(archive, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
        zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    QByteArray result;
    // The written buffer is reopened, its size is found by seeking to the end, and it is read back
    // from the start in one call.
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    result.resize(qsizetype(size));
    zip_source_read(out, result.data(), zip_uint64_t(size));
    zip_source_close(out);
    zip_source_free(out);
    zip_error_fini(&error);
    return result;
}

const QByteArray kWordNs = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

QByteArray wordDocument(const QByteArray& body)
{
    return "<w:document " + kWordNs + "><w:body>" + body + "</w:body></w:document>";
}

QByteArray wordParagraph(const QByteArray& text)
{
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

// The walk is depth-first and matches text as a substring of any Text node.
bool containsText(const Node& node, const QString& text)
{
    if (node.type == NodeType::Text && node.text.contains(text)) {
        return true;
    }
    for (const Node& child : node.content) {
        if (containsText(child, text)) {
            return true;
        }
    }
    return false;
}

// A text file of `bytes` bytes: lines of Chinese and ASCII text.
QByteArray textOfSize(qint64 bytes, const QByteArray& linePrefix = {})
{
    // Only whole lines are added, so the result never exceeds bytes and falls short of it by less
    // than one line.
    const QByteArray line = linePrefix + "讲稿正文 script line 0123456789\n";
    QByteArray out;
    out.reserve(bytes + line.size());
    while (out.size() + line.size() <= bytes) {
        out += line; // whole lines: a cut would leave half a character, which is no text at all
    }
    return out;
}

// These are decimal megabytes: 8 * kMB is 8,000,000 bytes.
constexpr qint64 kMB = 1000 * 1000;

} // namespace

void TestHostileInput::jsonWithinBounds_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("maxDepth");
    QTest::addColumn<int>("refusal");
    const int ok = int(JsonRefusal::None);
    const int deep = int(JsonRefusal::TooDeep);
    const JsonLimits defaults;
    // For each depth, the expected refusal follows from the bound on the row. For example, a
    // document of depth 100 nests 205 levels, so it passes only if the settings bound is at least
    // 205.
    for (int depth : { 100, 201, 10000, 100000 }) {
        const int expected = depth <= defaults.maxDepth ? ok : deep;
        QTest::addRow("arrays %d, default bound", depth)
            << nestedArrays(depth) << defaults.maxDepth << expected;
        QTest::addRow("objects %d, default bound", depth)
            << nestedObjects(depth) << defaults.maxDepth << expected;
        QTest::addRow("list reply %d, reply bound", depth)
            << listReply(depth) << kServerReplyJsonLimits.maxDepth
            << (depth + 3 <= kServerReplyJsonLimits.maxDepth ? ok : deep);
        QTest::addRow("document %d, settings bound", depth)
            << nestedDocument(depth) << kSettingsValueJsonLimits.maxDepth
            << (2 * depth + 5 <= kSettingsValueJsonLimits.maxDepth ? ok : deep);
    }
    // This input is refused as TooDeep although no closing brace appears anywhere. The same prefix
    // at 100 levels reaches the end of input and is refused as Malformed, so depth is refused
    // while reading.
    QTest::newRow("unclosed 10⁵ objects") << repeat("{\"a\":", 100000) << defaults.maxDepth << deep;
    QTest::newRow("unclosed 100 objects")
        << repeat("{\"a\":", 100) << defaults.maxDepth << int(JsonRefusal::Malformed);
    QTest::newRow("a journal row's id nested 10")
        << nestedArrays(10) << kJournalRowJsonLimits.maxDepth << deep;
}

void TestHostileInput::jsonWithinBounds()
{
    QFETCH(QByteArray, text);
    QFETCH(int, maxDepth);
    QFETCH(int, refusal);
    JsonRefusal why = JsonRefusal::None;
    // The byte bound is 64 << 20, which is 67,108,864 bytes and far above every text here, so only
    // maxDepth decides.
    const auto value
        = parseBoundedJson(text.toStdString(), JsonLimits { std::size_t(64) << 20, maxDepth }, &why);
    QCOMPARE(int(why), refusal);
    // A value comes back exactly when no refusal reason was set.
    QCOMPARE(value.has_value(), refusal == int(JsonRefusal::None));
    if (value) {
        // Copying and dumping an accepted value walks its whole depth twice, and both dumps must
        // have the same length.
        const Json copy = *value; // walking a value that was let in is safe
        QCOMPARE(dumpJson(copy).size(), dumpJson(*value).size());
    }
}

void TestHostileInput::deepStoredDocumentReadsEmpty()
{
    // A stored document text nested beyond what is read: the note opens empty, nothing crashes.
    for (int depth : { 100, 201, 10000, 100000 }) {
        // readTreeForDisplay gets emptyEditorDocument as its fallback. Below kMaxTreeDepth the
        // text "底" survives; otherwise that fallback comes back whole.
        const Json decoded = decodeDocumentText(QString::fromUtf8(nestedDocument(depth)));
        const Node tree = readTreeForDisplay(decoded, emptyEditorDocument());
        if (depth < kMaxTreeDepth) {
            QVERIFY2(containsText(tree, QStringLiteral("底")), qPrintable(QString::number(depth)));
        } else {
            QVERIFY2(tree == emptyEditorDocument(), qPrintable(QString::number(depth)));
        }
    }
    // Too long for the default bound: refused as text, the note opens empty.
    const QByteArray huge = "\"" + QByteArray(int(JsonLimits {}.maxBytes), 'a') + "\"";
    JsonRefusal why = JsonRefusal::None;
    // maxBytes letters plus the two quotes make a JSON string two bytes over the default bound.
    QVERIFY(!parseBoundedJson(huge.toStdString(), JsonLimits {}, &why));
    QCOMPARE(why, JsonRefusal::TooLarge);
}

void TestHostileInput::deepSettingsValueSurvivesReopening()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.sqlite3"));
    // The value nested 100,000 deep is written beside an ordinary key, and flush must report
    // success before the database closes at the end of the block.
    const std::string deep = nestedArrays(100000).toStdString();
    {
        SettingsDatabase db(path);
        QVERIFY(db.isAvailable());
        db.write(nullptr, "note", deep);
        db.write(nullptr, "fontSize", "48");
        QVERIFY(db.flush());
    }
    // Read back at start: the deep value is kept as stored text and reads as no value.
    SettingsDatabase db(path);
    // A second SettingsDatabase on the same file must read both values back exactly as the stored
    // text.
    QVERIFY(db.isAvailable());
    QCOMPARE(db.read("note").value_or(std::string()), deep);
    QCOMPARE(db.read("fontSize").value_or(std::string()), std::string("48"));
}

void TestHostileInput::importedFile_data()
{
    QTest::addColumn<NoteFileKind>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("error"); // -1: a note is made
    QTest::addColumn<QString>("keptText");
    const int made = -1;
    for (int depth : { 100, 201, 10000, 100000 }) {
        // Markdown flattens what lies deeper than a note may be: the text is all kept.
        QTest::addRow("md: %d nested \"- \"", depth)
            << NoteFileKind::Markdown << repeat("- ", depth) + "最里面\n"
            << made << QStringLiteral("最里面");
        QTest::addRow("md: %d nested \"> \"", depth)
            << NoteFileKind::Markdown << repeat("> ", depth) + "最里面\n"
            << made << QStringLiteral("最里面");
        // Each repetition of "1. > " opens a list item and a quote, so depth / 2 repetitions nest
        // about depth markers.
        QTest::addRow("md: %d nested \"1. \" then \"> \"", depth)
            << NoteFileKind::Markdown << repeat("1. > ", depth / 2) + "最里面\n"
            << made << QStringLiteral("最里面");
        // Our own HTML page is read exactly or not at all: deeper than a note may be is refused.
        const bool fits = depth + 2 <= kMaxTreeDepth;
        QTest::addRow("own html: %d nested quotes", depth)
            << NoteFileKind::Html
            << ownPage(repeat("<blockquote>", depth) + "<p>最里面</p>" + repeat("</blockquote>", depth))
            << (fits ? made : int(NoteImportError::TooDeep)) << QStringLiteral("最里面");
        // Word is read as a stream: nesting costs nothing.
        QTest::addRow("docx: %d nested content controls", depth)
            << NoteFileKind::Docx
            << zipOf({ { "word/document.xml",
                   wordDocument(repeat("<w:sdt><w:sdtContent>", depth) + wordParagraph("最里面")
                       + repeat("</w:sdtContent></w:sdt>", depth)) } })
            << made << QStringLiteral("最里面");
    }
    const int tooLarge = int(NoteImportError::TooLarge);
    // Plain text and Markdown are turned into notes at 1 MB and refused as TooLarge at 8 MB and 50
    // MB.
    QTest::newRow("txt: 1 MB") << NoteFileKind::PlainText << textOfSize(1 * kMB) << made
                               << QStringLiteral("讲稿正文");
    QTest::newRow("txt: 8 MB") << NoteFileKind::PlainText << textOfSize(8 * kMB) << tooLarge << QString();
    QTest::newRow("txt: 50 MB") << NoteFileKind::PlainText << textOfSize(50 * kMB) << tooLarge << QString();
    QTest::newRow("md: 1 MB") << NoteFileKind::Markdown << textOfSize(1 * kMB, "- ") << made
                              << QStringLiteral("讲稿正文");
    QTest::newRow("md: 8 MB") << NoteFileKind::Markdown << textOfSize(8 * kMB, "- ") << tooLarge << QString();
    QTest::newRow("md: 50 MB") << NoteFileKind::Markdown << textOfSize(50 * kMB, "> ") << tooLarge
                               << QString();
    // This row puts 40,000 short paragraphs in one document part, and the reader must turn them
    // into a note.
    QTest::newRow("docx: 1 MB of text")
        << NoteFileKind::Docx
        << zipOf({ { "word/document.xml",
               wordDocument(repeat(wordParagraph("讲稿正文 script line"), 40000)) } })
        << made << QStringLiteral("讲稿正文");
    QTest::newRow("docx: 8 MB of text")
        << NoteFileKind::Docx
        << zipOf({ { "word/document.xml",
               wordDocument(
                   repeat(wordParagraph(QByteArray("讲稿正文 script line ").repeated(120)), 3000)) } })
        << tooLarge << QString();
    // 70 << 20 blanks, which is 73,400,320 bytes, compress to a small part, which the reader
    // refuses as PackageTooLarge.
    QTest::newRow("docx: zip bomb (70 MB of blanks in 70 KB)")
        << NoteFileKind::Docx
        << zipOf({ { "word/document.xml", wordDocument(wordParagraph(QByteArray(70 << 20, ' '))) } })
        << int(NoteImportError::PackageTooLarge) << QString();
    // The 28 bytes hold the 14 UTF-16 code units of "EncryptionInfo", without a terminator, placed
    // after the zero-padded header.
    QTest::newRow("docx: encrypted (an OLE compound file with EncryptionInfo)")
        << NoteFileKind::Docx
        << QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0')
            + QByteArray(reinterpret_cast<const char*>(u"EncryptionInfo"), 28)
        << int(NoteImportError::Encrypted) << QString();
    // The same header with only zeros after it is refused as Damaged rather than Encrypted.
    QTest::newRow("docx: an old .doc (compound file without encryption)")
        << NoteFileKind::Docx << QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(1024, '\0')
        << int(NoteImportError::Damaged) << QString();
    QTest::newRow("docx: malformed XML")
        << NoteFileKind::Docx
        << zipOf({ { "word/document.xml", "<w:document " + kWordNs + "><w:body><w:p>" } })
        << int(NoteImportError::Damaged) << QString();
    QTest::newRow("docx: no document part") << NoteFileKind::Docx << zipOf({ { "word/other.xml", "<x/>" } })
                                            << int(NoteImportError::Damaged) << QString();
    // The archive cut to its first 60 bytes is refused as Damaged.
    QTest::newRow("docx: truncated")
        << NoteFileKind::Docx << zipOf({ { "word/document.xml", wordDocument(wordParagraph("x")) } }).left(60)
        << int(NoteImportError::Damaged) << QString();
    // The length 4 is given outright, so the array holds just these four bytes.
    QTest::newRow("docx: not a zip") << NoteFileKind::Docx << QByteArray("PK\x03\x04", 4)
                                     << int(NoteImportError::Damaged) << QString();
}

void TestHostileInput::importedFile()
{
    QFETCH(NoteFileKind, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, error);
    QFETCH(QString, keptText);
    // -1 is no reason the rows expect, so a refusal that sets none shows in the failure message as
    // -1.
    NoteImportError why = static_cast<NoteImportError>(-1);
    QElapsedTimer timer;
    timer.start();
    const auto note = NoteFileFormat::read(bytes, kind, QStringLiteral("文件"), &why);
    // The elapsed time is only logged, one line per row, and is not compared with any limit.
    qInfo("%s: %lld ms", QTest::currentDataTag(), timer.elapsed());
    if (error != -1) {
        QVERIFY(!note);
        QCOMPARE(int(why), error);
        return;
    }
    QVERIFY2(note, qPrintable(QStringLiteral("refused: %1").arg(int(why))));
    // A note that can be stored and read back, with its text.
    QVERIFY(treeDepth(note->doc) <= kMaxTreeDepth);
    // An accepted note must stay within kMaxTreeDepth and survive encoding and decoding unchanged.
    // It must also keep the row's text and fit within a save request.
    const auto reread = decodeTree(decodeDocumentText(encodeDocumentText(note->doc)));
    QVERIFY(reread.has_value());
    QVERIFY(*reread == note->doc);
    QVERIFY(containsText(*reread, keptText));
    QVERIFY(NoteFileFormat::saveRequestBytes(note->title, note->doc) <= NoteFileFormat::kMaxSaveRequestBytes);
}

QTEST_MAIN(TestHostileInput)
#include "TestHostileInput.moc"
