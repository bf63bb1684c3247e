/*
 * Reads and writes a user's mail settings, kept in three places. Two preference records hold the
 * shared values: "EMAIL" has sender, route, account, server, port and security, and "EMAIL2" has
 * the OAuth2 provider, the password command and the IMAP copy. A per-user JSON secrets file under
 * <data_dir>/secrets holds the password and tokens, and an optional CA copy sits in the data
 * folder. read_mail_settings first moves any clear-text password out of the preference table, then
 * binds the secrets to a string built by secrets_binding; secrets bound to other settings are
 * dropped and flagged to be given again. write_mail_settings validates, writes the secrets before
 * the records, then stores or removes the CA copy. password_of and access_token_of supply
 * credentials at send time; the OAuth2 path refreshes tokens and keeps them through store_tokens.
 */
#include "host/components/mail_settings.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "host/components/mail/password_command.h"
#include "host/components/preferences.h"
#include "host/runtime/host.h"
#include "host/runtime/storage/selection.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;
namespace fs = std::filesystem;

namespace host {
namespace {

constexpr const char* kCaFileName = "smtp-ca.pem";
constexpr const char* kAccountRecord = "EMAIL2";
constexpr const char* kOAuth2 = "OAUTH2";
// A password command is a program of the user's: it gets a few seconds, not a hang.
constexpr std::chrono::seconds kPasswordCommandLimit{20};

// Percent-escapes every byte other than an ASCII letter, digit, '-' or '_' as %XX in upper-case
// hex, so the user name becomes one file name with no separator. For example "j.doe" gives
// "j%2Edoe". An empty name gives "%", which no escaped name can otherwise equal, since a '%' it
// writes is always followed by two hex digits.
std::string escaped_user(const std::string& user) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : user) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '_') {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out.empty() ? std::string("%") : out;
}

// The secrets file of one user: <data_dir>/secrets/<escaped user>.json.
std::string secrets_path_of(const Host& host, const std::string& user) {
  return (fs::path(host.options().data_dir) / "secrets" / (escaped_user(user) + ".json")).string();
}

fs::path ca_copy_path(const Host& host) { return fs::path(host.options().data_dir) / kCaFileName; }

// Every settings refusal has the InvalidValue kind, with a French message for the user and an
// optional detail such as a path.
st::Error refused(std::string message, std::string detail = {}) {
  return st::Error{st::ErrorKind::InvalidValue, std::move(message), std::move(detail)};
}

// A port is empty (the default of the security) or a number from 1 to 65535.
bool valid_port(const std::string& port) {
  if (port.empty()) return true;
  // The five-digit limit keeps std::stoi from overflowing. The range check then refuses "0" and
  // "65536", while "00587" passes as 587.
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
  const int n = std::stoi(port);
  return n >= 1 && n <= 65535;
}

