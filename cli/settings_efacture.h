// The e-invoicing platform's options of `vntemail settings`: --efacture-url, --efacture-token-url,
// --efacture-client-id, --efacture-secret-file, --efacture-ca-file, --efacture-wait,
// --efacture-annuaire-url.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>

namespace host {
class Host;
}

namespace cli {

/// The options as given (absent: unchanged).
struct EfactureOptions {
  std::optional<std::string> url, token_url, client_id, secret_file, ca_file, wait, directory_url;
};

/// Adds the options to the settings command.
void add_efacture_options(CLI::App* cmd, EfactureOptions& o);

/// True when one of the options was given.
bool efacture_change(const EfactureOptions& o);

/// Writes the given options into the current user's platform settings and shows them. Returns 0,
/// or 2 with a French message on standard error when a URL, the secret file (unreadable, or
/// readable by other users) or the CA file is refused; nothing is changed then.
int apply_efacture_options(host::Host& host, const EfactureOptions& o);

/// Prints the platform settings (never the secret: only whether one is recorded).
void show_efacture(host::Host& host);

}  // namespace cli
