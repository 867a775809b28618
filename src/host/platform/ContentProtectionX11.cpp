// X11 has no way to keep a window out of other clients' captures: any client may read any window's
// pixels (GetImage, XComposite). The prompter window therefore stays visible to capture here; the
// request still succeeds, as it does on a Windows version without WDA_EXCLUDEFROMCAPTURE, and answers
// that exclusion is unavailable, so the prompter can say so.
#include "host/platform/ContentProtection.h"

namespace kavro {

std::unique_ptr<ContentProtection> createX11ContentProtection()
{
    return createUnavailableContentProtection(QStringLiteral(
        "X11 cannot exclude windows from screen capture: the window stays visible to capture"));
}

} // namespace kavro
