// The e-invoice journal: one record per invoice submitted to the e-invoicing platform,
// table $$.JOURNAL_EFACTURE of the data folder. A record that cannot be written when the
// platform has taken the flow waits in a spool file, added by the next run before it decides.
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
  std::string status;       // "Pending", "Ok", "Error" (the platform's), "Refusé" when not accepted,
                            // "incertain" when the platform may hold it (to be asked before any new try)
  std::string message;      // the platform's or our reason
};

/// The state of a submission whose answer was lost after the upload started.
inline constexpr const char* kUncertainStatus = "incertain";

/// True for a flow the platform accepted and did not reject ("Pending" or "Ok").
bool is_accepted(const EfactureEntry& entry);
/// True for a status that means the platform holds the flow ("Pending" or "Ok").
bool is_held_status(const std::string& status);

/// Adds `entry` (ident, date, time and user filled when empty). Fails with the storage error.
storage::Status add_efacture_entry(Host& host, EfactureEntry entry);

/// Adds `entry` as add_efacture_entry does, trying again once; failing that, keeps it in a spool
/// file (<data folder>/journal-efacture-en-attente/) and logs it. Fails only when neither
/// kept it (logged with the flow's identifier so that the user can find it).
storage::Status record_efacture_entry(Host& host, EfactureEntry entry);

/// Adds the spooled records to the journal, oldest first (a flow already in the journal is not
/// added twice). Stops at the first refusal and returns its error; the rest stay spooled.
storage::Result<std::size_t> add_spooled_efacture_entries(Host& host);

/// Replaces the flow identifier, status and message of the record `entry.ident` (what the
/// platform was found to hold). Fails with the storage error.
storage::Status update_efacture_entry(Host& host, const EfactureEntry& entry);

/// The records of invoice `invoice` ("" for every invoice), oldest first.
storage::Result<std::vector<EfactureEntry>> efacture_entries(Host& host, const std::string& invoice);

/// The latest accepted submission of `invoice`, if any.
storage::Result<std::optional<EfactureEntry>> accepted_submission(Host& host, const std::string& invoice);

}  // namespace host
