// The lifecycle statuses of the submitted invoices: table $$.STATUTS_EFACTURE of the data
// folder, one record per status message, keyed by the message's flow identifier so that a
// message read twice is recorded once.
#pragma once

#include <string>
#include <vector>

#include "host/runtime/storage/catalog.h"
#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// One status of one invoice.
struct EfactureStatus {
  std::string flow_id;       // the status message's flow (key)
  std::string number;        // the invoice number
  std::string invoice_date;  // its issue date, "YYYY-MM-DD"
  int code = 0;              // 200 ... 221
  std::string date;          // when the status was given, "YYYY-MM-DDTHH:MM:SS"
  std::string author;        // who gave it
  std::string reason_code;   // why, as a code
  std::string reason;        // why, as a text
  std::string amount;        // amount paid or cashed, "" when none
  std::string updated_at;    // the platform's updatedAt of the message
  std::string direction;     // "reçu" (from the platform) or "émis" (declared by us)
};

/// Declares the table in `catalog`.
void add_efacture_status_table(storage::Catalog& catalog);

/// Records `status` unless its flow is already recorded. True when added; fails with the storage error.
storage::Result<bool> add_efacture_status(Host& host, const EfactureStatus& status);

/// The statuses of invoice `number` ("" for all), oldest first (by date given). Fails with the storage error.
storage::Result<std::vector<EfactureStatus>> efacture_statuses(Host& host, const std::string& number);

/// Why the status was given, as shown to the user: "CODE : text", either alone, or "".
std::string status_reason(const EfactureStatus& status);

/// The newest updatedAt recorded for a received message ("" when none): where the next look starts.
storage::Result<std::string> last_status_look(Host& host);

}  // namespace host
