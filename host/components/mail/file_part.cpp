#include "host/components/mail/file_part.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/components/mail/mime_types.h"
#include "host/runtime/text/utf8.h"

namespace vnt::mail::detail {

std::string base_name(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// The name on disk of one folder entry given as text: texts reach us in UTF-8, but a file
// made by an older program may be named in Windows-1252. Empty when no entry matches.
std::string legacy_entry(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string found;
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (!host::text::is_valid_utf8(entry) && host::text::to_valid_utf8(entry) == name) {
      found = entry;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// `path` itself when it exists; otherwise the path whose legacy-named parts read as `path`,
// or `path` unchanged when there is none.
std::string path_on_disk(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 || errno != ENOENT || !host::text::is_valid_utf8(path)) return path;
  std::string resolved;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    std::string next = resolved + part;
    if (!part.empty() && ::lstat(next.c_str(), &st) != 0) {
      const std::string legacy = legacy_entry(resolved, part);
      if (legacy.empty()) return path;
      next = resolved + legacy;
    }
    resolved = next;
    if (slash < path.size()) resolved += '/';
    start = slash + 1;
  }
  return resolved;
}

}  // namespace

Result make_file_part(const std::string& given, const char* disposition, ErrorCode code, GPtr<GMimePart>& out) {
  ensure_gmime();
  const std::string shown = host::text::to_valid_utf8(given);
  const std::string path = path_on_disk(given);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return failure(code, "Fichier introuvable : « " + shown + " ».");
    return failure(code, "Fichier illisible : « " + shown + " » (" + std::strerror(err) + ").");
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return failure(code, "« " + shown + " » n'est pas un fichier.");
  }
  // A directory or a FIFO would open but not read as a file; probe one byte.
  char probe;
  if (::pread(fd, &probe, 1, 0) < 0) {
    const int err = errno;
    ::close(fd);
    return failure(code, "Fichier illisible : « " + shown + " » (" + std::strerror(err) + ").");
  }
  GPtr<GMimeStream> stream(g_mime_stream_fs_new(fd));  // owns fd from here
  GPtr<GMimeDataWrapper> content(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));

  const std::string type = content_type_for(path);
  const auto slash = type.find('/');
  GPtr<GMimePart> part(g_mime_part_new_with_type(type.substr(0, slash).c_str(), type.substr(slash + 1).c_str()));
  g_mime_part_set_content(part.get(), content.get());
  g_mime_part_set_content_encoding(part.get(), GMIME_CONTENT_ENCODING_BASE64);

  // Control characters in a file name must not reach the header.
  std::string name = host::text::to_valid_utf8(base_name(path));
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '_';
  g_mime_object_set_disposition(GMIME_OBJECT(part.get()), disposition);
  g_mime_part_set_filename(part.get(), name.c_str());
  out = std::move(part);
  return {};
}

}  // namespace vnt::mail::detail
