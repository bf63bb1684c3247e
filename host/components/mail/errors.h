// Error codes of the mail engine and their French texts.
//
// Every operation returns a Result: code 0 is success; otherwise `text` is the
// specific French message (naming the address, file or server reply) and
// error_text(code) the generic one shown when nothing more specific is known.
#pragma once

#include <string>
#include <vector>

namespace vnt::mail {

/// Numeric codes returned by every mail operation (stable: the host hands them to programs).
enum ErrorCode : int {
  ok = 0,                         // success
  unknown_kind = 1,               // address kind other than From, To, Cc, Bcc
  invalid_address = 2,            // not exactly one mailbox, or CR/LF/NUL in address or name
  attachment_unreadable = 3,      // attached file missing, not a file, or unreadable
  body_file_unreadable = 4,       // "f:" HTML file missing or unreadable
  no_sender = 5,                  // SMTP message without a From address
  no_recipient = 6,               // message without any To, Cc or Bcc address
  password_unencrypted = 7,       // a password would cross an unencrypted link to a remote server
  unknown_host = 8,               // the server name does not resolve
  connection_refused = 9,         // nothing listens on the server's port
  timeout = 10,                   // connection or server reply took too long
  certificate_untrusted = 11,     // the server's TLS certificate failed verification
  tls_failed = 12,                // TLS handshake failed or STARTTLS not offered
  authentication_refused = 13,    // the server refused the account or password
  sender_refused = 14,            // MAIL FROM refused
  recipient_refused = 15,         // one RCPT TO refused: nothing was sent
  message_deferred = 16,          // 4xx reply after the message data (retry later)
  message_rejected = 17,          // 5xx reply after the message data
  connection_lost_after_data = 18,  // link cut before the server confirmed the message
  connection_lost = 19,           // link cut before the message was transferred
  smtp_failed = 20,               // any other SMTP failure
  write_failed = 21,              // the message could not be written (temporary file or draft)
  sendmail_missing = 22,          // no sendmail program on PATH
  sendmail_failed = 23,           // sendmail ended with an error
  invalid_settings = 24,          // bad server name, port or security value
  unknown_handle = 25,            // session or message handle unknown to the host component
  desktop_open_failed = 26,       // the user's mail program could not open the draft
  message_too_big = 27,           // the server's size limit (552 or x.3.4, at MAIL FROM or after the data)
  smtputf8_unsupported = 28,      // an accented local part, and the server does not offer SMTPUTF8
  signin_required = 29,           // the OAuth2 sign-in cannot be refreshed (revoked, expired): sign in again
  signin_unreachable = 30,        // the OAuth2 token endpoint cannot be reached or answers nonsense
  sent_copy_failed = 31,          // sent, but the copy to the IMAP "Sent" folder failed (never fails a send)
};

/// One row of the table of codes, as documented for users and programs.
struct ErrorInfo {
  int code;           // an ErrorCode value, 1 and up
  const char* stage;  // where it happens, in French ("connexion", "expéditeur (MAIL FROM)"...)
  const char* text;   // generic French text, as error_text(code) gives it
};

/// Every error code from 1 to the last, in order; the README and `vntemail --help` show this table.
const std::vector<ErrorInfo>& error_table();

/// Outcome of an operation: code 0 with empty text, or a code and its specific French text.
struct Result {
  int code = ok;     // an ErrorCode value
  std::string text;  // specific French message, empty on success

  bool succeeded() const { return code == ok; }
};

/// Generic French text of an error code; "" for 0, a fixed text for unknown codes.
std::string error_text(int code);

/// A failure with a specific text.
Result failure(ErrorCode code, std::string text);

}  // namespace vnt::mail
