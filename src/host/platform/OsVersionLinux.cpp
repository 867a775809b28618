// Linux: the distribution's pretty name (os-release) and the kernel release.
#include "host/platform/OsVersion.h"

#include <QString>
#include <QSysInfo>

namespace kavro {

QString linuxVersionText()
{
    const QString name = QSysInfo::prettyProductName();
    const QString kernel = QSysInfo::kernelVersion();
    if (name.isEmpty() && kernel.isEmpty())
        return QStringLiteral("Unknown");
    return (name + u' ' + kernel).trimmed();
}

} // namespace kavro
