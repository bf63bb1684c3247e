#include "host/components/mail_settings.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "host/components/preferences.h"
#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;
namespace fs = std::filesystem;

namespace host {
namespace {

constexpr const char* kCaFileName = "smtp-ca.pem";

fs::path ca_copy_path(const Host& host) { return fs::path(host.options().data_dir) / kCaFileName; }

st::Error refused(std::string message, std::string detail = {}) {
  return st::Error{st::ErrorKind::InvalidValue, std::move(message), std::move(detail)};
}

// A port is empty (the default of the security) or a number from 1 to 65535.
bool valid_port(const std::string& port) {
  if (port.empty()) return true;
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::stoi(port);
  return n >= 1 && n <= 65535;
}

st::Status check(const MailSettings& s) {
  if (!s.route.empty() && !text::iequals(s.route, "SMTP") && !text::iequals(s.route, "MAPI"))
    return refused("Voie d'envoi inconnue : « " + text::to_valid_utf8(s.route) + " » (SMTP ou MAPI attendu).");
  if (!valid_port(s.port))
    return refused("Port SMTP invalide : « " + text::to_valid_utf8(s.port) + " » (nombre de 1 à 65535 attendu).");
  if (!vnt::mail::parse_security(s.security))
    return refused("Sécurité SMTP inconnue : « " + text::to_valid_utf8(s.security) +
                   " » (none, starttls, tls ou auto attendu).");
  return {};
}

// Reads a CA file given by the user: it must hold at least one PEM certificate.
st::Result<std::string> read_ca_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  if (in) content << in.rdbuf();
  if (!in || content.str().empty())
    return refused("Fichier de certificats introuvable ou illisible : « " + text::to_valid_utf8(path) + " ».");
  if (content.str().find("-----BEGIN CERTIFICATE-----") == std::string::npos)
    return refused("Le fichier « " + text::to_valid_utf8(path) + " » ne contient aucun certificat (format PEM attendu).");
  return content.str();
}

// Writes the copy beside its final name and renames it, so a failed copy keeps the old one.
st::Status store_ca(const Host& host, const std::string& content) {
  const fs::path target = ca_copy_path(host);
  const fs::path temp = target.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
    out.flush();
    if (!out) return refused("Copie du fichier de certificats impossible dans le dossier de données.", temp.string());
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return refused("Copie du fichier de certificats impossible dans le dossier de données.", target.string());
  }
  return {};
}

}  // namespace

MailSettings read_mail_settings(Host& host) {
  MailSettings s;
  std::error_code ec;
  if (!host.options().data_dir.empty() && fs::is_regular_file(ca_copy_path(host), ec))
    s.ca_file = ca_copy_path(host).string();
  auto found = read_preference(host, preference_code(host, "EMAIL"));
  if (!found || !found.value()) return s;
  const st::Record& r = *found.value();
  s.found = true;
  s.sender = r.get("INF1");
  s.route = r.get("INF2");
  s.account = r.get("INF3");
  s.password = r.get("INF4");
  s.server = r.get("INF5");
  s.port = r.get("INF6");
  s.priority = r.get("INF7");
  s.receipt = r.get("INF8");
  s.confirmation = r.get("INF9");
  s.security = r.get("INF10");
  return s;
}

st::Status write_mail_settings(Host& host, const MailSettings& s) {
  if (st::Status c = check(s); !c) return c;
  const std::string stored_ca = ca_copy_path(host).string();
  std::string ca_content;
  const bool new_ca = !s.ca_file.empty() && s.ca_file != stored_ca;
  if (new_ca) {
    auto content = read_ca_file(s.ca_file);
    if (!content) return content.error();
    ca_content = std::move(content.value());
  }
  const std::string code = preference_code(host, "EMAIL");
  auto found = read_preference(host, code);
  if (!found) return found.error();
  st::Record r = found.value() ? *found.value() : new_preference(host, code);
  const std::pair<const char*, const std::string*> fields[] = {
      {"INF1", &s.sender},   {"INF2", &s.route},    {"INF3", &s.account},  {"INF4", &s.password},
      {"INF5", &s.server},   {"INF6", &s.port},     {"INF7", &s.priority}, {"INF8", &s.receipt},
      {"INF9", &s.confirmation}, {"INF10", &s.security}};
  for (const auto& [field, value] : fields)
    if (st::Status set = r.set(field, *value); !set) return set;
  if (st::Status w = write_preference(host, r); !w) return w;
  if (new_ca) return store_ca(host, ca_content);
  if (s.ca_file.empty()) {
    std::error_code ec;
    fs::remove(stored_ca, ec);
  }
  return {};
}

bool uses_desktop_route(const MailSettings& settings) { return text::iequals(settings.route, "MAPI"); }

vnt::mail::Result smtp_settings_of(const MailSettings& s, vnt::mail::SmtpSettings& out) {
  using vnt::mail::failure;
  using vnt::mail::invalid_settings;
  if (s.server.empty())
    return failure(invalid_settings, "Aucun serveur SMTP n'est indiqué dans vos paramètres de messagerie.");
  if (s.server.find_first_of(" \t\r\n/\\@") != std::string::npos)
    return failure(invalid_settings, "Nom de serveur SMTP invalide : « " + text::to_valid_utf8(s.server) + " ».");
  const auto security = vnt::mail::parse_security(s.security);
  if (!security)
    return failure(invalid_settings, "Sécurité SMTP inconnue : « " + text::to_valid_utf8(s.security) +
                                         " » (none, starttls, tls ou auto attendu).");
  if (!valid_port(s.port))
    return failure(invalid_settings, "Port SMTP invalide : « " + text::to_valid_utf8(s.port) + " ».");
  out.server = s.server;
  out.port = s.port.empty() ? (*security == vnt::mail::Security::tls ? 465 : 25) : std::stoi(s.port);
  out.account = s.account;
  out.password = s.password;
  out.security = *security;
  out.ca_file = s.ca_file;
  return {};
}

}  // namespace host
