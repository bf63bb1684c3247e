// Component SYSASCII: a whole text file read into, or written from, one text.
#include "host/components/file_io.h"
#include "host/components/install.h"
#include "host/runtime/files.h"
#include "host/runtime/host.h"

namespace host {
namespace {

constexpr int kUnreadable = 1;  // the file does not exist or cannot be read
constexpr int kUnwritable = 2;  // the file could not be written

}  // namespace

void install_sysascii(Host& host) {
  // LIRE_FICHIER(path, content out)
  host.components().add("SYSASCII", "LIRE_FICHIER", [](ComponentCall& c) {
    std::string content, error;
    if (!read_text_file(native_path(c.text(0)), content, error)) {
      c.set_text(1, "");
      c.host.log("erreur", error);
      return kUnreadable;
    }
    c.set_text(1, content);
    return 0;
  });
  // ECRIRE_FICHIER(path, content)
  host.components().add("SYSASCII", "ECRIRE_FICHIER", [](ComponentCall& c) {
    std::string error;
    if (!write_file_atomically(native_path(c.text(0)), c.text(1), false, error)) {
      c.host.log("erreur", error);
      return kUnwritable;
    }
    return 0;
  });
}

}  // namespace host
