#pragma once
// The host's two version readings for the About page: the program's version (the built-in
// configuration's) and the operating system's (host/platform/OsVersion). Both are asynchronous: the
// system's is read on a worker thread, and each answer reaches `context` on the GUI thread later,
// unless the context is gone by then.
#include "host/Result.h"

#include <QObject>
#include <QThreadPool>
#include <functional>

namespace kavro {

class SystemVersion : public QObject {
    Q_OBJECT
public:
    using Reader = std::function<Result<QString>()>;

    // `systemReader` runs on a worker thread; by default it is the platform's reading.
    explicit SystemVersion(QString programVersion, Reader systemReader = {}, QObject* parent = nullptr);
    ~SystemVersion() override;

    void readProgramVersion(QObject* context, Callback<QString> done);
    void readSystemVersion(QObject* context, Callback<QString> done);

private:
    QString m_programVersion;
    Reader m_systemReader;
    QThreadPool m_pool;
};

} // namespace kavro
