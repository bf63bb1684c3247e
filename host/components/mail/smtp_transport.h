// Sending a message to an SMTP server.
//
// Security:
//   none      plain SMTP; a password is only sent to a loopback server.
//   starttls  STARTTLS required (fails when the server does not offer it).
//   tls       implicit TLS from the first byte (usually port 465).
//   auto      port 465: implicit TLS. Otherwise STARTTLS when the server offers it,
//             plain when it does not; but when an account is given and the server is
//             not a loopback address, STARTTLS becomes required, so a password never
//             crosses an unencrypted link.
// Certificates are always verified; ca_file adds trust for a private server.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "host/components/mail/message.h"
#include "host/components/mail/sent_bytes.h"

namespace vnt::mail {

/// How the link to the server is protected (see the table above).
enum class Security { none, starttls, tls, automatic };

/// Reads "none", "starttls", "tls" or "auto" (any case; "" means auto); nullopt otherwise.
std::optional<Security> parse_security(std::string_view text);

/// The route to one SMTP server.
struct SmtpSettings {
  std::string server;                                  // host name or IP address
  int port = 25;                                       // 1..65535
  std::string account;                                 // empty: no authentication
  std::string password;                                // sent only over an encrypted link or to loopback
  std::string bearer;                                  // OAuth2 access token: XOAUTH2 with the account as mailbox
  Security security = Security::automatic;             // see above
  std::string ca_file;                                 // PEM file of extra trusted authorities, or empty
  std::chrono::seconds connect_timeout{15};            // TCP and TLS connection
  std::chrono::seconds response_timeout{60};           // each server reply, and a stalled transfer
};

/// True for "localhost", 127.0.0.0/8 and ::1 (written with or without brackets).
bool is_loopback_server(std::string_view server);

/// Sends `message`: MAIL FROM its From address, RCPT TO each To, Cc and Bcc address.
/// A single refused recipient fails the whole message (recipient_refused, naming it).
/// An address with accents in its local part fails with smtputf8_unsupported before any
/// address is sent when the server does not offer SMTPUTF8. Other failures are named by
/// the stage that failed (see ErrorCode); each text includes the server's reply when there is one.
/// When `sent` is given, it keeps the bytes offered to the server once the message was
/// written, whatever the server answered (their size is what the journal records).
Result send_smtp(const SmtpSettings& settings, Message& message, SentBytes* sent = nullptr);

}  // namespace vnt::mail
