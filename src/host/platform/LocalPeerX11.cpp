// The Linux build (the platform list named after X11): the kernel's record of the connecting process.
#include "host/platform/LocalPeer.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace kavro {

std::optional<bool> localPeerIsSameUserX11(qintptr socketDescriptor)
{
    ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (socketDescriptor < 0
        || getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof(credentials)) {
        return false; // unknown peer: treated as someone else
    }
    return credentials.uid == geteuid();
}

} // namespace kavro
