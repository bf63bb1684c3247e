// MdansDossier: does a path to be written stay inside a given folder?
#include <filesystem>
#include <string>

#include "frame/host_runtime.h"
#include "host/runtime/files.h"

namespace {

namespace fs = std::filesystem;

// True when `rel` (a path relative to a folder) stays in that folder; `strict` refuses the folder itself.
bool stays_in(const fs::path& rel, bool strict) {
  if (rel.empty()) return false;
  if (rel == ".") return !strict;
  return *rel.begin() != "..";
}

}  // namespace

int MdansDossier(std::string_view chemin, std::string_view dossier) {
  if (chemin.empty() || chemin.find('\0') != std::string_view::npos || dossier.find('\0') != std::string_view::npos)
    return -1;
  std::error_code ec;
  fs::path folder = fs::absolute(host::native_path(dossier.empty() ? "." : dossier), ec).lexically_normal();
  if (ec) return -1;
  if (folder.filename().empty() && folder.has_relative_path()) folder = folder.parent_path();  // "a/b/" is "a/b"
  const fs::path target = fs::absolute(host::native_path(chemin), ec);
  if (ec) return -1;
  // Lexically, "a/b/../../c" is "c": what the name says once its ".." are resolved.
  if (!stays_in(target.lexically_normal().lexically_relative(folder), true)) return -1;
  // Really: a link on the way (a folder that is a link to elsewhere) is followed.
  const fs::path real_folder = fs::weakly_canonical(folder, ec);
  if (ec) return -1;
  const fs::path real_parent = fs::weakly_canonical(target.parent_path(), ec);
  if (ec) return -1;
  return stays_in(real_parent.lexically_relative(real_folder), false) ? 0 : -1;
}
