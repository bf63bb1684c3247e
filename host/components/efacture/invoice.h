// An invoice as the e-invoicing format needs it: parties, lines, VAT breakdown, totals.
// Amounts are kept in cents so that sums and roundings are exact.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/runtime/storage/status.h"

namespace vnt::efacture {

/// A postal address.
struct Address {
  std::string name;      // the addressee as printed ("Société Générale des Bois - Livraison")
  std::string line;      // street and number
  std::string postcode;  // "44000"
  std::string town;      // "Nantes"
  std::string country = "FR";  // ISO 3166-1 alpha-2

  bool operator==(const Address&) const = default;
};

/// The seller or the buyer.
struct Party {
  std::string name;        // registered name
  std::string siren;       // 9-digit company number (SIREN), "" when unknown
  std::string vat_number;  // intra-community VAT number ("FR..."), "" when none
  std::string email;       // electronic address, "" when none
  Address address;         // postal address (billing address for the buyer)
};

/// What the invoice sells: goods, services or both (the French operation category).
enum class Nature { goods, services, both };

/// One invoice line.
struct Line {
  std::string designation;     // what is sold
  std::int64_t quantity_milli = 0;  // quantity in thousandths (2.5 h = 2500)
  std::int64_t unit_price_cents = 0;  // net unit price, cents
  std::int64_t vat_rate_centi = 0;    // VAT rate in hundredths of a percent (20 % = 2000)
  std::int64_t amount_cents = 0;      // net line amount, cents
};

/// One row of the VAT breakdown.
struct VatRow {
  std::int64_t rate_centi = 0;   // rate, hundredths of a percent
  std::int64_t basis_cents = 0;  // sum of the net line amounts at that rate
  std::int64_t vat_cents = 0;    // basis × rate, rounded to the cent
};

/// Totals of an invoice.
struct Totals {
  std::int64_t net_cents = 0;    // sum of the lines
  std::int64_t vat_cents = 0;    // sum of the VAT rows
  std::int64_t gross_cents = 0;  // net + VAT, also the amount due
};

/// A complete invoice.
struct Invoice {
  std::string number;        // invoice number (BT-1), "F2026-0042"
  std::string issue_date;    // "YYYY-MM-DD"
  std::string due_date;      // "YYYY-MM-DD", "" when none
  std::string payment_terms; // free text, "" when none
  std::string currency = "EUR";
  Nature nature = Nature::goods;
  Party seller;
  Party buyer;
  std::optional<Address> delivery;  // only when it differs from the buyer's address
  std::vector<Line> lines;
  std::vector<VatRow> vat;  // filled by compute_totals
  Totals totals;            // filled by compute_totals
};

/// Fills `invoice.vat` (one row per rate, in rate order) and `invoice.totals` from the lines.
void compute_totals(Invoice& invoice);

/// Checks what the e-invoicing format requires: a number, a date, at least one line, each
/// line's amount equal to quantity × unit price (to the cent), names and SIREN (9 digits) of
/// both parties. Fails with InvalidValue and a French message naming the first fault.
host::storage::Status check_invoice(const Invoice& invoice);

/// "1234.5" → 123450 (cents); nullopt for a text that is not a decimal number. Rounds half away
/// from zero beyond the wanted decimals.
std::optional<std::int64_t> parse_fixed(const std::string& text, int decimals);

/// 123450 with 2 decimals → "1234.50"; -5 → "-0.05".
std::string format_fixed(std::int64_t value, int decimals);

}  // namespace vnt::efacture