// Returns the first refusal found, in this order: route, port, security, IMAP address, copy
// without IMAP, the three OAuth2 addresses, OAuth2 completeness, and line breaks in the
// credentials. An empty route is accepted, and the route is compared without regard to case.
st::Status check(const MailSettings& s) {
  if (!s.route.empty() && !text::iequals(s.route, "SMTP") && !text::iequals(s.route, "MAPI"))
    return refused("Voie d'envoi inconnue : « " + text::to_valid_utf8(s.route) + " » (SMTP ou MAPI attendu).");
  if (!valid_port(s.port))
    return refused("Port SMTP invalide : « " + text::to_valid_utf8(s.port) + " » (nombre de 1 à 65535 attendu).");
  if (!vnt::mail::parse_security(s.security))
    return refused("Sécurité SMTP inconnue : « " + text::to_valid_utf8(s.security) +
                   " » (none, starttls, tls ou auto attendu).");
  if (!s.imap.empty() && !vnt::mail::parse_imap_address(s.imap))
    return refused("Serveur IMAP invalide : « " + text::to_valid_utf8(s.imap) +
                   " » (imaps://serveur[:port] ou imap://serveur[:port] attendu).");
  if (s.copy_sent && s.imap.empty())
    return refused("La copie dans « Envoyés » demande un serveur IMAP (--imap imaps://serveur).");
  for (const std::string* url : {&s.provider.authorize_url, &s.provider.token_url, &s.provider.device_url})
    if (!url->empty() && !vnt::mail::safe_endpoint(*url))
      return refused("Adresse de connexion refusée : « " + text::to_valid_utf8(*url) +
                     " » (https attendu, http seulement vers cette machine).");
  if (s.oauth2 && (s.provider.token_url.empty() || s.provider.client_id.empty()))
    return refused("Connexion OAuth2 incomplète : l'identifiant d'application et l'adresse des jetons sont nécessaires.");
  // The string_view of length 3 puts the NUL into the set of refused characters; a plain C string
  // would end before it. Password, password command, client id and scope are refused if they hold
  // CR, LF or NUL.
  for (const std::string* v : {&s.password, &s.password_command, &s.provider.client_id, &s.provider.scope})
    if (v->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return refused("Retour à la ligne refusé dans les réglages de connexion.");
  return {};
}

// Reads a CA file given by the user: it must hold at least one PEM certificate.
st::Result<std::string> read_ca_file(const std::string& path) {
  // An unreadable file and an empty one get the same refusal. Only the presence of a PEM begin
  // marker is checked, not the certificates themselves.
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
  // Renaming over the target replaces the copy in one step; if it fails, the temporary file is
  // removed and the older copy stays in use.
  fs::rename(temp, target, ec);
  if (ec) {
    fs::remove(temp, ec);
    return refused("Copie du fichier de certificats impossible dans le dossier de données.", target.string());
  }
  return {};
}

// Drops what was given for other settings, marking what the user must give again.
void forget_for_other_settings(vnt::mail::Secrets& k, bool keep_password) {
  if (!keep_password && !k.password.empty()) {
    k.password.clear();
    k.password_to_enter = true;
  }
  if (!k.refresh_token.empty() || !k.access_token.empty()) {
    k.refresh_token.clear();
    k.access_token.clear();
    k.access_expires = 0;
    k.signin_to_redo = true;
  }
}

// Only the password and the tokens count; a file holding only a client secret ends up with an
// empty bound_to.
bool holds_secrets(const vnt::mail::Secrets& k) {
  return !k.password.empty() || !k.refresh_token.empty() || !k.access_token.empty();
}

// Secrets an older release kept unbound are bound to the settings they are found with (the
// user gave them for these); secrets bound to other settings, changed behind the program's
// back, are forgotten. Either way the file is brought up to date.
void bind_secrets(Host& host, MailSettings& s) {
  if (!holds_secrets(s.secrets) || host.options().data_dir.empty()) return;
  const std::string binding = secrets_binding(s);
  if (s.secrets.bound_to == binding) return;
  vnt::mail::Secrets updated = s.secrets;
  if (!updated.bound_to.empty()) forget_for_other_settings(updated, false);
  updated.bound_to = holds_secrets(updated) ? binding : std::string();
  if (vnt::mail::Result w = vnt::mail::write_secrets(secrets_path(host), updated); !w.succeeded())
    host.log("erreur", w.text, "secrets");
  s.secrets = updated;
  s.password = updated.password;
}

}  // namespace

// Builds the key that secrets are tied to: lower-case server, port with its default and without
// leading zeros, canonical security name, IMAP address only when the copy is asked, and account.
// For example server "Mail.Host", port "0587", security "starttls", no copy, account "a" gives
// "mail.host\n587\nstarttls\n\na".
std::string secrets_binding(const MailSettings& s) {
  using vnt::mail::Security;
  const auto security = vnt::mail::parse_security(s.security);
  std::string name = text::lower(s.security);
  if (security) {
    switch (*security) {
      case Security::none: name = "none"; break;
      case Security::starttls: name = "starttls"; break;
      case Security::tls: name = "tls"; break;
      case Security::automatic: name = "auto"; break;
    }
  }
  std::string port = s.port;
  // An unparsed security compares unequal to tls, so its default port is "25", as for none,
  // starttls and auto.
  if (port.empty()) port = security == Security::tls ? "465" : "25";
  else if (valid_port(port)) port = std::to_string(std::stoi(port));
  // One value a line: no server, port or security name holds a line break.
  return text::lower(s.server) + "\n" + port + "\n" + name + "\n" + (s.copy_sent ? s.imap : "") + "\n" + s.account;
}

