// The account part of `vntemail settings`: OAuth2 sign-in, the password command and the
// copy to the IMAP "Sent" folder.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "host/components/mail_settings.h"

namespace cli {

/// The account options as given on the command line (absent: unchanged).
struct AccountOptions {
  std::optional<std::string> oauth2;          // microsoft, google or custom: sign in now
  std::optional<std::string> client_id, client_secret, tenant, flow;
  std::optional<std::string> authorize_url, token_url, device_url, scope;
  std::optional<std::string> password_command;  // "" removes it
  std::optional<std::string> copy_sent;       // on or off
  std::optional<std::string> imap;            // imaps://host[:port], "" removes it
  bool no_oauth2 = false;                     // back to the password
};

/// Adds the options above to `settings`.
void add_account_options(CLI::App* settings, AccountOptions& options);

/// True when any account option was given.
bool account_change(const AccountOptions& options);

/// Applies the options to `settings` before they are written; 0, or the exit status 2 with
/// a French message on standard error (nothing written then).
int apply_account_options(const AccountOptions& options, host::MailSettings& settings);

/// Signs in when --oauth2 was given (device code on the terminal, or the browser with a
/// loopback redirect) and keeps the tokens in the secrets file; 0, or 1 with the French
/// message on standard error.
int sign_in_if_asked(host::Host& host, const AccountOptions& options, host::MailSettings& settings);

/// The account lines of `vntemail settings`: never a password nor a token.
void show_account(host::Host& host, const host::MailSettings& settings);

}  // namespace cli
