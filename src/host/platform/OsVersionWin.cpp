// Windows: the Qt-facing side of the RtlGetVersion reading.
#include "host/platform/OsVersion.h"
#include "host/platform/WindowsVersionWin.h"

namespace kavro {

QString windowsVersionText()
{
    return QString::fromStdWString(win::rtlVersionText());
}

} // namespace kavro
