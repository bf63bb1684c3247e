// Which local user is at the other end of a loopback connection: the kernel's table of TCP
// sockets names the owner of the peer's socket.
#pragma once

#include <sys/types.h>

#include <optional>

namespace host::web {

/// The user id owning the peer socket of `fd`, a TCP connection accepted on a loopback address;
/// nullopt when it cannot be told (another kind of socket, no /proc/net/tcp, entry not found).
std::optional<uid_t> loopback_peer_uid(int fd);

}  // namespace host::web
