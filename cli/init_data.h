// Creating a data folder, shared by `vntemail init` and `vntemail demo`.
#pragma once

#include <string>

#include "host/runtime/host.h"

namespace cli {

struct InitOptions {
  bool demo = false;                       // add the demonstration data set
  std::string smtp_server = "127.0.0.1";   // SMTP server of the demonstration settings
  int smtp_port = 2525;                    // its port
};

/// What initialising found.
struct InitOutcome {
  bool settings_kept = false;  // the user had other mail settings: the demonstration left them as they were
};

/// Opens (creates) the host's data folder, writes the default templates when the template
/// table is empty, and with `demo` the demonstration records and the invoice's PDF (the
/// user's own mail settings are never replaced; `outcome` says when they were kept).
/// The first non-zero method error code; a host failure propagates.
int initialise_data_folder(host::Host& host, const InitOptions& options, bool quiet, InitOutcome* outcome = nullptr);

/// Where the demonstration invoice's PDF lies in a data folder.
std::string demo_pdf_path(const std::string& data_dir);

}  // namespace cli
