// An invoice or credit note of the suite's tables (VNTEFAC, its lines VNTLFAC, its discounts and
// charges VNTRFAC, the company VNTSTE, the client VNTCLI and its addresses VNTADR) gathered for
// the e-invoicing format.
#pragma once

#include <string>

#include "host/components/efacture/invoice.h"
#include "host/runtime/storage/status.h"

namespace host {

class Host;

/// The invoice `ident` with its totals computed and checked. Fails with a French message
/// (InvalidValue) for a missing invoice, client or company, an amount that is not a number, an
/// unknown nature, kind or payment means, stored totals (MONTANT_HT: after discounts and
/// charges) that differ from the computed ones, or what check_invoice and check_invoice_rules
/// refuse; with the storage error when a table cannot be read.
storage::Result<vnt::efacture::Invoice> load_invoice(Host& host, const std::string& ident);

}  // namespace host
