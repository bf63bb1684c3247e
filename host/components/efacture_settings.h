// The e-invoicing platform's settings: the record of $$.PREF whose CODE is the user's name
// followed by "|EFACTURE", and the platform's certificate authority file in the data folder.
//
//   INF1 API base URL       INF2 token URL         INF3 client id
//   INF4 empty (the client secret is kept in the user's private secrets folder, file
//        <user>.efacture.json, mode 0600; never printed nor logged)
//   INF5 acknowledgement wait, seconds ("" = 30)   INF6 response timeout, seconds ("" = 60)
//   INF7 the directory's base URL ("" = the API base URL, whose /v1/... paths it shares)
#pragma once

#include <string>

#include "host/components/efacture/platform_client.h"
#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// What the settings record holds (texts as stored).
struct EfactureSettings {
  bool found = false;        // the record exists
  std::string base_url;      // INF1
  std::string token_url;     // INF2
  std::string client_id;     // INF3
  std::string secret;        // from the private secrets file: never printed nor logged
  std::string wait;          // INF5: acknowledgement wait in seconds, "" for the default
  std::string timeout;       // INF6: response timeout in seconds, "" for the default
  std::string ca_file;       // the data folder's copy ("efacture-ca.pem"), "" when none
  std::string directory_url; // INF7: the directory's base URL, "" for the API base URL
};

/// The current user's settings; a missing record gives `found == false`, never a failure.
EfactureSettings read_efacture_settings(Host& host);

/// Writes the current user's record and the CA file (a new path is checked and copied into
/// the data folder, "" removes the copy). Fails with a French message, nothing written, for a
/// URL that is not http(s) or is plain HTTP to another machine, a wait that is not a number,
/// a bad CA file, or the storage error.
storage::Status write_efacture_settings(Host& host, const EfactureSettings& settings);

/// Reads a client secret from the first line of `path`. Refuses a file that other users may
/// read (permissions other than 0600 or 0400) or that cannot be read; the message names the
/// file, never its content.
storage::Result<std::string> read_secret_file(const std::string& path);

/// The client's settings from the record (timeouts from INF5 and INF6).
vnt::efacture::PlatformSettings platform_settings_of(const EfactureSettings& settings);

}  // namespace host
