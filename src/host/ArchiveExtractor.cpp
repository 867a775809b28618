/*
 * Unpacks a ZIP held in memory into a folder through libzip, in two passes. The first pass opens
 * the archive read-only with consistency checks. It then rejects the whole archive on an entry
 * count over the limit, an unreadable entry, a name entryNameProblem refuses, a Unix symbolic
 * link, or declared sizes summing past the cap. Only then does the second pass write. It rechecks
 * that each cleaned path stays under the folder, creates folders, and streams each file through
 * one 64 KiB buffer. A single byte counter runs across all files and enforces the cap on the bytes
 * actually inflated.
 */
#include "host/ArchiveExtractor.h"

#include <QDir>
#include <QFile>
#include <memory>
#include <vector>
#include <zip.h>

namespace kavro::archive {

namespace {

// zip_discard closes the archive without writing anything back, as fits one opened read-only.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Unix mode bits: the file-type field and its symbolic-link value, compared against the high 16
// bits of the external attributes.
constexpr quint32 kUnixFileTypeMask = 0170000;
constexpr quint32 kUnixSymlink = 0120000;

} // namespace

// An empty result means the name may be extracted. Only whole components are compared, so "a/../b"
// and "a\..\b" fail but "..x/b" and "a/./b" pass.
QString entryNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("an entry has no name");
    if (name.contains(QChar(0)))
        return QStringLiteral("an entry name contains a NUL character");
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        return QStringLiteral("the entry \"%1\" has an absolute path").arg(name);
    // A drive letter ("C:"), a drive-relative path or an alternate data stream on Windows.
    if (name.contains(u':'))
        return QStringLiteral("the entry \"%1\" names a drive or a stream").arg(name);
    // The backslash replacement works on a copy, so the message still quotes the name as given.
    const QStringList parts = QString(name).replace(u'\\', u'/').split(u'/');
    for (const QString& part : parts) {
        if (part == QStringLiteral(".."))
            return QStringLiteral("the entry \"%1\" leads out of the folder").arg(name);
    }
    return {};
}

Result<Unit> extractZip(const QByteArray& zipBytes, const QString& targetDir, const ExtractionLimits& limits)
{
    using R = Result<Unit>;
    // libzip reads zero bytes as an empty archive; for a download it means nothing usable arrived.
    if (zipBytes.isEmpty())
        return R::failure(QStringLiteral("the archive could not be read: it is empty"));
    zip_error_t error;
    zip_error_init(&error);
    // The last-but-one argument of 0 leaves the bytes owned by zipBytes, which outlives the
    // archive within this call.
    zip_source_t* source
        = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return R::failure(QStringLiteral("the archive could not be read"));
    }
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    // The archive takes over the source only when opening succeeds, so the source is freed here by
    // hand.
    if (!archive) {
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_source_free(source);
        zip_error_fini(&error);
        return R::failure(QStringLiteral("the archive could not be read: %1").arg(why));
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0)
        return R::failure(QStringLiteral("the archive could not be read"));
    if (count > limits.maxEntries)
        return R::failure(QStringLiteral("the archive holds more than %1 entries").arg(limits.maxEntries));

    // Every entry is checked before the first byte is written.
    struct Entry {
        zip_uint64_t index;
        QString name;
        bool directory;
    };
    std::vector<Entry> entries;
    qint64 declaredTotal = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            return R::failure(QStringLiteral("the archive's entry %1 could not be read").arg(i));
        const QString name = QString::fromUtf8(stat.name);
        if (const QString problem = entryNameProblem(name); !problem.isEmpty())
            return R::failure(QStringLiteral("the archive is unsafe: %1").arg(problem));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        // Attributes are examined only when they are readable and written by a Unix system.
        // Entries from other systems are never treated as links.
        if (zip_file_get_external_attributes(archive.get(), zip_uint64_t(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixFileTypeMask) == kUnixSymlink)
            return R::failure(QStringLiteral("the archive is unsafe: the entry \"%1\" is a link").arg(name));
        if (stat.valid & ZIP_STAT_SIZE) {
            // Each entry adds at most maxTotalBytes + 1, so the sum cannot overflow. An entry
            // declaring an enormous size fails at once. Entries without a declared size pass this
            // check and are caught by the byte count while inflating.
            declaredTotal
                += qint64(std::min<zip_uint64_t>(stat.size, zip_uint64_t(limits.maxTotalBytes) + 1));
            if (declaredTotal > limits.maxTotalBytes)
                return R::failure(
                    QStringLiteral("the archive unpacks to more than %1 bytes").arg(limits.maxTotalBytes));
        }
        // An entry counts as a folder only by its trailing separator.
        entries.push_back({ zip_uint64_t(i), name, name.endsWith(u'/') || name.endsWith(u'\\') });
    }

    const QDir root(targetDir);
    // The trailing '/' keeps a sibling such as "/tmp/out2" from matching the prefix of "/tmp/out".
    const QString rootPath = QDir::cleanPath(root.absolutePath()) + u'/';
    qint64 written = 0;
    std::vector<char> buffer(64 * 1024);
    for (const Entry& entry : entries) {
        QString relative = entry.name;
        relative.replace(u'\\', u'/');
        const QString path = QDir::cleanPath(rootPath + relative);
        // The checks above already exclude a way out; comparing the cleaned path keeps it so whatever
        // they might miss. "./" names the folder itself.
        const bool isRoot = path + u'/' == rootPath;
        if (isRoot && entry.directory)
            continue;
        if (isRoot || !path.startsWith(rootPath))
            return R::failure(
                QStringLiteral("the archive is unsafe: the entry \"%1\" leads out of the folder")
                    .arg(entry.name));
        if (entry.directory) {
            if (!QDir().mkpath(path))
                return R::failure(QStringLiteral("the folder \"%1\" could not be created").arg(path));
            continue;
        }
        // Parent folders are created because entries may name files without listing their folders.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return R::failure(QStringLiteral("the folder of \"%1\" could not be created").arg(path));
        std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive.get(), entry.index, 0));
        if (!in)
            return R::failure(QStringLiteral("the archive's entry \"%1\" could not be read: %2")
                                  .arg(entry.name, QString::fromUtf8(zip_strerror(archive.get()))));
        QFile out(path);
        // NewOnly fails on an existing path, so a name that appears twice in the archive fails at
        // its second copy.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return R::failure(
                QStringLiteral("the file \"%1\" could not be created (%2)").arg(path, out.errorString()));
        while (true) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n < 0)
                return R::failure(QStringLiteral("the archive's entry \"%1\" is damaged: %2")
                                      .arg(entry.name, QString::fromUtf8(zip_file_strerror(in.get()))));
            if (n == 0)
                break;
            // The counter is checked before each write, so a chunk that crosses the cap is never
            // written.
            written += n;
            if (written > limits.maxTotalBytes)
                return R::failure(
                    QStringLiteral("the archive unpacks to more than %1 bytes").arg(limits.maxTotalBytes));
            if (out.write(buffer.data(), n) != n)
                return R::failure(
                    QStringLiteral("the file \"%1\" could not be written (%2)").arg(path, out.errorString()));
        }
        // out closes when it leaves scope at the end of each iteration.
        if (!out.flush())
            return R::failure(QStringLiteral("the file \"%1\" could not be written").arg(path));
    }
    return R::success(Unit {});
}

} // namespace kavro::archive
