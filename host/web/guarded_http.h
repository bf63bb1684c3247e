// The HTTP server of `vntemail ui`, hardened against what any local user can do to a port of
// 127.0.0.1: a connection from another local user (the owner of the peer socket) is closed
// unread; each connection carries one request, which must arrive whole (headers and body)
// within a time limit; only so many connections may be reading their request at once (all
// loopback peers share one address, so this bound is global; the peer that matters is the
// local user, sorted out first); the thread pool is large enough that the readers and the
// page's long polls leave threads for the pages.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>

namespace host::web {

class GuardedHttpServer : public httplib::Server {
 public:
  /// `read_limit`: the time a request has to arrive whole; `max_reading`: connections reading
  /// their request at once (a further one is closed unanswered); `threads`: the pool's size.
  GuardedHttpServer(std::chrono::milliseconds read_limit, int max_reading, int threads);

  /// Ends the reads in progress and refuses the connections still queued, so that stopping
  /// does not wait for slow clients' time limit; call after stop(). Answers still go out.
  void cut_reads();

  /// Called by a handler once its request has been read whole: its connection no longer counts
  /// among the readers. Does nothing outside a connection of this server.
  static void request_read();

 private:
  // One request, read through a stream that enforces the time limit, then the socket closed.
  bool process_and_close_socket(socket_t sock) override;

  std::chrono::milliseconds read_limit_;
  int max_reading_;
  std::atomic<int> reading_{0};
  std::mutex mutex_;           // guards the two below
  std::set<socket_t> open_;    // connections being served
  bool cut_ = false;           // cut_reads was called
};

}  // namespace host::web
