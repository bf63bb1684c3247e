// Who is at the other end of a TCP connection accepted on 127.0.0.1: the user owning the
// client's socket, asked of the kernel (sock_diag), so that our loopback servers (the sign-in
// listener, `vntemail ui`) can refuse other local users.
#pragma once

#include <sys/types.h>

#include <optional>

namespace vnt::mail {

/// The user id owning the peer socket of the accepted IPv4 loopback connection `fd`;
/// nullopt when the kernel cannot tell (no sock_diag, the peer already gone).
std::optional<uid_t> loopback_peer_uid(int fd);

}  // namespace vnt::mail
