/*
 * Forwards the two process operations straight to Qt: starting a detached program and ending the
 * application's event loop.
 */
#include "host/ProcessControl.h"

#include <QCoreApplication>
#include <QProcess>

namespace kavro {

bool SystemProcessControl::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

void SystemProcessControl::exit(int code)
{
    QCoreApplication::exit(code);
}

} // namespace kavro
