// McreerUnique: a new file of its own for each caller, readable by the user only.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "frame/host_runtime.h"
#include "host/runtime/files.h"

std::string McreerUnique(std::string_view debut, std::string_view fin) {
  if (debut.empty() || debut.find('\0') != std::string_view::npos || fin.find('\0') != std::string_view::npos)
    return {};
  // mkstemps creates the file with O_EXCL and mode 0600: two callers never share it, and a
  // link planted under the name is never followed.
  std::string modele = host::native_path(debut) + "-XXXXXX" + host::native_path(fin);
  const int fd = ::mkstemps(modele.data(), static_cast<int>(fin.size()));
  if (fd < 0) return {};
  ::close(fd);
  // The caller gets the name in its own writing ("\" kept): only the unique part is new.
  const std::size_t unique_at = debut.size() + 1;
  return std::string(debut) + "-" + modele.substr(unique_at, 6) + std::string(fin);
}
