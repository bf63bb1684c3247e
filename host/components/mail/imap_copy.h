// The copy of a sent message in the IMAP folder flagged \Sent (special-use mailboxes):
// found with LIST, filed with APPEND, over IMAPS or STARTTLS (plain only to loopback).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/components/mail/errors.h"
#include "host/components/mail/sent_bytes.h"

namespace vnt::mail {

/// The route to one IMAP server.
struct ImapSettings {
  std::string server;                          // host name or IP address
  int port = 993;                              // 1..65535
  bool implicit_tls = true;                    // imaps; otherwise STARTTLS, required unless loopback
  std::string account;                         // user name (the mailbox for XOAUTH2)
  std::string password;                        // used when no bearer token is given
  std::string bearer;                          // OAuth2 access token: XOAUTH2 instead of the password
  std::string ca_file;                         // PEM file of extra trusted authorities, or empty
  std::chrono::seconds connect_timeout{15};    // TCP and TLS connection
  std::chrono::seconds response_timeout{60};   // each server reply
  std::chrono::seconds total_timeout{60};      // the whole copy, from the first connection to the last reply
  std::function<bool()> stop;                  // polled about once a second; true abandons the copy
};

/// Reads "imaps://host[:port]" (993 by default) or "imap://host[:port]" (143, STARTTLS);
/// nullopt for anything else (another scheme, a path, a user name, a bad port).
std::optional<ImapSettings> parse_imap_address(std::string_view address);

/// The name of the mailbox flagged \Sent, as the server writes it (a folder named "Sent" or
/// "Sent Items" when the server flags none), within the settings' total_timeout. Fails with
/// sent_copy_failed and a French text naming the server and its reply.
Result find_sent_folder(const ImapSettings& settings, std::string& folder);

/// Appends `bcc_line` (a whole header line with its CRLF, or "") followed by the sent bytes
/// to the \Sent folder, marked as read; `folder` gets its name. The whole copy ends within
/// total_timeout, or as soon as `stop` says so. Fails with sent_copy_failed and a French text
/// naming the server and its reply, the time limit or the interruption; never quotes a
/// password or token.
Result copy_to_sent(const ImapSettings& settings, const SentBytes& sent, const std::string& bcc_line,
                    std::string& folder);

}  // namespace vnt::mail
