// The one place that chooses how a local socket's peer is identified.
#include "host/platform/LocalPeer.h"

namespace kavro {

#if defined(KAVRO_PLATFORM_X11)
std::optional<bool> localPeerIsSameUserX11(qintptr socketDescriptor);
#endif

std::optional<bool> localPeerIsSameUser(qintptr socketDescriptor)
{
#if defined(KAVRO_PLATFORM_X11)
    return localPeerIsSameUserX11(socketDescriptor);
#else
    // Windows: the pipe is created for its owner only (QLocalServer::UserAccessOption); no second check.
    Q_UNUSED(socketDescriptor);
    return std::nullopt;
#endif
}

} // namespace kavro
