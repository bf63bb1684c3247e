// The bytes of a message as it was sent, kept after the send so that a copy can be filed
// exactly as it left.
#pragma once

#include <unistd.h>

namespace vnt::mail {

/// Owns a descriptor of the (already unlinked) file of a sent message.
class SentBytes {
 public:
  SentBytes() = default;
  SentBytes(const SentBytes&) = delete;
  SentBytes& operator=(const SentBytes&) = delete;
  ~SentBytes() {
    if (fd_ >= 0) ::close(fd_);
  }

  /// Takes ownership of `fd` (read with pread, from offset 0) holding `size` bytes.
  void keep(int fd, long long size) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    size_ = size;
  }
  /// True once a sent message is kept.
  bool kept() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  long long size() const { return size_; }

 private:
  int fd_ = -1;
  long long size_ = 0;
};

}  // namespace vnt::mail
