// Client of the e-invoicing directory: is a company reachable through an approved platform,
// and under which electronic address. Reads GET /v1/siren/code-insee:{siren}, then the
// directory lines of that SIREN (POST /v1/directory-line/search, paged) and keeps the line
// that fits the buyer best: its SIRET and routing code, else its SIRET, else the SIREN alone.
// Same token and connection rules as the flow client.
#pragma once

#include <string>

#include "host/components/efacture/platform_client.h"
#include "host/runtime/storage/status.h"

namespace vnt::efacture {

/// Who is looked up: the SIREN always, the SIRET and the routing code when known.
struct DirectoryQuery {
  std::string siren;         // 9 digits
  std::string siret;         // 14 digits, "" when unknown
  std::string routing_code;  // the buyer's routing identifier (service code...), "" when none
};

/// What the directory says about one buyer.
struct DirectoryAnswer {
  bool known = false;              // the directory knows the SIREN
  bool reachable = false;          // an Enabled line was found for the buyer
  std::string line_status;         // "Enabled", "Disabled", "Upcoming", "" without a line
  std::string address;             // addressingIdentifier of the line (BT-49), "" without a line
  std::string scheme = "0225";     // the scheme of the directory's electronic addresses
  std::string platform;            // the line's platformType ("WK" an approved platform, "DFH" the public one)
  std::string siren, siret, routing_code;  // what was asked
};

/// The electronic-address scheme of the French directory.
inline constexpr const char* kDirectoryScheme = "0225";

/// Looks buyers up in the directory at `directory_url` with the flow API's credentials.
class DirectoryClient {
 public:
  /// `platform` gives the token URL, credentials, timeouts and CA; `directory_url` the base of
  /// the /v1/... directory paths (often the flow API's own base).
  DirectoryClient(const PlatformSettings& platform, const std::string& directory_url);

  /// The directory's answer for `query`. An unknown SIREN is an answer (known false), not a
  /// failure. Fails with a French message for a malformed SIREN/SIRET, unusable settings, an
  /// unreachable directory, a refusal (HTTP error) or an unreadable answer.
  host::storage::Result<DirectoryAnswer> lookup(const DirectoryQuery& query);

 private:
  std::string base_;
  PlatformClient client_;
};

}  // namespace vnt::efacture
