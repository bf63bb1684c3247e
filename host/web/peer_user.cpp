// The peer's socket is the line of /proc/net/tcp whose local address is our peer's address and
// whose remote address is ours; its uid column names its owner.
#include "host/web/peer_user.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace host::web {
namespace {

// An address as the table writes it: the 32 bits as stored, in hex, then the port.
std::string table_address(const sockaddr_in& a) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(a.sin_addr.s_addr),
                static_cast<unsigned>(ntohs(a.sin_port)));
  return text;
}

}  // namespace

std::optional<uid_t> loopback_peer_uid(int fd) {
  sockaddr_in mine{}, peer{};
  socklen_t length = sizeof mine;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &length) != 0 || mine.sin_family != AF_INET)
    return std::nullopt;
  length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET)
    return std::nullopt;
  const std::string local = table_address(peer), remote = table_address(mine);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column titles
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local_address, remote_address, state, queues, timer, retransmits;
    unsigned long uid = 0;
    if (!(fields >> slot >> local_address >> remote_address >> state >> queues >> timer >> retransmits >> uid)) continue;
    if (local_address == local && remote_address == remote) return static_cast<uid_t>(uid);
  }
  return std::nullopt;
}

}  // namespace host::web
