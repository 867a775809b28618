// Update archive extraction. On any bytes, into a fresh folder inside a sandbox that also holds a
// folder and file of its own: extraction never crashes, and after
// it the sandbox holds nothing new outside the target folder, the sandbox's own file is unchanged,
// the target holds no link and no more bytes than the cap. When the archive (read on its own with
// libzip) names an absolute path, a drive, a ".." step or a link, extraction fails; when extraction
// succeeds, every file it made is one of the archive's entries.
#include "FuzzCheck.h"
#include "host/ArchiveExtractor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <cstdint>
#include <zip.h>

using namespace kavro;

namespace {

const ExtractionLimits kLimits { .maxTotalBytes = 1 << 20, .maxEntries = 256 };
const QByteArray kSentinel = QByteArrayLiteral("the sandbox's own file");

struct Sandbox {
    QTemporaryDir root;
    QString target;
    QString outside;
    QString sentinel;

    Sandbox()
    {
        KAVRO_FUZZ_CHECK(root.isValid());
        target = root.filePath(QStringLiteral("target"));
        outside = root.filePath(QStringLiteral("outside"));
        sentinel = outside + QStringLiteral("/sentinel.txt");
        KAVRO_FUZZ_CHECK(QDir().mkpath(outside));
        QFile file(sentinel);
        KAVRO_FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(kSentinel) == kSentinel.size());
    }
};

Sandbox& sandbox()
{
    static Sandbox instance;
    return instance;
}

// What the archive says of itself, read without the extractor: its entry names, and whether one of
// them is a way out (absolute, drive or stream, "..") or a link. Nothing when libzip cannot open it.
struct Listing {
    bool opened = false;
    bool wayOut = false;
    QSet<QString> files; // cleaned relative paths of the file entries
};

Listing listArchive(const QByteArray& bytes)
{
    Listing listing;
    if (bytes.isEmpty()) {
        return listing;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source) {
            zip_source_free(source);
        }
        return listing;
    }
    listing.opened = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(archive, zip_uint64_t(i), 0);
        if (!raw) {
            continue;
        }
        const QString name = QString::fromUtf8(raw);
        QString slashed = name;
        slashed.replace(u'\\', u'/');
        const bool absolute = slashed.startsWith(u'/');
        const bool drive = name.contains(u':');
        const bool up = slashed.split(u'/').contains(QStringLiteral(".."));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        const bool link
            = zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000) == 0120000;
        listing.wayOut = listing.wayOut || absolute || drive || up || link;
        if (!slashed.endsWith(u'/')) {
            listing.files.insert(QDir::cleanPath(slashed));
        }
    }
    zip_discard(archive);
    return listing;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sandbox& box = sandbox();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    KAVRO_FUZZ_CHECK(QDir().mkpath(box.target));

    const auto result = archive::extractZip(bytes, box.target, kLimits);
    const Listing listing = listArchive(bytes);
    if (listing.wayOut) {
        KAVRO_FUZZ_CHECK(!result);
    }
    if (result) {
        KAVRO_FUZZ_CHECK(listing.opened);
    }

    // The walk: nothing new beside the target, no link in it, no more bytes than the cap.
    const QString rootPath = QDir(box.root.path()).absolutePath();
    const QString targetPrefix = QDir(box.target).absolutePath() + u'/';
    const QSet<QString> allowed { QDir(box.target).absolutePath(), QDir(box.outside).absolutePath(),
        QFileInfo(box.sentinel).absoluteFilePath() };
    qint64 total = 0;
    QDirIterator walk(rootPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo info(walk.next());
        const QString path = info.absoluteFilePath();
        if (!path.startsWith(targetPrefix)) {
            if (!allowed.contains(path)) {
                std::fprintf(stderr, "written outside the target folder: %s\n", qPrintable(path));
            }
            KAVRO_FUZZ_CHECK(allowed.contains(path));
            continue;
        }
        KAVRO_FUZZ_CHECK(!info.isSymLink());
        if (info.isFile()) {
            total += info.size();
            if (result) {
                KAVRO_FUZZ_CHECK(listing.files.contains(path.mid(targetPrefix.size())));
            }
        }
    }
    KAVRO_FUZZ_CHECK(total <= kLimits.maxTotalBytes);
    QFile sentinel(box.sentinel);
    KAVRO_FUZZ_CHECK(sentinel.open(QIODevice::ReadOnly) && sentinel.readAll() == kSentinel);

    KAVRO_FUZZ_CHECK(QDir(box.target).removeRecursively());
    return 0;
}
