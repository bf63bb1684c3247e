// The written form of a message in an anonymous temporary file, so that transports
// stream it from disk instead of holding it in memory (not part of the public API).
#pragma once

#include "host/components/mail/message.h"

namespace vnt::mail::detail {

/// Owns the descriptor of an already-unlinked temporary file holding a written message.
class SpoolFile {
 public:
  SpoolFile() = default;
  SpoolFile(SpoolFile&& other) noexcept;
  SpoolFile& operator=(SpoolFile&&) = delete;
  ~SpoolFile();

  /// Writes `message` to a fresh temporary file, rewound for reading. Fails with write_failed.
  Result write(Message& message, LineEnding ending);

  int fd() const { return fd_; }
  long long size() const { return size_; }

 private:
  int fd_ = -1;
  long long size_ = 0;
};

}  // namespace vnt::mail::detail
