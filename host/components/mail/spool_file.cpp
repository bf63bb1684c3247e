/*
 * Writes a message into a temporary file that is unlinked at once and kept open by descriptor. Its
 * size and the rewound offset let callers stream the message from byte 0.
 */
#include "host/components/mail/spool_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vnt::mail::detail {

// The source gives up its descriptor, so only one object closes it.
SpoolFile::SpoolFile(SpoolFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }

SpoolFile::~SpoolFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result SpoolFile::write(Message& message, LineEnding ending) {
  const char* dir = std::getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/vntmail-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    return failure(write_failed, std::string("Fichier temporaire impossible à créer (") + std::strerror(errno) + ").");
  // Unlinked at once: nothing is left behind even if the process dies mid-send.
  ::unlink(name.c_str());
  // A second write replaces and closes the earlier file.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  if (Result r = message.write_to_fd(fd_, ending); !r.succeeded()) return r;
  // The size comes from the file itself after writing, and rewinding lets readers start at byte 0.
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)
    return failure(write_failed, std::string("Fichier temporaire illisible (") + std::strerror(errno) + ").");
  size_ = st.st_size;
  return {};
}

}  // namespace vnt::mail::detail
