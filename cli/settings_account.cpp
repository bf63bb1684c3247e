/*
 * Handles the account options of the settings command: it declares them on a CLI11 command, tells
 * whether any was given, merges them into `host::MailSettings`, runs an OAuth2 sign-in when
 * `--oauth2` was given, and prints the account summary. `apply_account_options` must run before
 * `sign_in_if_asked`, since the sign-in reads the provider that the merge fills in. The sign-in
 * uses either a device code shown on the terminal or a browser started on a link of our own, with
 * a loopback listener waiting for it. The tokens are kept through `host::store_tokens` only after
 * a sign-in that yields a refresh token.
 */
#include "cli/settings_account.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spawn.h>
#include <sys/wait.h>

#include "host/components/mail/oauth2_pkce.h"
#include "host/components/mail/password_command.h"
#include "host/runtime/files.h"
#include "host/runtime/text/utf8.h"

// Handed to `posix_spawnp` so the opener runs with this process's environment.
extern char** environ;

namespace cli {
namespace {

// The browser gets this long to come back to the loopback listener.
constexpr std::chrono::seconds kBrowserLimit{300};

// Returns exit status 2 so that callers can return it as it stands.
int refuse(const std::string& message) {
  std::fprintf(stderr, "Erreur : %s\nRéglages inchangés.\n", message.c_str());
  return 2;
}

// Starts the desktop opener on `url` without waiting: the browser comes back to our listener.
pid_t start_opener(const std::string& url) {
  std::string program = host::desktop_opener();
  std::string arg = url;
  char* argv[] = {program.data(), arg.data(), nullptr};
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener's standard input and output go to /dev/null, so it can neither read the terminal
  // nor write into the prompt; standard error is inherited.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // On a failed spawn the pid is reset to -1, so the caller sees no child; the user still has the
  // printed link.
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

void add_account_options(CLI::App* cmd, AccountOptions& o) {
  // The check ignores case but keeps the value as typed; `apply_account_options` lowercases it
  // before using it as the provider name.
  cmd->add_option("--oauth2", o.oauth2,
                  "Se connecte avec OAuth2 (microsoft, google ou custom) et garde l'autorisation ; chaque envoi utilise "
                  "XOAUTH2")
      ->check(CLI::IsMember({"microsoft", "google", "custom"}, CLI::ignore_case));
  cmd->add_option("--oauth2-client-id", o.client_id, "Identifiant de l'application enregistrée chez le fournisseur");
  cmd->add_option("--oauth2-client-secret", o.client_secret, "Secret de l'application, quand le fournisseur en demande un");
  cmd->add_option("--oauth2-tenant", o.tenant, "Microsoft : l'annuaire (organizations par défaut, ou l'identifiant)");
  cmd->add_option("--oauth2-flow", o.flow, "code (code à saisir sur une page) ou navigateur (retour sur cette machine)")
      ->check(CLI::IsMember({"code", "navigateur"}, CLI::ignore_case));
  cmd->add_option("--oauth2-authorize-url", o.authorize_url, "custom : adresse d'autorisation (navigateur)");
  cmd->add_option("--oauth2-token-url", o.token_url, "custom : adresse des jetons");
  cmd->add_option("--oauth2-device-url", o.device_url, "custom : adresse de la connexion par code");
  cmd->add_option("--oauth2-scope", o.scope, "Portée demandée (celle du fournisseur par défaut)");
  cmd->add_flag("--no-oauth2", o.no_oauth2, "Revient au mot de passe et oublie l'autorisation OAuth2");
  cmd->add_option("--password-command", o.password_command,
                  "Commande qui donne le mot de passe sur sa première ligne, lancée sans shell ; vide pour l'enlever");
  cmd->add_option("--copy-sent", o.copy_sent, "on : copie chaque message envoyé dans le dossier « Envoyés » (IMAP)")
      ->check(CLI::IsMember({"on", "off"}, CLI::ignore_case));
  cmd->add_option("--imap", o.imap, "Serveur IMAP de cette copie : imaps://serveur[:port] ou imap://serveur[:port]");
}

bool account_change(const AccountOptions& o) {
  // Presence is what counts, so an empty value such as `--password-command ""` is still a change.
  return o.oauth2 || o.client_id || o.client_secret || o.tenant || o.flow || o.authorize_url || o.token_url ||
         o.device_url || o.scope || o.password_command || o.copy_sent || o.imap || o.no_oauth2;
}

int apply_account_options(const AccountOptions& o, host::MailSettings& s) {
  if (o.password_command) s.password_command = *o.password_command;
  if (o.imap) s.imap = *o.imap;
  // Applied before `--oauth2` because `known_provider` below receives `s.copy_sent`.
  if (o.copy_sent) s.copy_sent = host::text::iequals(*o.copy_sent, "on");
  // Runs before the `--oauth2` block, so when both are given the new sign-in wins.
  if (o.no_oauth2) {
    s.oauth2 = false;
    s.provider = vnt::mail::OAuth2Provider{};
    s.secrets.refresh_token.clear();
    s.secrets.access_token.clear();
    s.secrets.access_expires = 0;
  }
  if (o.oauth2) {
    const std::string name = host::text::lower(*o.oauth2);
    // Changing to another provider name drops all of the old provider's fields, client id
    // included; naming the same provider again keeps them.
    if (name != s.provider.name) s.provider = vnt::mail::OAuth2Provider{};
    // A known preset takes over the current client id and secret: re-running `--oauth2 google`
    // after a google setup keeps the stored id. When `known_provider` gives nothing, the provider
    // keeps its current fields.
    if (auto known = vnt::mail::known_provider(name, o.tenant.value_or(""), s.copy_sent)) {
      known->client_id = s.provider.client_id;
      known->client_secret = s.provider.client_secret;
      s.provider = *known;
    }
    s.provider.name = name;
    s.oauth2 = true;
    // A new sign-in replaces the old one entirely.
    s.secrets.refresh_token.clear();
    s.secrets.access_token.clear();
    s.secrets.access_expires = 0;
  }
  // The per-field options come after the preset, so they override it.
  if (o.client_id) s.provider.client_id = *o.client_id;
  if (o.client_secret) s.provider.client_secret = *o.client_secret;
  if (o.authorize_url) s.provider.authorize_url = *o.authorize_url;
  if (o.token_url) s.provider.token_url = *o.token_url;
  if (o.device_url) s.provider.device_url = *o.device_url;
  if (o.scope) s.provider.scope = *o.scope;
  // Checked only after every override, so a `--oauth2-client-id` given in the same command
  // satisfies it; on refusal `s` has already been partly changed.
  if (o.oauth2 && s.provider.client_id.empty())
    return refuse("--oauth2 demande l'identifiant de l'application enregistrée chez le fournisseur (--oauth2-client-id).");
  if (o.oauth2 && s.account.empty())
    return refuse("--oauth2 demande le compte, l'adresse de la boîte aux lettres (--account).");
  return 0;
}

int sign_in_if_asked(host::Host& host, const AccountOptions& o, host::MailSettings& s) {
  if (!o.oauth2) return 0;
  // An explicit `--oauth2-flow` decides; otherwise the browser is used only when the provider has
  // no device URL. Example: a provider with a device URL and no flow option gives the device code.
  const bool browser = o.flow ? host::text::iequals(*o.flow, "navigateur") : s.provider.device_url.empty();
  vnt::mail::Tokens tokens;
  vnt::mail::Result r;
  if (browser) {
    pid_t opener = -1;
    r = vnt::mail::pkce_sign_in(
        s.provider,
        [&](const vnt::mail::BrowserLinks& links) {
          // The opener gets a short-lived link of our own, never the provider's address: another
          // local user can read its command line.
          fmt::print("Connexion à {} : si le navigateur ne s'ouvre pas seul, ouvrez cette adresse (valable une "
                     "fois) :\n{}\n",
                     s.provider.name, links.for_user);
          // Flushed so that the link is on screen before the opener starts and the sign-in blocks.
          std::fflush(stdout);
          // Stored in `opener` through the reference capture, so the pid can be reaped after the
          // sign-in returns.
          opener = start_opener(links.for_opener);
        },
        kBrowserLimit, tokens);
    // An opener still running (a browser that stays in front) is not waited for.
    if (opener > 0) {
      // WNOHANG reaps an opener that has already exited, without blocking on one that is still
      // running.
      int status = 0;
      ::waitpid(opener, &status, WNOHANG);
    }
  } else {
    r = vnt::mail::device_sign_in(
        s.provider,
        [&](const vnt::mail::DeviceCode& code) {
          fmt::print("Connexion à {} : ouvrez {} et saisissez le code {} (valable {} minutes).\n", s.provider.name,
                     code.verification_uri, code.user_code, (code.expires_in + 59) / 60);
          std::fflush(stdout);
        },
        tokens);
  }
  // A sign-in that succeeds without a refresh token becomes a failure, so nothing is stored.
  if (r.succeeded() && tokens.refresh_token.empty())
    r = vnt::mail::failure(vnt::mail::signin_required,
                           "Le fournisseur n'a pas donné d'autorisation durable (jeton de rafraîchissement) : vérifiez "
                           "que la portée comprend offline_access.");
  if (r.succeeded()) r = host::store_tokens(host, s, tokens);
  // Failures of the sign-in and of storing the tokens both end here with exit 1.
  if (!r.succeeded()) {
    std::fprintf(stderr, "Erreur : %s\n", r.text.c_str());
    return 1;
  }
  fmt::print("Connecté : l'autorisation est gardée dans {}.\n", host::secrets_path(host));
  return 0;
}

void show_account(host::Host& host, const host::MailSettings& s) {
  if (s.oauth2)
    fmt::print("Connexion     : OAuth2 ({}), {}\n", s.provider.name, host::oauth2_state(s));
  else
    fmt::print("Connexion     : mot de passe\n");
  if (!s.password_command.empty()) {
    const auto words = vnt::mail::split_command_line(s.password_command);
    // Only the first word, the program, is printed; "?" when the command line cannot be split.
    fmt::print("Mot de passe  : donné par la commande {}\n", words ? words->front() : std::string("?"));
  }
  fmt::print("Copie Envoyés : {}\n", s.copy_sent ? "oui, " + s.imap : std::string("non"));
  fmt::print("Secrets       : {}\n", host::secrets_path(host));
}

}  // namespace cli
