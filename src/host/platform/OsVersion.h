#pragma once
// The operating system's version text shown on the About page: on Windows "major.minor.build" from
// RtlGetVersion ("10.0.22631"), "Unknown" when that call is unavailable or fails; on Linux the
// distribution's name and the kernel release ("Debian GNU/Linux 12 (bookworm) 6.1.0-13-amd64").
// Reading it may touch the file system: call it off the GUI thread.
#include <QString>

namespace kavro {

QString operatingSystemVersion();

} // namespace kavro
