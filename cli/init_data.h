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

/// Opens (creates) the host's data folder, writes the default templates when the template
/// table is empty, and with `demo` the demonstration records and the invoice's PDF.
/// The first non-zero method error code; a host failure propagates.
int initialise_data_folder(host::Host& host, const InitOptions& options, bool quiet);

/// Where the demonstration invoice's PDF lies in a data folder.
std::string demo_pdf_path(const std::string& data_dir);

}  // namespace cli
