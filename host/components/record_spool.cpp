/*
 * Keeps JSON records as files in a subfolder of the data folder until they are processed.
 * spool_record writes one under a time-ordered name, spooled_files lists them oldest first,
 * read_spooled_record parses one and sets aside a damaged one, and remove_spooled_record deletes
 * one once handled. stamp_record fills missing date, time and user, and guarded_write turns a
 * thrown Exception* into a Failure status.
 */
#include "host/components/record_spool.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "host/components/file_io.h"
#include "host/runtime/host.h"

namespace st = host::storage;
namespace fs = std::filesystem;

namespace host {
namespace {

fs::path folder_of(const Host& host, const char* folder) { return fs::path(host.options().data_dir) / folder; }

// Names sort in the order the records were spooled: date, time, nanoseconds, process.
std::string spool_name() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const long long nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count() % 1000000000LL;
  char name[96];
  std::snprintf(name, sizeof name, "%s-%09lld-%ld.json", stamp, nanos, static_cast<long>(::getpid()));
  return name;
}

}  // namespace

st::Result<std::string> spool_record(const Host& host, const char* folder, const nlohmann::json& record) {
  // An empty data folder fails here, where folder_of would otherwise give a path relative to the
  // current directory.
  if (host.options().data_dir.empty()) return st::Error{st::ErrorKind::Failure, "aucun dossier de données", {}};
  std::error_code ec;
  fs::create_directories(folder_of(host, folder), ec);
  if (ec) return st::Error{st::ErrorKind::Failure, ec.message(), {}};
  const fs::path file = folder_of(host, folder) / spool_name();
  std::string error;
  if (!write_file_atomically(file.string(), record.dump(2) + "\n", true, error))
    return st::Error{st::ErrorKind::Failure, error, {}};
  return file.string();
}

std::vector<fs::path> spooled_files(const Host& host, const char* folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  const fs::path dir = folder_of(host, folder);
  if (host.options().data_dir.empty() || !fs::is_directory(dir, ec)) return files;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".json" && it->path().filename().string()[0] != '.') files.push_back(it->path());
  // All paths share one folder, so sorting them sorts by name, which is spooling order.
  std::sort(files.begin(), files.end());
  return files;
}

st::Result<nlohmann::json> read_spooled_record(Host& host, const fs::path& file) {
  std::string content, error;
  if (!read_text_file(file.string(), content, error))
    return st::Error{st::ErrorKind::Failure, error, "spooled journal record"};
  nlohmann::json j = nlohmann::json::parse(content, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    // A damaged spool file is set aside, never dropped: its text stays for the user to read.
    std::error_code ec;
    fs::rename(file, fs::path(file).replace_extension(".illisible"), ec);
    host.log("erreur", "Fichier d'envoi en attente illisible, mis de côté : " + file.string());
    // A set-aside file gives a null JSON value rather than an error, and a failed rename is
    // ignored.
    return nlohmann::json();
  }
  return j;
}

void remove_spooled_record(Host& host, const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
  // A failed removal is only logged; the file stays and spooled_files lists it again.
  if (ec) host.log("erreur", "Fichier d'envoi en attente impossible à supprimer : " + file.string(), ec.message());
}

void stamp_record(Host& host, std::string& date, std::string& time, std::string& user) {
  // Date and time come from one clock reading, so they agree; only empty fields are filled, so
  // values the caller set are kept.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char day[16], moment[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  std::strftime(moment, sizeof moment, "%H:%M:%S", &local);
  if (date.empty()) date = day;
  if (time.empty()) time = moment;
  if (user.empty()) user = host.user();
}

storage::Status guarded_write(const std::function<storage::Status()>& write) {
  try {
    return write();
  } catch (Exception* x) {
    storage::Error e{storage::ErrorKind::Failure, x->message(), x->detail()};
    // The message and detail are copied into the status before the exception is destroyed.
    hoteDetruire(x);
    return e;
  }
}

}  // namespace host
