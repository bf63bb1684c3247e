// The e-invoice journal: one record per invoice submitted to the e-invoicing platform,
// table $$.JOURNAL_EFACTURE of the data folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// One submission.
struct EfactureEntry {
  std::string ident;        // record key, given when written
  std::string invoice;      // the invoice's identifier (IDENT of VNTEFAC)
  std::string number;       // the invoice number
  std::string flow_id;      // the platform's flow identifier ("" when the platform did not accept it)
  std::string tracking_id;  // the trackingId sent (the invoice number)
  std::string date;         // "YYYY-MM-DD", local time of the submission
  std::string time;         // "HH:MM:SS"
  std::string user;         // who submitted it
  std::string recipient;    // the recipient's address
  std::string status;       // "Pending", "Ok", "Error" (the platform's), or "Refusé" when not accepted
  std::string message;      // the platform's or our reason
};

/// True for a flow the platform accepted and did not reject ("Pending" or "Ok").
bool is_accepted(const EfactureEntry& entry);

/// Adds `entry` (ident, date, time and user filled when empty). Fails with the storage error.
storage::Status add_efacture_entry(Host& host, EfactureEntry entry);

/// Replaces the status and message of the record `ident`. Fails with the storage error.
storage::Status update_efacture_status(Host& host, const std::string& ident, const std::string& status,
                                       const std::string& message);

/// The records of invoice `invoice` ("" for every invoice), oldest first.
storage::Result<std::vector<EfactureEntry>> efacture_entries(Host& host, const std::string& invoice);

/// The latest accepted submission of `invoice`, if any.
storage::Result<std::optional<EfactureEntry>> accepted_submission(Host& host, const std::string& invoice);

}  // namespace host
