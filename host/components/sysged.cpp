// Component "SYSGED": the document store. A filed document is a durable copy under
// <data folder>/ged/<component>/ plus one row of $$.SYSGED that says what it is.
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "host/components/install.h"
#include "host/runtime/files.h"
#include "host/runtime/host.h"

namespace fs = std::filesystem;

namespace host {
namespace {

constexpr int kBadInput = 1;      // component, identifier or path missing or unusable
constexpr int kNoSource = 2;      // the file to file cannot be read
constexpr int kStoreFailed = 3;   // the store's folder or the copy failed
constexpr int kIndexFailed = 4;   // the copy was made but could not be indexed (and was removed)
constexpr int kMaxSameName = 1000;  // stored names tried for one original name

// Closes a descriptor on every path out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now so that a late write error is seen.
  bool close() {
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Removes a file that did not make it into the store, unless kept.
class PartialFile {
 public:
  PartialFile() = default;
  ~PartialFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;
  void track(std::string path) { path_ = std::move(path); }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

using Checksum = std::unique_ptr<GChecksum, decltype(&g_checksum_free)>;

// A component code names a folder: letters, digits and "_" only.
bool usable_component(const std::string& code) {
  if (code.empty() || code.size() > 30) return false;
  for (unsigned char ch : code)
    if (!(std::isalnum(ch) || ch == '_')) return false;
  return true;
}

bool has_control_character(const std::string& text) {
  for (unsigned char ch : text)
    if (ch < 0x20 || ch == 0x7f) return true;
  return false;
}

// "facture.pdf", then "facture-2.pdf", "facture-3.pdf"...
std::string candidate_name(const fs::path& original, int rank) {
  if (rank == 1) return original.string();
  return original.stem().string() + "-" + std::to_string(rank) + original.extension().string();
}

bool sync_folder(const std::string& folder) {
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
  return dir.valid() && ::fsync(dir.get()) == 0;
}

// Moves `from` to `to` unless `to` exists. False with errno EEXIST when it does.
bool rename_no_replace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without the flag: a hard link refuses an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

struct Copy {
  std::string digest;  // SHA-256, lower-case hex
  long long size = 0;  // bytes copied
};

// Copies the source into a new temporary file of `folder`, flushed to the disk.
// False with `error` set; the temporary file is tracked by `partial` as soon as it exists.
bool copy_to_temporary(int source, const std::string& folder, PartialFile& partial, std::string& temporary,
                       Copy& copy, std::string& error) {
  std::string pattern = folder + "/.ajout-XXXXXX";
  Descriptor out(::mkstemp(pattern.data()));
  if (!out.valid()) {
    error = std::strerror(errno);
    return false;
  }
  temporary = pattern;
  partial.track(temporary);
  Checksum sum(g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(source, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::string("lecture : ") + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(buffer), static_cast<gssize>(n));
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out.get(), buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        error = std::string("écriture : ") + std::strerror(errno);
        return false;
      }
      done += w;
    }
    copy.size += n;
  }
  if (::fsync(out.get()) != 0 || !out.close()) {
    error = std::string("vidage sur disque : ") + std::strerror(errno);
    return false;
  }
  copy.digest = g_checksum_get_string(sum.get());
  return true;
}

void now_date_time(std::string& date, std::string& time) {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char d[11], h[9];
  std::strftime(d, sizeof d, "%Y-%m-%d", &local);
  std::strftime(h, sizeof h, "%H:%M:%S", &local);
  date = d;
  time = h;
}

// Adds the index row under the next free identifier.
storage::Status add_index_row(Host& host, storage::Record& row) {
  storage::StoredTable index = host.data().table("$$", "SYSGED");
  auto count = index.count();
  if (!count) return count.error();
  storage::Status status;
  for (long long next = *count + 1; next < *count + 100; ++next) {
    char ident[24];
    std::snprintf(ident, sizeof ident, "%010lld", next);
    (void)row.set("IDENT", ident);
    status = index.insert(row);
    if (status || status.error().kind != storage::ErrorKind::Duplicate) return status;
  }
  return status;
}

int refuse(ComponentCall& c, int code, const std::string& text, const std::string& detail) {
  c.host.log("erreur", "Classement impossible : " + text, "SYSGED AJOUTER: " + detail);
  return code;
}

// AJOUTER(component, document identifier, path): files a copy of the file; the original is never touched.
int file_document(ComponentCall& c) {
  const std::string component = c.text(0), document = c.text(1), given = c.text(2);
  if (!usable_component(component))
    return refuse(c, kBadInput, "composant invalide \"" + component + "\".", "component");
  if (document.empty() || document.size() > 60 || has_control_character(document))
    return refuse(c, kBadInput, "identifiant de document manquant ou invalide.", "document \"" + document + "\"");
  if (given.empty() || has_control_character(given))
    return refuse(c, kBadInput, "chemin du fichier manquant ou invalide.", "path");
  const std::string data_dir = c.host.options().data_dir;
  if (data_dir.empty()) return refuse(c, kStoreFailed, "aucun dossier de données.", "no data folder");

  const std::string source_path = native_path(given);
  const fs::path original = fs::path(source_path).filename();
  Descriptor source(::open(source_path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!source.valid() || ::fstat(source.get(), &info) != 0 || !S_ISREG(info.st_mode) || original.empty())
    return refuse(c, kNoSource, "le fichier \"" + source_path + "\" n'existe pas ou ne peut pas être lu.",
                  std::strerror(errno));

  const std::string folder = data_dir + "/ged/" + component;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder))
    return refuse(c, kStoreFailed, "le dossier \"" + folder + "\" ne peut pas être créé.",
                  ec ? ec.message() : "not a folder");

