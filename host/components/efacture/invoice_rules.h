// What an approved platform would reject, checked before anything is sent: the fatal rules of
// the e-invoicing formats that the suite's data can break, each told in French with what to
// correct ("Facture F2026-0100 : ni échéance ni conditions de paiement ; renseignez l'une ou l'autre.").
#pragma once

#include "host/components/efacture/invoice.h"
#include "host/runtime/storage/status.h"

namespace vnt::efacture {

/// Checks `invoice`, whose totals are computed: its number, dates, payment terms and means
/// (IBAN for a transfer), legal notes, lines (no negative price, a known unit), VAT categories
/// with the rate, exemption reason and VAT numbers each one needs, allowances and charges,
/// the corrected invoice of a credit note, the key digits of SIREN, SIRET, VAT numbers, IBAN
/// and BIC, and totals that are not negative. Fails with InvalidValue naming the first fault.
host::storage::Status check_invoice_rules(const Invoice& invoice);

}  // namespace vnt::efacture
