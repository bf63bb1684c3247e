// The secrets of one mail account (password, OAuth2 tokens), kept in a JSON file of
// their own, readable by its owner only, never in the shared tables.
#pragma once

#include <string>

#include "host/components/mail/errors.h"

namespace vnt::mail {

/// What the secrets file holds; empty texts are absent values.
struct Secrets {
  std::string password;       // SMTP (and IMAP) password
  std::string client_secret;  // OAuth2 client secret, for providers that want one
  std::string refresh_token;  // OAuth2 refresh token, kept from the sign-in
  std::string access_token;   // last OAuth2 access token
  long long access_expires = 0;  // when it expires, seconds since the epoch (0: unknown)
  std::string bound_to;       // the server, port, security and account they were given for ("": not yet bound)
  bool password_to_enter = false;  // a password was forgotten because those settings changed
  bool signin_to_redo = false;     // the sign-in was forgotten (settings changed) or its renewal refused

  bool operator==(const Secrets&) const = default;
};

/// Reads `path`; a missing file gives empty secrets. Fails with invalid_settings naming the
/// file when it cannot be read or is not the expected JSON (never quoting its content).
Result read_secrets(const std::string& path, Secrets& out);

/// Writes `path` atomically (a private temporary file beside it, synced, then renamed), mode
/// 0600, creating its folder with mode 0700. All-empty secrets remove the file. Fails with
/// write_failed naming the file; the previous file then stays as it was.
Result write_secrets(const std::string& path, const Secrets& secrets);

}  // namespace vnt::mail