std::string secrets_path(const Host& host) { return secrets_path_of(host, host.user()); }

// Moves passwords that older records kept in INF4 of PREF into each user's secrets file. The user
// is the CODE minus its "|EMAIL" suffix, so "MARIE|EMAIL" goes to MARIE's file. The records are
// copied first and written after the cursor's scope has closed. It stops at the first failure;
// records already handled stay moved.
st::Status move_clear_text_passwords(Host& host) {
  if (host.options().data_dir.empty()) return {};
  st::StoredTable table = host.data().table("$$", "PREF");
  st::Selection with_password;
  with_password.criteria = {{"INF4", 1, st::Operator::Differs, ""}};
  std::vector<st::Record> found;
  {
    auto cursor = table.select(with_password);
    if (!cursor) return cursor.error();
    for (auto more = cursor->first(); ; more = cursor->next()) {
      if (!more) return more.error();
      if (!*more) break;
      const std::string code = cursor->record().get("CODE");
      // The length above 6 makes sure a non-empty user name precedes the suffix.
      if (code.size() > 6 && code.compare(code.size() - 6, 6, "|EMAIL") == 0) found.push_back(cursor->record());
    }
  }
  for (st::Record& r : found) {
    const std::string code = r.get("CODE");
    const std::string path = secrets_path_of(host, code.substr(0, code.size() - 6));
    vnt::mail::Secrets secrets;
    if (vnt::mail::Result read = vnt::mail::read_secrets(path, secrets); !read.succeeded()) return refused(read.text);
    // A password already in the file is the newer one: the table's copy is only removed.
    if (secrets.password.empty()) {
      secrets.password = r.get("INF4");
      if (vnt::mail::Result w = vnt::mail::write_secrets(path, secrets); !w.succeeded()) return refused(w.text);
    }
    if (st::Status set = r.set("INF4", ""); !set) return set;
    if (st::Status w = write_preference(host, r); !w) return w;
  }
  return {};
}

// Never fails: each storage or secrets error is logged and the defaults remain. A read_preference
// error is treated like a missing record. Without an "EMAIL" record, found stays false and no
// binding is checked, even though the account record and the secrets were read.
MailSettings read_mail_settings(Host& host) {
  MailSettings s;
  std::error_code ec;
  if (!host.options().data_dir.empty() && fs::is_regular_file(ca_copy_path(host), ec))
    s.ca_file = ca_copy_path(host).string();
  if (st::Status moved = move_clear_text_passwords(host); !moved)
    host.log("erreur", "Mot de passe non déplacé vers le fichier des secrets : " + moved.error().message,
             moved.error().detail);
  if (!host.options().data_dir.empty()) {
    if (vnt::mail::Result r = vnt::mail::read_secrets(secrets_path(host), s.secrets); !r.succeeded())
      host.log("erreur", r.text, "secrets");
  }
  // Taken from the secrets before bind_secrets may clear them, which is why bind_secrets copies
  // the password again.
  s.password = s.secrets.password;
  s.provider.client_secret = s.secrets.client_secret;
  if (auto more = read_preference(host, preference_code(host, kAccountRecord)); more && more.value()) {
    const st::Record& a = *more.value();
    s.oauth2 = text::iequals(a.get("INF1"), kOAuth2);
    s.provider.name = a.get("INF2");
    s.provider.client_id = a.get("INF3");
    s.provider.authorize_url = a.get("INF4");
    s.provider.token_url = a.get("INF5");
    s.provider.device_url = a.get("INF6");
    s.provider.scope = a.get("INF7");
    s.password_command = a.get("INF8");
    s.copy_sent = a.get("INF9") == "1";
    s.imap = a.get("INF10");
  }
  auto found = read_preference(host, preference_code(host, "EMAIL"));
  if (!found || !found.value()) return s;
  const st::Record& r = *found.value();
  s.found = true;
  s.sender = r.get("INF1");
  s.route = r.get("INF2");
  s.account = r.get("INF3");
  s.server = r.get("INF5");
  s.port = r.get("INF6");
  s.priority = r.get("INF7");
  s.receipt = r.get("INF8");
  s.confirmation = r.get("INF9");
  s.security = r.get("INF10");
  bind_secrets(host, s);
  return s;
}

