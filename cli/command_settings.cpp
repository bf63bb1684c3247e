// `vntemail settings`: shows or sets the current user's mail settings record.
#include <fmt/format.h>

#include <fstream>

#include "cli/command.h"
#include "cli/settings_efacture.h"
#include "cli/settings_account.h"
#include "host/components/mail_settings.h"
#include "host/components/web_address.h"
#include "host/runtime/terminal_dialogs.h"
#include "host/runtime/text/utf8.h"

namespace cli {

namespace {

// Each optional stays empty unless its option was given, so settings() can tell an absent option
// from one given empty: --ca-file "" stores an empty CA file, while no --ca-file keeps the stored
// one.
struct SettingsOptions {
  std::optional<std::string> via, sender, server, port, account, security, ca_file, password_file;
  std::optional<std::string> web_url;  // the host's web base address, for the whole installation
  EfactureOptions efacture;            // the e-invoicing platform
  bool password_prompt = false;
  bool no_password = false;
  AccountOptions mail_account;  // OAuth2, password command, copy to "Sent"
};

// Prints a record with its defaults: an empty route reads SMTP, an empty security reads auto, and
// any other empty field reads as a dash. When no record was found it says so first and still
// prints every line.
void show(const host::MailSettings& s, const std::string& user) {
  if (!s.found) fmt::print("Aucun réglage de messagerie pour l'utilisateur {}.\n", user);
  auto or_dash = [](const std::string& v) { return v.empty() ? std::string("—") : v; };
  fmt::print("Utilisateur   : {}\n", user);
  fmt::print("Voie          : {}\n", s.route.empty() ? std::string("SMTP") : s.route);
  fmt::print("Expéditeur    : {}\n", or_dash(s.sender));
  fmt::print("Serveur SMTP  : {}\n", or_dash(s.server));
  fmt::print("Port          : {}\n", or_dash(s.port));
  fmt::print("Sécurité      : {}\n", s.security.empty() ? std::string("auto") : s.security);
  fmt::print("Compte        : {}\n", or_dash(s.account));
  // The password itself is never printed.
  fmt::print("Mot de passe  : {}\n", !s.password.empty()                       ? "enregistré"
                                     : host::forgotten_password_text(s).empty() ? "aucun"
                                                                                : "à saisir à nouveau");
  fmt::print("Autorité (CA) : {}\n", or_dash(s.ca_file));
}

// Only the first line counts. The binary read leaves a Windows line ending's CR at the end, and it
// is cut, so a line "secret" followed by CR LF gives "secret". A file that cannot be opened gives
// nullopt; an empty file gives an empty password.
std::optional<std::string> read_password_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// --web-url: checked before anything is written, so a refused address changes nothing.
int set_web_url(host::Host& host, const std::string& url) {
  // An empty address skips the check, so --web-url "" goes straight to the store to remove the
  // address; a refused non-empty address returns 2.
  if (std::string refused = host::check_web_url(url); !url.empty() && !refused.empty()) {
    std::fprintf(stderr, "Erreur : %s.\nRéglages inchangés.\n", refused.c_str());
    return 2;
  }
  if (host::storage::Status written = host::store_web_url(host, url); !written) {
    std::fprintf(stderr, "Erreur : %s\nRéglages inchangés.\n", written.error().message.c_str());
    return 2;
  }
  return 0;
}

// Order matters: e-invoicing options first, then the web address, then the mail record. Each of
// the first two returns as soon as nothing more is asked, so `settings --web-url X` prints the
// stored address and stops. The status is 0, 1 when no password could be read or typed, 2 for an
// unwritten change, or the status of a refused e-invoicing or account option or of the sign-in.
// The record is read once, before any of these writes.
int settings(host::Host& host, const SettingsOptions& o) {
  host::MailSettings s = host::read_mail_settings(host);
  // Only options of the mail record count here; the web address and e-invoicing options are
  // handled on their own, so with no option at all this is false and the settings are shown.
  bool change = o.via || o.sender || o.server || o.port || o.account || o.security || o.ca_file ||
                o.password_file || o.password_prompt || o.no_password || account_change(o.mail_account);
  if (efacture_change(o.efacture)) {
    // A failed e-invoicing change stops here, before the web address or the mail record is
    // touched.
    if (int status = apply_efacture_options(host, o.efacture); status != 0) return status;
    if (!change && !o.web_url) return 0;
  }
  if (o.web_url) {
    if (int status = set_web_url(host, *o.web_url); status != 0) return status;
    std::string stored = host::stored_web_url(host);
    fmt::print("Adresse web enregistrée : {}\n", stored.empty() ? std::string("aucune") : stored);
    if (!change) return 0;
  }
  if (!change) {
    show(s, host.user());
    show_account(host, s);
    std::string web = host::stored_web_url(host);
    fmt::print("Adresse web   : {}\n", web.empty() ? std::string("—") : web);
    show_efacture(host);
    return 0;
  }
  // The route is stored upper case and the security lower case, so "smtp" and "SMTP", or "TLS" and
  // "tls", store one value.
  if (o.via) s.route = host::text::upper(*o.via);
  if (o.sender) s.sender = *o.sender;
  if (o.server) s.server = *o.server;
  if (o.port) s.port = *o.port;
  if (o.account) s.account = *o.account;
  if (o.security) s.security = host::text::lower(*o.security);
  if (o.ca_file) s.ca_file = *o.ca_file;
  // Clearing comes first: a password from a file or from the prompt in the same run is set
  // afterwards and wins, and the prompt wins over the file.
  if (o.no_password) s.password.clear();
  if (o.password_file) {
    auto password = read_password_file(*o.password_file);
    if (!password) {
      std::fprintf(stderr, "Erreur : fichier illisible : %s\n", o.password_file->c_str());
      return 1;
    }
    s.password = *password;
    s.password_given = true;
  }
  if (o.password_prompt) {
    // A batch job never waits for a password nobody will type.
    if (!host::TerminalDialogs::input_is_terminal()) {
      std::fprintf(stderr,
                   "Erreur : --password-prompt demande un terminal ; sans terminal, utilisez --password-file "
                   "FICHIER.\nRéglages inchangés.\n");
      return 2;
    }
    // The prompt goes to stderr and reads stdin, keeping stdout for the results; an empty optional
    // means nothing was typed and returns 1 with nothing written.
    host::TerminalDialogs terminal({/*interactive=*/true, /*assume_yes=*/false, /*colour=*/false}, stderr, stdin);
    auto password = terminal.ask_text("Mot de passe SMTP de " + host.user(), "", /*secret=*/true);
    if (!password) {
      std::fprintf(stderr, "Erreur : aucun mot de passe saisi ; réglages inchangés.\n");
      return 1;
    }
    s.password = *password;
    s.password_given = true;
  }
  // Account options are applied last, to the same in-memory record; a refusal returns its status
  // before the mail record is stored.
  if (int refused = apply_account_options(o.mail_account, s); refused != 0) return refused;
  if (host::storage::Status written = host::write_mail_settings(host, s); !written) {
    std::fprintf(stderr, "Erreur : %s\nRéglages inchangés.\n", written.error().message.c_str());
    return 2;
  }
  fmt::print("Réglages enregistrés.\n");
  // What was written, as the next send reads it: the sign-in adds its tokens to these secrets.
  host::MailSettings written_settings = host::read_mail_settings(host);
  if (std::string forgotten = host::forgotten_password_text(written_settings); !forgotten.empty())
    std::fprintf(stderr, "%s\n", forgotten.c_str());
  // The settings are already saved, so a failed sign-in still leaves them written; its status
  // becomes the command's exit status. The record is read again afterwards so the display shows
  // what the sign-in added.
  const int signed_in = sign_in_if_asked(host, o.mail_account, written_settings);
  const host::MailSettings stored = host::read_mail_settings(host);
  show(stored, host.user());
  show_account(host, stored);
  return signed_in;
}

}  // namespace

// The options live in a shared_ptr held by the callback, so they outlive this function until
// parsing runs it; the context is captured by reference and must outlive the app.
void add_settings_command(CLI::App& app, Context& context) {
  auto o = std::make_shared<SettingsOptions>();
  auto* cmd = app.add_subcommand("settings", "Affiche ou modifie les réglages de messagerie de l'utilisateur");
  cmd->add_option("--via", o->via, "Voie d'envoi : smtp, ou mapi (le logiciel de messagerie de l'utilisateur)")
      ->check(CLI::IsMember({"smtp", "mapi", "SMTP", "MAPI"}));
  cmd->add_option("--sender", o->sender, "Adresse de l'expéditeur");
  cmd->add_option("--server", o->server, "Serveur SMTP (nom ou adresse IP)");
  cmd->add_option("--port", o->port, "Port SMTP (25, 587, 465...)");
  cmd->add_option("--account", o->account, "Compte SMTP (vide : sans authentification)");
  cmd->add_option("--security", o->security, "none, starttls, tls ou auto")
      ->check(CLI::IsMember({"none", "starttls", "tls", "auto"}, CLI::ignore_case));
  cmd->add_option("--ca-file", o->ca_file, "Certificat d'autorité (PEM) d'un serveur privé ; vide pour l'enlever");
  cmd->add_option("--password-file", o->password_file, "Lit le mot de passe SMTP dans la première ligne de ce fichier");
  cmd->add_flag("--password-prompt", o->password_prompt, "Demande le mot de passe SMTP sans l'afficher");
  cmd->add_flag("--no-password", o->no_password, "Efface le mot de passe enregistré");
  add_account_options(cmd, o->mail_account);
  cmd->add_option("--web-url", o->web_url,
                  "Adresse web de l'hôte (http:// ou https://), début de la page de facturation électronique ; "
                  "vide pour l'enlever");
  add_efacture_options(cmd, o->efacture);
  cmd->footer("Sans option : affiche les réglages (jamais le mot de passe ni les jetons).");
  cmd->callback([&context, o] {
    Session session(context.global);
    context.exit_status = session.guarded([&] { return settings(session.host(), *o); });
  });
}

}  // namespace cli
