/*
 * Answers two version queries asynchronously. The program version, fixed at construction, is
 * posted back to the caller's context. The system version is read by the reader on a one-thread
 * pool, and the result is relayed to the context when done.
 */
#include "host/SystemVersion.h"

#include "host/CallRelay.h"
#include "host/platform/OsVersion.h"

namespace kavro {

SystemVersion::SystemVersion(QString programVersion, Reader systemReader, QObject* parent)
    : QObject(parent)
    , m_programVersion(std::move(programVersion))
    , m_systemReader(std::move(systemReader))
{
    if (!m_systemReader)
        m_systemReader = [] { return Result<QString>::success(operatingSystemVersion()); };
    // One thread, so that readings run one at a time in the order they were asked.
    m_pool.setMaxThreadCount(1);
}

SystemVersion::~SystemVersion()
{
    // Waits for queued readings, so that none is still running once this object is gone.
    m_pool.waitForDone();
}

void SystemVersion::readProgramVersion(QObject* context, Callback<QString> done)
{
    const QString version = m_programVersion;
    CallRelay::post(this, context, [done, version] {
        done(version.isEmpty() ? Result<QString>::failure(QStringLiteral("the program has no version"))
                               : Result<QString>::success(version));
    });
}

void SystemVersion::readSystemVersion(QObject* context, Callback<QString> done)
{
    // A placeholder that the worker overwrites before it fires the relay, so the callback sees the
    // real reading.
    auto answer = std::make_shared<Result<QString>>(Result<QString>::failure(QString()));
    CallRelay* relay = CallRelay::create(this, context, [done, answer] { done(*answer); });
    // Copied, so that the worker never touches this object's member.
    Reader reader = m_systemReader;
    m_pool.start([reader, answer, relay] {
        *answer = reader();
        relay->fire();
    });
}

} // namespace kavro
