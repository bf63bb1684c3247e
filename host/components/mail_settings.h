// The current user's mail settings: the record of $$.PREF whose CODE is the user's
// name followed by "|EMAIL", and the certificate authority file of the data folder.
//
//   INF1 sender address        INF2 route "SMTP" or "MAPI"   INF3 SMTP account
//   INF4 SMTP password         INF5 SMTP server              INF6 SMTP port
//   INF7 default priority      INF8 receipt wanted (0/1)     INF9 read confirmation (0/1)
//   INF10 security: "none", "starttls", "tls" or "auto" ("" = auto)
//
// The CA file trusted for a private server is installation-wide: a copy is kept in
// the data folder as "smtp-ca.pem", so it survives the original being moved.
#pragma once

#include <string>

#include "host/components/mail/errors.h"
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
  std::string password;     // INF4: never printed nor logged
  std::string server;       // INF5: host name or IP address
  std::string port;         // INF6: "" = 465 for "tls", 25 otherwise
  std::string security;     // INF10: "none", "starttls", "tls", "auto" or ""
  std::string priority;     // INF7: default priority, kept as it is
  std::string receipt;      // INF8: default receipt flag, kept as it is
  std::string confirmation; // INF9: default read confirmation, kept as it is
  std::string ca_file;      // the data folder's CA copy, "" when none
};

/// The current user's settings; a missing record (or an unreadable table) gives
/// `found == false` and empty values, never a failure.
MailSettings read_mail_settings(Host& host);

/// Writes the current user's record (created when missing) and the CA file: a new
/// path is checked (a readable PEM certificate) and copied into the data folder, ""
/// removes the copy, the copy's own path keeps it. Fails with a French message for a
/// bad route, port, security value or CA file, or the storage error; nothing is written then.
storage::Status write_mail_settings(Host& host, const MailSettings& settings);

/// True when the route is the user's own mail software ("MAPI", any case).
bool uses_desktop_route(const MailSettings& settings);

/// The SMTP route described by `settings` (timeouts left at their defaults).
/// Fails with invalid_settings and a French text naming the bad server, port or security.
vnt::mail::Result smtp_settings_of(const MailSettings& settings, vnt::mail::SmtpSettings& out);

}  // namespace host
