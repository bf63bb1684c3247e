// The current user's mail settings: the record of $$.PREF whose CODE is the user's
// name followed by "|EMAIL", and the certificate authority file of the data folder.
//
//   INF1 sender address        INF2 route "SMTP" or "MAPI"   INF3 SMTP account
//   INF4 SMTP password         INF5 SMTP server              INF6 SMTP port
//   INF7 default priority      INF8 receipt wanted (0/1)     INF9 read confirmation (0/1)
//   INF10 security: "none", "starttls", "tls" or "auto" ("" = auto)
//
// INF4 is left empty: the password and the OAuth2 tokens live in the user's secrets file,
// <data folder>/secrets/<user>.json (0600), and a password found in INF4 (an older release
// kept it there) is moved to that file and removed from the table when settings are read.
// The account's further settings are the record whose CODE is the user's name followed by
// "|EMAIL2":
//
//   INF1 sign-in: "" password, "OAUTH2"   INF2 OAuth2 provider: microsoft, google, custom
//   INF3 OAuth2 client id                 INF4 authorization endpoint
//   INF5 token endpoint                   INF6 device authorization endpoint
//   INF7 OAuth2 scope                     INF8 password command (run without a shell)
//   INF9 copy to "Sent": "1" or ""        INF10 IMAP server: imaps://host[:port] or imap://host[:port]
//
// The CA file trusted for a private server is installation-wide: a copy is kept in
// the data folder as "smtp-ca.pem", so it survives the original being moved.
#pragma once

#include <string>

#include "host/components/mail/errors.h"
#include "host/components/mail/imap_copy.h"
#include "host/components/mail/oauth2_client.h"
#include "host/components/mail/secret_store.h"
#include "host/components/mail/smtp_transport.h"
#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// What the user's settings record holds (values as stored, texts).
struct MailSettings {
  bool found = false;       // the record exists
  std::string route;        // INF2: "SMTP", "MAPI", or "" (SMTP)
  std::string sender;       // INF1: sender address
  std::string account;      // INF3: empty = no authentication
  std::string password;     // from the secrets file: never printed nor logged
  std::string server;       // INF5: host name or IP address
  std::string port;         // INF6: "" = 465 for "tls", 25 otherwise
  std::string security;     // INF10: "none", "starttls", "tls", "auto" or ""
  std::string priority;     // INF7: default priority, kept as it is
  std::string receipt;      // INF8: default receipt flag, kept as it is
  std::string confirmation; // INF9: default read confirmation, kept as it is
  std::string ca_file;      // the data folder's CA copy, "" when none
  // The account's further settings (record "|EMAIL2"):
  bool oauth2 = false;             // sign in with OAuth2 (XOAUTH2) instead of the password
  vnt::mail::OAuth2Provider provider;  // its endpoints; the client secret comes from the secrets file
  std::string password_command;    // a command giving the password, "" when none
  bool copy_sent = false;          // file each sent message in the IMAP folder flagged \Sent
  std::string imap;                // the IMAP server of that copy ("imaps://host:port")
  // Kept in the secrets file:
  vnt::mail::Secrets secrets;      // password, client secret, tokens as read
  bool password_given = false;     // a front-end's user typed the password just now (even the same one)
};

/// The path of the current user's secrets file (<data folder>/secrets/<user>.json, the user's
/// name with any byte other than letters, digits, "-" and "_" written %XX).
std::string secrets_path(const Host& host);

/// Moves every clear-text password of the mail settings records ($$.PREF, INF4 of the
/// records "<user>|EMAIL") into its user's secrets file and empties INF4; a secrets file
/// that already holds a password keeps it. Fails with a French message (the storage error,
/// or the secrets file not written: that record is then left as it was).
storage::Status move_clear_text_passwords(Host& host);

/// The current user's settings; a missing record (or an unreadable table) gives
/// `found == false` and empty values, never a failure. Secrets not yet bound to a server (an
/// older release's file) are bound to the settings found; secrets bound to other settings
/// (changed behind the program's back) are forgotten and marked to be entered again.
MailSettings read_mail_settings(Host& host);

/// The server, port, security and account (and the IMAP server of the copy) that a password
/// or a sign-in is bound to, as one text; an empty port counts as its security's default.
std::string secrets_binding(const MailSettings& settings);

/// Writes the current user's records (created when missing), the secrets file (password and
/// client secret; the tokens as they are in `settings.secrets`) and the CA file. When the
/// server, port, security or account changes, a password not given anew (`password_given`,
/// or another value) and a sign-in not made anew are forgotten and marked to be entered
/// again: a secret only goes where it was given. The CA file: a new
/// path is checked (a readable PEM certificate) and copied into the data folder, ""
/// removes the copy, the copy's own path keeps it. Fails with a French message for a
/// bad route, port, security value, IMAP address or CA file, or the storage error; nothing
/// is written then.
storage::Status write_mail_settings(Host& host, const MailSettings& settings);

/// True when the route is the user's own mail software ("MAPI", any case).
bool uses_desktop_route(const MailSettings& settings);

/// The SMTP route described by `settings` (timeouts left at their defaults).
/// Fails with invalid_settings and a French text naming the bad server, port or security.
vnt::mail::Result smtp_settings_of(const MailSettings& settings, vnt::mail::SmtpSettings& out);

/// The password to send: the output of the password command when there is one, else the
/// stored password. Fails with invalid_settings naming the command (never its output), or
/// asking for the password again when it was forgotten after a change of server.
vnt::mail::Result password_of(const MailSettings& settings, std::string& password);

/// An OAuth2 access token for sending: the stored one while it has more than a minute to
/// live (unless `renew`), else a new one from the refresh token, stored with its expiry (and
/// the new refresh token when the provider gives one) in the secrets file. Fails with
/// signin_required (sign in again; a refused renewal is remembered, see oauth2_state) or
/// signin_unreachable; `settings.secrets` follows the file.
vnt::mail::Result access_token_of(Host& host, MailSettings& settings, bool renew, std::string& token);

/// Stores the tokens of a sign-in in the current user's secrets file, bound to the current
/// settings. Fails with write_failed.
vnt::mail::Result store_tokens(Host& host, MailSettings& settings, const vnt::mail::Tokens& tokens);

/// The OAuth2 sign-in's state as shown to the user: "connecté", "non connecté", or
/// "connexion OAuth2 à refaire" (its renewal was refused, or it was made for other settings).
std::string oauth2_state(const MailSettings& settings);

/// "" or the French text telling the user to enter the password again: it was forgotten
/// because the server, port, security or account changed since it was given.
std::string forgotten_password_text(const MailSettings& settings);

}  // namespace host
