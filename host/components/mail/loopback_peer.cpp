/*
 * Finds the local user owning the client end of an accepted IPv4 TCP connection by asking the
 * kernel's sock_diag netlink interface about that socket. Both addresses come from getsockname and
 * getpeername, and the request swaps them, because the client's socket has our side as its
 * destination. One request is sent and one reply read; the first matching entry gives the uid, and
 * any failure along the way yields nullopt.
 */
#include "host/components/mail/loopback_peer.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vnt::mail {

std::optional<uid_t> loopback_peer_uid(int fd) {
  sockaddr_in local{}, peer{};
  socklen_t local_size = sizeof local, peer_size = sizeof peer;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 || local.sin_family != AF_INET ||
      peer.sin_family != AF_INET)
    return std::nullopt;
  // A fresh netlink socket for each call, closed once the single exchange is over, whatever its
  // outcome.
  const int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.request.sdiag_family = AF_INET;
  ask.request.sdiag_protocol = IPPROTO_TCP;
  // Every TCP state is asked, so a connection that is already closing is still found.
  ask.request.idiag_states = ~0u;
  // The client's own socket: its source is the peer's address, its destination ours.
  ask.request.id.idiag_sport = peer.sin_port;
  ask.request.id.idiag_dport = local.sin_port;
  ask.request.id.idiag_src[0] = peer.sin_addr.s_addr;
  ask.request.id.idiag_dst[0] = local.sin_addr.s_addr;
  ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<uid_t> uid;
  if (::sendto(nl, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) == sizeof ask) {
    alignas(nlmsghdr) char answer[8192];
    ssize_t n;
    // Only EINTR is retried; any other error leaves n negative, so the walk below never runs.
    while ((n = ::recv(nl, answer, sizeof answer, 0)) < 0 && errno == EINTR) {
    }
    for (auto* h = reinterpret_cast<nlmsghdr*>(answer); n > 0 && NLMSG_OK(h, static_cast<unsigned>(n));
         h = NLMSG_NEXT(h, n)) {
      // An error message (NLMSG_ERROR) or an entry too short for inet_diag_msg stops the walk and
      // leaves uid empty.
      if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) break;
      const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      // An entry counts only when its ports are the client's.
      if (m->id.idiag_sport == peer.sin_port && m->id.idiag_dport == local.sin_port) {
        uid = m->idiag_uid;
        break;
      }
    }
  }
  ::close(nl);
  return uid;
}

}  // namespace vnt::mail