// The new CA file is read before anything is written, so an unreadable file leaves every setting
// unchanged. A ca_file equal to the stored copy's path counts as no change. INF4 of "EMAIL" is
// always written empty.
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
  const std::string no_password;  // never in the shared table
  const std::pair<const char*, const std::string*> fields[] = {
      {"INF1", &s.sender},   {"INF2", &s.route},    {"INF3", &s.account},  {"INF4", &no_password},
      {"INF5", &s.server},   {"INF6", &s.port},     {"INF7", &s.priority}, {"INF8", &s.receipt},
      {"INF9", &s.confirmation}, {"INF10", &s.security}};
  for (const auto& [field, value] : fields)
    if (st::Status set = r.set(field, *value); !set) return set;
  const std::string account_code = preference_code(host, kAccountRecord);
  auto found_account = read_preference(host, account_code);
  if (!found_account) return found_account.error();
  st::Record a = found_account.value() ? *found_account.value() : new_preference(host, account_code);
  const std::string oauth2 = s.oauth2 ? kOAuth2 : "", copy = s.copy_sent ? "1" : "";
  const std::pair<const char*, const std::string*> account_fields[] = {
      {"INF1", &oauth2},         {"INF2", &s.provider.name},      {"INF3", &s.provider.client_id},
      {"INF4", &s.provider.authorize_url}, {"INF5", &s.provider.token_url}, {"INF6", &s.provider.device_url},
      {"INF7", &s.provider.scope}, {"INF8", &s.password_command}, {"INF9", &copy},
      {"INF10", &s.imap}};
  for (const auto& [field, value] : account_fields)
    if (st::Status set = a.set(field, *value); !set) return set;
  // The secrets first: a record pointing at a password that was never kept would lose it.
  vnt::mail::Secrets secrets = s.secrets;
  // A password counts as new when it was given explicitly, even if it equals the kept one, or when
  // it differs from the kept one.
  const bool password_new = s.password_given || s.password != s.secrets.password;
  secrets.password = s.password;
  secrets.client_secret = s.provider.client_secret;
  // A secret goes only where it was given: other settings forget what was not given anew.
  const std::string binding = secrets_binding(s);
  if (!secrets.bound_to.empty() && secrets.bound_to != binding) forget_for_other_settings(secrets, password_new);
  if (password_new) secrets.password_to_enter = false;
  if (!s.oauth2) secrets.signin_to_redo = false;
  secrets.bound_to = holds_secrets(secrets) ? binding : std::string();
  // Secrets are written only when they changed, so saving without a data folder is refused only
  // when a secret would have to be kept.
  if (secrets != s.secrets) {
    // Without a data folder there is no private place for a secret: refused, never written elsewhere.
    if (host.options().data_dir.empty())
      return refused("Aucun dossier de données : le mot de passe ne peut pas être gardé.");
    if (vnt::mail::Result w = vnt::mail::write_secrets(secrets_path(host), secrets); !w.succeeded())
      return refused(w.text);
  }
  if (st::Status w = write_preference(host, r); !w) return w;
  if (st::Status w = write_preference(host, a); !w) return w;
  if (new_ca) return store_ca(host, ca_content);
  // An empty ca_file removes the stored copy; a missing copy is ignored.
  if (s.ca_file.empty()) {
    std::error_code ec;
    fs::remove(stored_ca, ec);
  }
  return {};
}

bool uses_desktop_route(const MailSettings& settings) { return text::iequals(settings.route, "MAPI"); }

// Server names with spaces, slashes, backslashes, '@' or line breaks are refused. An empty port
// gives 465 for tls and 25 otherwise, as in secrets_binding.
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
  if (s.oauth2 && s.account.empty())
    return failure(invalid_settings, "La connexion OAuth2 demande le compte (l'adresse de la boîte) : --account.");
  return {};
}

