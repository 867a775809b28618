#pragma once
// The program's diagnostic log: one line per event, with a UTC timestamp, appended to a file in the
// user's data folder. The file is bounded: when a line would push it past the size limit, it is
// renamed to "<file>.1" (replacing an older one) and a fresh file starts, so at most about twice the
// limit is kept on disk. Safe to call from any thread.
//
// Never hand it a secret: callers keep tokens and login replies out of their messages. As a last
// guard, anything that follows "Bearer " on a line is blanked before it is written.
#include <QString>
#include <mutex>

namespace kavro {

class DiagnosticLog {
public:
    static constexpr qint64 kDefaultMaxBytes = 1024 * 1024;

    explicit DiagnosticLog(QString filePath, qint64 maxBytes = kDefaultMaxBytes);

    // <AppDataLocation>/diagnostic.log (the folder is created when the first line is written).
    static QString defaultFilePath();

    // `source` names the part of the program ("api", "update", ...); `message` is flattened to one line.
    void write(const QString& source, const QString& message);

    QString filePath() const { return m_filePath; }
    QString rotatedFilePath() const { return m_filePath + QStringLiteral(".1"); }

private:
    const QString m_filePath;
    const qint64 m_maxBytes;
    std::mutex m_mutex;
};

} // namespace kavro
