/*
 * Reads and writes the e-invoicing platform settings, which are kept in three places: the user's
 * EFACTURE preference record (URLs, client id, delays), a private secrets file (the client secret)
 * and a certificate authority copy in the data folder. Writing checks everything first: the URLs,
 * the delays and the CA file. It then writes the secret, then the record, then the CA copy.
 * platform_settings_of turns the stored texts into the client's settings, filling in the default
 * delays.
 */
#include "host/components/efacture_settings.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/components/mail/secret_store.h"
#include "host/components/mail_settings.h"
#include "host/components/preferences.h"
#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;
namespace fs = std::filesystem;

namespace host {
namespace {

constexpr const char* kCaFileName = "efacture-ca.pem";

// The copy always has the same fixed name, so reading finds it and writing can tell that a path
// equal to it means "unchanged".
fs::path ca_copy_path(const Host& host) { return fs::path(host.options().data_dir) / kCaFileName; }

st::Error refused(std::string message, std::string detail = {}) {
  return st::Error{st::ErrorKind::InvalidValue, std::move(message), std::move(detail)};
}

// The client secret lives in a private file beside the user's mail secrets, never in the tables.
std::string secret_path(const Host& host) {
  // The private file sits beside the mail secrets file, with its ".json" suffix replaced. For
  // example, "…/mail.json" gives "…/mail.efacture.json", and a path without that suffix just gets
  // ".efacture.json" appended.
  std::string path = secrets_path(host);
  const std::string json = ".json";
  if (path.size() >= json.size() && path.compare(path.size() - json.size(), json.size(), json) == 0)
    path.resize(path.size() - json.size());
  return path + ".efacture.json";
}

bool valid_seconds(const std::string& s) {
  // Empty means "use the default". Otherwise only 1 to 5 digits with a positive value are
  // accepted, so stol cannot overflow. "0" and "00" are refused, and "90s" is refused because of
  // the letter.
  return s.empty() || (s.size() <= 5 && s.find_first_not_of("0123456789") == std::string::npos && std::stol(s) > 0);
}

std::chrono::seconds seconds_or(const std::string& s, long fallback) {
  // Invalid or empty text falls back, so a record edited by hand never yields a zero or negative
  // delay.
  return std::chrono::seconds(!s.empty() && valid_seconds(s) ? std::stol(s) : fallback);
}

}  // namespace

EfactureSettings read_efacture_settings(Host& host) {
  EfactureSettings s;
  std::error_code ec;
  // The CA copy is picked up before the record is looked for, so it is reported even when no
  // record exists.
  if (!host.options().data_dir.empty() && fs::is_regular_file(ca_copy_path(host), ec))
    s.ca_file = ca_copy_path(host).string();
  auto found = read_preference(host, preference_code(host, "EFACTURE"));
  // Both a read failure and a missing record leave `found` false and return the defaults, not an
  // error.
  if (!found || !found.value()) return s;
  const st::Record& r = *found.value();
  s.found = true;
  s.base_url = r.get("INF1");
  s.token_url = r.get("INF2");
  s.client_id = r.get("INF3");
  vnt::mail::Secrets secrets;
  // If the secrets file cannot be read, this is logged but does not stop the read; the secret then
  // comes from INF4.
  if (vnt::mail::Result read = vnt::mail::read_secrets(secret_path(host), secrets); !read.succeeded())
    host.log("erreur", read.text, "efacture");
  // A record written before the secrets file keeps its secret readable until it is set again.
  s.secret = secrets.client_secret.empty() ? r.get("INF4") : secrets.client_secret;
  s.wait = r.get("INF5");
  s.timeout = r.get("INF6");
  s.directory_url = r.get("INF7");
  return s;
}

st::Status write_efacture_settings(Host& host, const EfactureSettings& s) {
  // The URLs are checked as the client checks them before connecting.
  vnt::efacture::PlatformSettings probe = platform_settings_of(s);
  // Empty credentials get a placeholder so that check_platform_settings judges only the URLs here.
  if (probe.client_id.empty()) probe.client_id = "-";
  if (probe.client_secret.empty()) probe.client_secret = "-";
  if (!s.base_url.empty() || !s.token_url.empty()) {
    // When only one URL is given it stands in for the other. A base URL alone is therefore checked
    // as the token URL too.
    if (probe.base_url.empty()) probe.base_url = probe.token_url;
    if (probe.token_url.empty()) probe.token_url = probe.base_url;
    if (st::Status c = vnt::efacture::check_platform_settings(probe); !c) return c;
  }
  if (!s.directory_url.empty()) {
    // The directory URL goes through the same check by taking the base URL's place, and its
    // failure message is prefixed so the user knows which URL is meant.
    probe.base_url = s.directory_url;
    if (probe.token_url.empty()) probe.token_url = s.directory_url;
    if (st::Status c = vnt::efacture::check_platform_settings(probe); !c)
      return refused("Annuaire des factures électroniques : " + c.error().message);
  }
  if (!valid_seconds(s.wait) || !valid_seconds(s.timeout))
    return refused("Délai invalide pour la plateforme de facturation (un nombre de secondes attendu).");

  const std::string stored_ca = ca_copy_path(host).string();
  std::string ca_content;
  // A path equal to the stored copy is the value that read_efacture_settings returned, so it is
  // neither reread nor copied onto itself.
  const bool new_ca = !s.ca_file.empty() && s.ca_file != stored_ca;
  if (new_ca) {
    std::ifstream in(s.ca_file, std::ios::binary);
    std::ostringstream content;
    if (in) content << in.rdbuf();
    // The file must open and contain at least one PEM certificate header; a file without one is
    // refused before anything is written.
    if (!in || content.str().find("-----BEGIN CERTIFICATE-----") == std::string::npos)
      return refused("Le fichier « " + text::to_valid_utf8(s.ca_file) +
                     " » est illisible ou ne contient aucun certificat (format PEM attendu).");
    ca_content = content.str();
  }
  const std::string code = preference_code(host, "EFACTURE");
  auto found = read_preference(host, code);
  if (!found) return found.error();
  // Without a record, a new one is built under the same code, so the first save creates it.
  st::Record r = found.value() ? *found.value() : new_preference(host, code);
  // The secret first: a record whose secret was never kept would lose it.
  vnt::mail::Secrets secrets;
  // The secret file is always rewritten, including with an empty secret.
  secrets.client_secret = s.secret;
  if (vnt::mail::Result w = vnt::mail::write_secrets(secret_path(host), secrets); !w.succeeded()) return refused(w.text);
  const std::string none;
  // INF4 is always cleared, because the secret now lives only in the private file. Records written
  // before that file existed lose their INF4 copy here, after the secret file has been written.
  const std::pair<const char*, const std::string*> fields[] = {{"INF1", &s.base_url}, {"INF2", &s.token_url},
                                                               {"INF3", &s.client_id}, {"INF4", &none},
                                                               {"INF5", &s.wait},     {"INF6", &s.timeout},
                                                               {"INF7", &s.directory_url}};
  for (const auto& [field, value] : fields)
    if (st::Status set = r.set(field, *value); !set) return set;
  if (st::Status w = write_preference(host, r); !w) return w;
  std::error_code ec;
  if (new_ca) {
    // The copy is written to a temporary file and renamed into place, so a failed write leaves the
    // previous CA copy whole.
    const std::string temp = stored_ca + ".tmp";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << ca_content;
    out.close();
    if (!out) return refused("Copie du fichier de certificats impossible dans le dossier de données.", temp);
    fs::rename(temp, stored_ca, ec);
    if (ec) return refused("Copie du fichier de certificats impossible dans le dossier de données.", stored_ca);
  } else if (s.ca_file.empty()) {
    fs::remove(stored_ca, ec);
  }
  return {};
}

st::Result<std::string> read_secret_file(const std::string& path) {
  const std::string shown = text::to_valid_utf8(path);
  struct stat info {};
  // The path must exist and be a regular file; a directory or a missing file is refused with the
  // file's name only.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return refused("Fichier du secret introuvable : « " + shown + " ».");
  // Like a key file: a secret others can read is no longer a secret.
  if ((info.st_mode & 077) != 0)
    return refused("Le fichier du secret « " + shown +
                   " » est lisible par d'autres utilisateurs : protégez-le (chmod 600) puis recommencez.");
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // Only the first line is the secret; anything after it is ignored.
  if (!in || !std::getline(in, line)) return refused("Fichier du secret illisible ou vide : « " + shown + " ».");
  // A Windows line ending would otherwise leave a carriage return inside the secret.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return refused("Fichier du secret illisible ou vide : « " + shown + " ».");
  return line;
}

vnt::efacture::PlatformSettings platform_settings_of(const EfactureSettings& s) {
  vnt::efacture::PlatformSettings p;
  p.base_url = s.base_url;
  p.token_url = s.token_url;
  p.client_id = s.client_id;
  p.client_secret = s.secret;
  p.ca_file = s.ca_file;
  // The defaults are 30 seconds for the acknowledgement wait and 60 for the response timeout.
  p.acknowledgement_wait = seconds_or(s.wait, 30);
  p.response_timeout = seconds_or(s.timeout, 60);
  return p;
}

}  // namespace host
