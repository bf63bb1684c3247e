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

/// Messages of the failures that concern the directory itself start with this.
inline constexpr const char* kDirectoryFailure = "Annuaire des factures électroniques";

/// Looks buyers up in the directory through a flow client, whose token it shares.
class DirectoryClient {
 public:
  /// `platform` is the flow client (token, credentials, timeouts, CA) and `settings` its
  /// settings; `directory_url` the base of the /v1/... directory paths, "" for the flow API's.
  DirectoryClient(PlatformClient& platform, const PlatformSettings& settings, const std::string& directory_url);

  /// The directory's answer for `query`. An unknown SIREN is an answer (known false), not a
  /// failure. Fails with InvalidValue for a malformed SIREN, SIRET or routing code or an unsafe
  /// directory URL; with Failure when the directory cannot be asked: the flow client's own
  /// message when the directory is the flow API's (the platform itself is unreachable), else a
  /// message starting with kDirectoryFailure (refusal, unreadable answer, own URL unreachable).
  host::storage::Result<DirectoryAnswer> lookup(const DirectoryQuery& query);

 private:
  host::storage::Result<JsonAnswer> call(const std::string& method, const std::string& path, const std::string& body);

  PlatformClient& platform_;
  PlatformSettings settings_;
  std::string base_;
  bool own_url_ = false;
};

}  // namespace vnt::efacture
