/*
 * Implements the update tests' helpers: options with a fixed installed version and executable
 * path, a minisign key pair and signatures made by running the minisign command inside a temporary
 * folder, ZIP archives written with libzip to a temporary file and read back, and recorders that
 * keep hand-off requests and process calls instead of acting on them.
 */
#include "UpdateTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <zip.h>

namespace kavro::test {

UpdateServiceOptions updateOptions(
    const QString& manifestUrl, const QString& publicKey, const QString& temporaryFolder)
{
    UpdateServiceOptions options;
    options.manifestUrl = manifestUrl;
    options.publicKey = publicKey;
    options.currentVersion = QStringLiteral("0.0.10");
    options.executablePath = QStringLiteral("/opt/kavro/kavro-teleprompter");
    options.temporaryFolder = temporaryFolder;
    return options;
}

namespace {

// Fails if minisign does not start within 10 s, or does not exit normally with code 0 within 30 s;
// standard input is closed at once, so the command gets no input.
bool runMinisign(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("minisign"), arguments);
    if (!process.waitForStarted(10000))
        return false;
    process.closeWriteChannel();
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace

MinisignKey::MinisignKey()
{
    // The public key goes to key.pub and the secret key to key.key in the temporary folder; valid
    // stays false if the folder or the command failed.
    m_valid = m_dir.isValid()
        && runMinisign({ QStringLiteral("-G"), QStringLiteral("-W"), QStringLiteral("-p"),
            m_dir.filePath(QStringLiteral("key.pub")), QStringLiteral("-s"), secretKeyPath() });
}

QByteArray MinisignKey::publicKeyText() const
{
    QFile file(m_dir.filePath(QStringLiteral("key.pub")));
    // An unreadable file gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString MinisignKey::publicKeyBase64() const
{
    return QString::fromLatin1(publicKeyText().toBase64());
}

QString MinisignKey::secretKeyPath() const
{
    return m_dir.filePath(QStringLiteral("key.key"));
}

QByteArray MinisignKey::sign(const QByteArray& data, bool legacy, const QString& trustedComment) const
{
    // The counter is shared by all keys, so each call writes its own data-N file and never
    // overwrites an earlier input or its .minisig.
    static int counter = 0;
    const QString file = m_dir.filePath(QStringLiteral("data-%1").arg(++counter));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return {};
    out.close();
    // -m names the file to sign and -x where its signature goes; -l selects legacy mode and -t
    // sets the trusted comment.
    QStringList arguments { QStringLiteral("-S"), QStringLiteral("-s"), secretKeyPath(), QStringLiteral("-m"),
        file, QStringLiteral("-x"), file + QStringLiteral(".minisig") };
    if (legacy)
        arguments << QStringLiteral("-l");
    if (!trustedComment.isEmpty())
        arguments << QStringLiteral("-t") << trustedComment;
    if (!runMinisign(arguments))
        return {};
    QFile signature(file + QStringLiteral(".minisig"));
    return signature.open(QIODevice::ReadOnly) ? signature.readAll() : QByteArray();
}

QString MinisignKey::signatureBase64(const QByteArray& data, bool legacy) const
{
    return QString::fromLatin1(sign(data, legacy).toBase64());
}

QByteArray makeZip(const QList<ZipEntry>& entries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("archive.zip"));
    int error = 0;
    // ZIP_TRUNCATE makes the archive start empty even if the file exists.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return {};
    for (const ZipEntry& entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        zip_int64_t index = -1;
        if (entry.directory) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source
                = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            // A source that failed to be added still belongs to the caller and is freed here.
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0) {
            zip_discard(archive);
            return {};
        }
        if (entry.symlink)
            zip_file_set_external_attributes(
                archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(0120777) << 16);
    }
    // Entries are written only at zip_close; when it fails the archive is still open, so it is
    // discarded.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        return {};
    }
    // The file lives in dir, which is removed when dir goes out of scope, so its bytes are read
    // before returning.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Result<QString> RecordingHandoff::start(const InstallerRequest& request)
{
    // Each request is recorded under the mutex that requests() also takes, including one that is
    // then refused.
    QMutexLocker lock(&m_mutex);
    m_requests << request;
    if (!m_refusal.isEmpty())
        return Result<QString>::failure(m_refusal);
    return Result<QString>::success(QStringLiteral("recorded"));
}

QList<InstallerRequest> RecordingHandoff::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

// Records the program and arguments and reports canStart, so a test can make a launch fail.
bool RecordingProcess::startDetached(const QString& program, const QStringList& arguments)
{
    started.append({ program, arguments });
    return canStart;
}

} // namespace kavro::test
