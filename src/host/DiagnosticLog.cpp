/*
 * Appends one timestamped line per call to a log file, and first moves the file to a single backup
 * when the new line would push it past the size bound. The line is built and redacted before the
 * lock is taken. The rotation check, folder creation and append run under the mutex, so two
 * writers in this process never rotate at once.
 */
#include "host/DiagnosticLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kavro {

DiagnosticLog::DiagnosticLog(QString filePath, qint64 maxBytes)
    : m_filePath(std::move(filePath))
    , m_maxBytes(qMax<qint64>(maxBytes, 256))
{
}

QString DiagnosticLog::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/diagnostic.log");
}

static QString oneLine(const QString& source, const QString& message)
{
    QString text = message;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A credential that slipped into a message must not reach the disk.
    static const QRegularExpression bearer(
        QStringLiteral("(Bearer\\s+)\\S+"), QRegularExpression::CaseInsensitiveOption);
    text.replace(bearer, QStringLiteral("\\1<redacted>"));
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + source
        + QStringLiteral(": ") + text + QLatin1Char('\n');
}

void DiagnosticLog::write(const QString& source, const QString& message)
{
    const QByteArray line = oneLine(source, message).toUtf8();
    std::lock_guard lock(m_mutex);

    QFileInfo info(m_filePath);
    QDir().mkpath(info.absolutePath());
    if (info.exists() && info.size() > 0 && info.size() + line.size() > m_maxBytes) {
        QFile::remove(rotatedFilePath());
        QFile::rename(m_filePath, rotatedFilePath());
    }
    QFile file(m_filePath);
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly)) {
        return; // a log that cannot be written must never break the program
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(line);
}

} // namespace kavro
