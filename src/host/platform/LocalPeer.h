#pragma once
// Who is at the other end of a local socket (QLocalSocket's descriptor). Used before a request that
// arrives over the program's single-instance socket is acted upon.
#include <QtGlobal>
#include <optional>

namespace kavro {

// True when the peer runs as the same user as this process, false when it does not; nullopt when the
// platform cannot tell (there the socket's own access rule, owner only, is the check).
std::optional<bool> localPeerIsSameUser(qintptr socketDescriptor);

} // namespace kavro
