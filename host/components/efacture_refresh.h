// Brings the e-invoice journal in line with what the platform holds: the acknowledgement of
// each submitted flow, and the "incertain" submissions resolved by a search on the invoice's
// number. Used before a new submission and by `vntemail efacture status`.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/components/efacture/platform_client.h"
#include "host/components/efacture_journal.h"
#include "host/components/efacture_statuses.h"

namespace host {

class Host;

/// One journal row as the platform left it.
struct RefreshedEntry {
  EfactureEntry entry;     // the row after the refresh
  std::string before;      // its status before
};

/// The outcome of a refresh: the rows looked at, and the French texts of what failed.
struct JournalRefresh {
  std::vector<RefreshedEntry> rows;
  std::vector<std::string> errors;
};

/// The flow of `number` that the platform holds (Pending or Ok) among `listed`, else nullopt.
std::optional<vnt::efacture::FlowState> held_flow(const std::vector<vnt::efacture::FlowState>& listed,
                                                  const std::string& number);

/// Gives each "incertain" row of `entries` what the platform was found to hold: the first takes
/// the held flow (when no other row has it), the others "Refusé" with why. Failures are logged.
/// True when some row of `entries` now names the held flow.
bool resolve_uncertain(Host& host, const std::vector<EfactureEntry>& entries,
                       const std::optional<vnt::efacture::FlowState>& held);

/// Refreshes the rows of invoice `ident` ("" for all): one search per invoice number, a flow the
/// search does not list asked for by its identifier. Spooled rows are taken in first.
JournalRefresh refresh_efacture_journal(Host& host, vnt::efacture::PlatformClient& client, const std::string& ident);

/// What a look at the lifecycle messages brought.
struct LifecycleRefresh {
  std::vector<EfactureStatus> added;  // statuses recorded by this look
  std::vector<std::string> errors;    // French texts of what failed (the rest is kept)
};

/// Reads the lifecycle messages the platform received about our invoices since the last look
/// (flowType CustomerInvoiceLC, direction In, updatedAfter, every page), each downloaded once
/// and recorded once; messages about invoices the journal does not know are left alone.
/// `progress` is told (done, total) after each message.
LifecycleRefresh refresh_lifecycle(Host& host, vnt::efacture::PlatformClient& client,
                                   const std::function<void(long, long)>& progress = {});

}  // namespace host