// With a password command the stored password and its forgotten flag are not consulted; the
// command gets at most twenty seconds.
vnt::mail::Result password_of(const MailSettings& s, std::string& password) {
  if (s.password_command.empty()) {
    if (std::string forgotten = forgotten_password_text(s); !forgotten.empty())
      return vnt::mail::failure(vnt::mail::invalid_settings, forgotten + " Message non envoyé.");
    password = s.password;
    return {};
  }
  return vnt::mail::run_password_command(s.password_command, kPasswordCommandLimit, password);
}

// A response with no refresh token keeps the earlier one. The secrets are bound to the current
// settings, and s.secrets changes only once the file is written.
vnt::mail::Result store_tokens(Host& host, MailSettings& s, const vnt::mail::Tokens& tokens) {
  vnt::mail::Secrets secrets = s.secrets;
  secrets.access_token = tokens.access_token;
  secrets.access_expires = tokens.expires_at;
  if (!tokens.refresh_token.empty()) secrets.refresh_token = tokens.refresh_token;
  secrets.bound_to = secrets_binding(s);
  secrets.signin_to_redo = false;
  if (vnt::mail::Result w = vnt::mail::write_secrets(secrets_path(host), secrets); !w.succeeded()) return w;
  s.secrets = secrets;
  return {};
}

vnt::mail::Result access_token_of(Host& host, MailSettings& s, bool renew, std::string& token) {
  token.clear();
  // A kept token is reused only while it has more than sixty seconds left: one expiring at now +
  // 45 is renewed.
  if (!renew && !s.secrets.access_token.empty() && s.secrets.access_expires > vnt::mail::epoch_seconds() + 60) {
    token = s.secrets.access_token;
    return {};
  }
  // Fails with signin_required before any network call when no refresh token remains and the
  // sign-in was flagged to be redone.
  if (s.secrets.refresh_token.empty() && s.secrets.signin_to_redo)
    return vnt::mail::failure(vnt::mail::signin_required,
                              "Connexion OAuth2 à refaire : elle avait été faite pour un autre serveur, port, sécurité "
                              "ou compte ; reconnectez-vous avec « vntemail settings --oauth2 " + s.provider.name + " ».");
  vnt::mail::Tokens fresh;
  if (vnt::mail::Result r = vnt::mail::refresh_tokens(s.provider, s.secrets.refresh_token, fresh); !r.succeeded()) {
    // Remembered, so that the settings no longer say "connecté" after a refused renewal.
    if (r.code == vnt::mail::signin_required && !s.secrets.refresh_token.empty() && !s.secrets.signin_to_redo) {
      vnt::mail::Secrets refused = s.secrets;
      refused.signin_to_redo = true;
      if (vnt::mail::Result w = vnt::mail::write_secrets(secrets_path(host), refused); w.succeeded()) s.secrets = refused;
      else host.log("erreur", w.text, "jetons OAuth2");
    }
    return r;
  }
  // A token that could not be kept still serves this send; the next one asks again.
  if (vnt::mail::Result w = store_tokens(host, s, fresh); !w.succeeded()) host.log("erreur", w.text, "jetons OAuth2");
  token = fresh.access_token;
  return {};
}

// The redo flag takes precedence over a refresh token still present.
std::string oauth2_state(const MailSettings& s) {
  if (s.secrets.signin_to_redo) return "connexion OAuth2 à refaire";
  return s.secrets.refresh_token.empty() ? "non connecté" : "connecté";
}

// Gives a text only when the password was flagged as forgotten, none was given since, an account
// is set, and neither a password command nor OAuth2 supplies the credential.
std::string forgotten_password_text(const MailSettings& s) {
  if (!s.secrets.password_to_enter || !s.password.empty() || s.account.empty() || !s.password_command.empty() ||
      s.oauth2)
    return {};
  return "Le mot de passe enregistré a été oublié : il avait été donné pour un autre serveur, port, sécurité ou "
         "compte. Saisissez-le à nouveau dans les réglages.";
}

}  // namespace host
