// A connection's life: admitted if few enough are reading, read through a deadline stream,
// answered once, closed.
#include "host/web/guarded_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "host/components/mail/loopback_peer.h"

namespace host::web {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kWriteWait{5000};  // a reader that takes nothing for this long is gone

// The counter slot of the connection served by this thread, released once its request is read.
thread_local std::atomic<int>* t_reading = nullptr;

// The socket read with a deadline for the whole request, not only for each read: a client
// that sends a byte now and then cannot hold the connection beyond it.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(socket_t fd, Clock::time_point read_deadline) : fd_(fd), read_deadline_(read_deadline) {}

  bool is_readable() const override { return start_ < end_ || wait_for(POLLIN, read_deadline_); }
  bool is_writable() const override { return wait_for(POLLOUT, Clock::now() + kWriteWait); }

  ssize_t read(char* ptr, size_t size) override {
    if (start_ == end_) {
      if (!wait_for(POLLIN, read_deadline_)) return -1;
      ssize_t n;
      do n = ::recv(fd_, buffer_, sizeof buffer_, 0);
      while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      start_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    std::size_t count = std::min(size, end_ - start_);
    std::memcpy(ptr, buffer_ + start_, count);
    start_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n;
    do n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(::getsockname, ip, port); }
  socket_t socket() const override { return fd_; }

 private:
  bool wait_for(short events, Clock::time_point deadline) const {
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_, events, 0};
      int n = ::poll(&p, 1, static_cast<int>(left));
      if (n < 0 && errno == EINTR) continue;
      return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
  }

  void address_of(int (*get)(int, sockaddr*, socklen_t*), std::string& ip, int& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (get(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) return;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) ip = text;
    port = ntohs(address.sin_port);
  }

  socket_t fd_;
  Clock::time_point read_deadline_;
  char buffer_[16384];
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

GuardedHttpServer::GuardedHttpServer(std::chrono::milliseconds read_limit, int max_reading, int threads)
    : read_limit_(read_limit), max_reading_(max_reading) {
  // The library owns the queue it is given and deletes it when its loop ends.
  new_task_queue = [threads] { return std::make_unique<httplib::ThreadPool>(static_cast<size_t>(threads)).release(); };
}

void GuardedHttpServer::cut_reads() {
  std::lock_guard lock(mutex_);
  cut_ = true;
  for (socket_t sock : open_) ::shutdown(sock, SHUT_RD);
}

void GuardedHttpServer::request_read() {
  if (t_reading == nullptr) return;
  t_reading->fetch_sub(1);
  t_reading = nullptr;
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
  bool answered = false;
  // Another local user has no business here: closed before a byte is read, so that neither its
  // requests nor its slow connections count against the user's own page.
  const std::optional<uid_t> peer = vnt::mail::loopback_peer_uid(sock);
  bool refused = peer && *peer != ::geteuid();
  {
    std::lock_guard lock(mutex_);
    refused = refused || cut_;
    if (!refused) open_.insert(sock);
  }
  if (refused) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return false;
  }
  if (reading_.fetch_add(1) < max_reading_) {
    t_reading = &reading_;
    DeadlineStream stream(sock, Clock::now() + read_limit_);
    bool closed = false;
    answered = process_request(stream, true, closed, nullptr);
    request_read();  // a request refused before its handler, or never read whole
  } else {
    reading_.fetch_sub(1);
  }
  {
    std::lock_guard lock(mutex_);
    open_.erase(sock);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return answered;
}

}  // namespace host::web