  PartialFile partial;
  std::string temporary, error;
  Copy copy;
  // A test's fault plan fails the copy once it is written: the partial file must go with it.
  if (!copy_to_temporary(source.get(), folder, partial, temporary, copy, error) ||
      c.host.faults().should_fail(FaultSite::FileWrite))
    return refuse(c, kStoreFailed, "la copie de \"" + source_path + "\" dans \"" + folder + "\" a échoué.",
                  error.empty() ? "fault injected by the host's fault plan" : error);
  if (copy.size != static_cast<long long>(info.st_size))
    return refuse(c, kStoreFailed, "la copie de \"" + source_path + "\" est incomplète.", "size changed");

  // The same name filed twice keeps both: the later copy takes the next free name.
  std::string stored;
  for (int rank = 1; rank <= kMaxSameName && stored.empty(); ++rank) {
    std::string candidate = folder + "/" + candidate_name(original, rank);
    if (rename_no_replace(temporary, candidate)) {
      stored = candidate;
    } else if (errno != EEXIST) {
      return refuse(c, kStoreFailed, "le fichier ne peut pas être rangé dans \"" + folder + "\".",
                    std::strerror(errno));
    }
  }
  if (stored.empty())
    return refuse(c, kStoreFailed, "trop de fichiers nommés \"" + original.string() + "\" dans \"" + folder + "\".",
                  "no free name");
  partial.track(stored);
  if (!sync_folder(folder))
    return refuse(c, kStoreFailed, "le dossier \"" + folder + "\" n'a pas pu être vidé sur disque.",
                  std::strerror(errno));

  storage::Record row = c.host.data().table("$$", "SYSGED").new_record();
  std::string date, time;
  now_date_time(date, time);
  (void)row.set("COMPOSANT", component);
  (void)row.set("IDENT_DOC", document);
  (void)row.set("NOM", original.string());
  (void)row.set("CHEMIN", stored);
  (void)row.set("DATE", date);
  (void)row.set("HEURE", time);
  (void)row.set("TAILLE", std::to_string(copy.size));
  (void)row.set("EMPREINTE", copy.digest);
  storage::Status indexed = add_index_row(c.host, row);
  if (!indexed) {
    int code = refuse(c, kIndexFailed, "l'index de la gestion documentaire n'a pas pu être mis à jour : " +
                                           indexed.error().message,
                      indexed.error().detail);
    ::unlink(stored.c_str());
    partial.keep();
    sync_folder(folder);
    return code;
  }
  partial.keep();
  return 0;
}

}  // namespace

void install_sysged(Host& host) { host.components().add("SYSGED", "AJOUTER", file_document); }

}  // namespace host
