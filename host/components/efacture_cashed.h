// Declaring an invoice "Encaissée" (status 212): the seller's own status message, sent to the
// platform as a flow and recorded among the invoice's statuses.
#pragma once

#include <string>

#include "host/components/efacture/platform_client.h"
#include "host/components/efacture_statuses.h"
#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// Sends the 212 status of invoice `ident` (`date` "YYYY-MM-DD", "" for today; `amount`
/// "1530.60", "" for the invoice's total) and records it. Refused in French, nothing sent, when
/// the platform never accepted the invoice, when it is already declared cashed, or for a bad
/// date or amount; fails with the platform's French message when it refuses the message.
storage::Result<EfactureStatus> declare_cashed(Host& host, vnt::efacture::PlatformClient& client, const std::string& ident,
                                               const std::string& date, const std::string& amount);

}  // namespace host
