/*
 * Opens files with POSIX calls and explicit 0600 or 0700 modes, then sets the mode again with
 * fchmod or chmod, because the mode given to open applies only on creation and is reduced by the
 * umask. Failures are swallowed or returned, never thrown.
 */
#include "host/runtime/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace host {
namespace {

void make_private_file(const fs::path& path, bool create) {
  // Without `create`, a missing file stays missing because open fails and nothing is done; with
  // it, an empty file is made.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return;
  (void)::fchmod(fd, 0600);
  ::close(fd);
}

}  // namespace

void make_data_folder_private(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return;
  // Only a folder of our own is tightened; someone else's is left to its owner.
  struct stat st {};
  // Ownership is checked against the effective user id; a failed stat also stops here and leaves
  // the folder and its files as they are.
  if (::stat(folder.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return;
  (void)::chmod(folder.c_str(), 0700);
  const fs::path base(folder);
  make_private_file(base / "vntemail.sqlite", /*create=*/true);
  make_private_file(base / "vntemail.sqlite-wal", /*create=*/false);
  make_private_file(base / "vntemail.sqlite-shm", /*create=*/false);
}

std::FILE* open_private_log(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  (void)::fchmod(fd, 0600);
  std::FILE* file = ::fdopen(fd, "a");
  if (!file) ::close(fd);
  return file;
}

NewFile write_new_private_file(const std::string& path, std::string_view bytes, std::string& error) {
  // O_EXCL makes the open fail with EEXIST when the name is taken, and O_NOFOLLOW refuses a final
  // symbolic link, so an existing file is never written over.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) return NewFile::Exists;
  if (fd < 0) {
    error = "Le fichier " + path + " ne peut pas être créé : " + std::strerror(errno);
    return NewFile::Failed;
  }
  std::size_t written = 0;
  int write_errno = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that returns zero bytes sets no errno, so that case is reported as ENOSPC.
      write_errno = n < 0 ? errno : ENOSPC;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // A failed close counts as the error only when no write error came first, so the first cause is
  // the one named in `error`.
  if (::close(fd) != 0 && write_errno == 0) write_errno = errno;
  if (written != bytes.size() || write_errno != 0) {
    error = "Le fichier " + path + " n'a pas pu être écrit en entier : " + std::strerror(write_errno);
    std::error_code ec;
    fs::remove(path, ec);
    return NewFile::Failed;
  }
  return NewFile::Written;
}

}  // namespace host
