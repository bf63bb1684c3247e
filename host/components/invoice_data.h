// An invoice of the suite's tables (VNTEFAC, its lines VNTLFAC, the company VNTSTE, the client
// VNTCLI and its addresses VNTADR) gathered for the e-invoicing format.
#pragma once

#include <string>

#include "host/components/efacture/invoice.h"
#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// The invoice `ident` with its totals computed and checked. Fails with a French message
/// (InvalidValue) for a missing invoice, client or company, an amount that is not a number, an
/// unknown nature, stored totals that differ from the lines', or what check_invoice refuses;
/// with the storage error when a table cannot be read.
storage::Result<vnt::efacture::Invoice> load_invoice(Host& host, const std::string& ident);

}  // namespace host
