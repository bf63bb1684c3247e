// The e-invoicing directory seen from the suite: the buyer of an invoice looked up before it is
// submitted, and each answer kept with its date in $$.ANNUAIRE_EFACTURE.
//
// A kept answer that found the buyer reachable is reused without a call for kReuseDays; any
// other is asked again. When the directory cannot be reached, a kept answer younger than
// kFallbackDays stands in for it; without one the invoice is not submitted.
#pragma once

#include <optional>
#include <string>

#include "host/components/efacture/directory_client.h"
#include "host/components/efacture/invoice.h"
#include "host/runtime/storage/status.h"

namespace host {

class Host;

inline constexpr int kReuseDays = 7;
inline constexpr int kFallbackDays = 30;

/// One kept answer and when the directory gave it (local time).
struct KeptDirectoryAnswer {
  vnt::efacture::DirectoryAnswer answer;
  std::string date;  // "YYYY-MM-DD"
  std::string time;  // "HH:MM:SS"
};

/// Where an invoice goes: the buyer's electronic address (BT-49) and its platform.
struct BuyerRoute {
  std::string endpoint_id;      // the directory line's addressing identifier
  std::string endpoint_scheme;  // "0225"
  std::string platform;         // the line's platform type ("WK")
  bool kept = false;            // taken from a kept answer, without asking the directory
};

/// Who the client `client_ident` of VNTCLI is for the directory (SIREN, SIRET, CODE_ROUTAGE,
/// spaces removed). Fails with a French message when the client does not exist, or with the
/// storage error.
storage::Result<vnt::efacture::DirectoryQuery> directory_query_of_client(Host& host, const std::string& client_ident);

/// The kept answer for exactly `query`, if any. Fails with the storage error.
storage::Result<std::optional<KeptDirectoryAnswer>> kept_directory_answer(Host& host,
                                                                           const vnt::efacture::DirectoryQuery& query);

/// Keeps `answer` for its SIREN, SIRET and routing code, dated now unless `date` and `time`
/// are given; replaces the previous one. Fails with the storage error.
storage::Status keep_directory_answer(Host& host, const vnt::efacture::DirectoryAnswer& answer,
                                      const std::string& date = {}, const std::string& time = {});

/// Asks the directory (set as the e-invoicing platform is) and keeps its answer. Fails with the
/// client's French message; nothing is kept then.
storage::Result<vnt::efacture::DirectoryAnswer> ask_directory(Host& host, const vnt::efacture::DirectoryQuery& query);

/// The route of invoice `invoice_ident` (whose data is `invoice`) to its buyer, from a fresh
/// kept answer or the directory, asked through `platform` (whose token it shares). Fails with
/// InvalidValue and a French message naming the client and its SIREN when the directory does
/// not know it or has no active line for it (send it by e-mail); with Failure when the
/// directory cannot be asked and no recent answer is kept (the flow client's own message when
/// the platform itself cannot be reached).
storage::Result<BuyerRoute> buyer_route(Host& host, const std::string& invoice_ident,
                                        const vnt::efacture::Invoice& invoice, vnt::efacture::PlatformClient& platform);

}  // namespace host
