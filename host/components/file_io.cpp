/*
 * Reads whole text files and writes files atomically through POSIX calls. Reading decodes to UTF-8
 * and falls back to Windows-1252. Writing puts the content in a temporary file in the target's
 * folder, keeping the target's permissions, then renames it over the target; with `durable`, both
 * the file and the folder are synced. Every failure comes back as a French message in `error`
 * together with a false result.
 */
#include "host/components/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"

namespace host {

bool read_text_file(const std::string& path, std::string& content, std::string& error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "Fichier illisible : " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  std::string data;
  struct stat st {};
  // open succeeds on a directory, so fstat is what refuses it. If fstat fails, the zeroed stat
  // skips both this check and the reservation.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    error = "Fichier illisible : " + path + " (c'est un dossier)";
    return false;
  }
  if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A read interrupted by a signal is retried instead of being reported.
      if (errno == EINTR) continue;
      error = "Fichier illisible : " + path + " (" + std::strerror(errno) + ")";
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Valid UTF-8 is kept as it is; any other byte sequence is taken as Windows-1252 and converted.
  content = text::is_valid_utf8(data) ? std::move(data) : text::from_windows1252(data);
  return true;
}

bool write_file_atomically(const std::string& path, std::string_view content, bool durable, std::string& error) {
  // When the active host's fault injection asks for it, a write fails as if the disk were full,
  // before anything is touched.
  if (Host* h = Host::active_or_null(); h != nullptr && h->faults().should_fail(FaultSite::FileWrite)) {
    error = "Impossible d'écrire le fichier " + path + " (écriture : " + std::strerror(ENOSPC) + ")";
    return false;
  }
  std::filesystem::path target(path);
  // The temporary file is in the same folder as the target, so the rename stays on one filesystem
  // and replaces the target in one step.
  std::string dir = target.has_parent_path() ? target.parent_path().string() : ".";
  // The temporary name is the target's with this process's number: unique for a single-threaded
  // host, and readable (0644 before the umask) without a second call. A leftover of a crashed
  // run with the same number falls back to a random name.
  std::string tmpl = dir + "/." + target.filename().string() + "." + std::to_string(::getpid()) + ".tmp";
  // A file already there keeps its permissions: a private file must not become readable by all.
  mode_t mode = 0644;
  struct stat existing {};
  // Only the permission bits of an existing regular file are kept. For example, a 0600 target
  // stays 0600.
  if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  int fd = ::open(tmpl.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0 && errno == EEXIST) {
    tmpl = dir + "/." + target.filename().string() + ".XXXXXX";
    // mkstemp creates the file with mode 0600, so fchmod restores the intended mode; an fchmod
    // failure is not checked.
    fd = mkstemp(tmpl.data());
    if (fd >= 0) fchmod(fd, mode);
  }
  if (fd < 0) {
    error = "Impossible d'écrire le fichier " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  // After the temporary file exists, every failure closes it and removes it, so no temporary file
  // is left behind.
  auto fail = [&](const char* what) {
    error = "Impossible d'écrire le fichier " + path + " (" + what + " : " + std::strerror(errno) + ")";
    ::close(fd);
    ::unlink(tmpl.c_str());
    return false;
  };
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("écriture");
    }
    done += static_cast<std::size_t>(n);
  }
  // Syncing before the rename means the name never points to data that has not reached the disk.
  if (durable && ::fsync(fd) != 0) return fail("synchronisation");
  if (::close(fd) != 0) {
    error = "Impossible d'écrire le fichier " + path + " (" + std::strerror(errno) + ")";
    ::unlink(tmpl.c_str());
    return false;
  }
  if (::rename(tmpl.c_str(), path.c_str()) != 0) {
    error = "Impossible d'écrire le fichier " + path + " (" + std::strerror(errno) + ")";
    ::unlink(tmpl.c_str());
    return false;
  }
  if (durable) {
    // Syncing the folder makes the rename itself persist; failures here do not change the result.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  return true;
}

}  // namespace host
