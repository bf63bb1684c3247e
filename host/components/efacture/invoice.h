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
  std::string email;       // e-mail address, "" when none (not written: the directory addresses by SIREN)
  Address address;         // postal address (billing address for the buyer)
  std::string siret;       // 14-digit establishment number (SIRET), "" when unknown
  std::string endpoint_id;                 // electronic address in the directory; the SIREN when empty
  std::string endpoint_scheme = "0225";    // its scheme: 0225, the French directory's identifiers
};

/// VAT categories (UNCL 5305) as the invoice writes them.
namespace vat {
inline constexpr const char* kStandard = "S";
inline constexpr const char* kZero = "Z";
inline constexpr const char* kExempt = "E";
inline constexpr const char* kReverseCharge = "AE";
inline constexpr const char* kIntraEu = "K";
inline constexpr const char* kExport = "G";
inline constexpr const char* kOutOfScope = "O";
}  // namespace vat

/// The category of a line or allowance: `category` when given, else S for a positive rate, Z for 0.
std::string category_or_default(const std::string& category, std::int64_t rate_centi);

/// A document-level allowance (discount) or charge, with the VAT it falls under.
struct AllowanceCharge {
  bool charge = false;                // false: an allowance that lowers the total
  std::int64_t amount_cents = 0;      // positive, net of VAT
  std::string reason;                 // "Remise fidélité", "Frais de port"
  std::string reason_code;            // UNCL 5189 (allowance) / 7161 (charge), "" when none
  std::int64_t vat_rate_centi = 0;
  std::string vat_category;           // "" → S or Z by the rate
};

/// What the invoice sells: goods, services or both (the French operation category).
enum class Nature { goods, services, both };

/// One invoice line.
struct Line {
  std::string designation;     // what is sold
  std::int64_t quantity_milli = 0;  // quantity in thousandths (2.5 h = 2500)
  std::int64_t unit_price_e4 = 0;     // net unit price in ten-thousandths of the currency (0.335 = 3350)
  std::int64_t vat_rate_centi = 0;    // VAT rate in hundredths of a percent (20 % = 2000)
  std::int64_t amount_cents = 0;      // net line amount, cents: quantity × price rounded to the cent
  std::string unit_code = "C62";      // UN/ECE rec. 20 unit: C62 (piece), HUR, DAY, KGM, MTR...
  std::string vat_category;           // "" → S or Z by the rate
  std::string exemption_reason;       // why no VAT is due (E, AE, K, G, O), "" when none
  std::string exemption_code;         // its VATEX code ("VATEX-EU-132"), "" when none
};

/// One row of the VAT breakdown: one per category and rate.
struct VatRow {
  std::string category = "S";
  std::int64_t rate_centi = 0;   // rate, hundredths of a percent
  std::int64_t basis_cents = 0;  // lines, less allowances, plus charges of that category and rate
  std::int64_t vat_cents = 0;    // basis × rate, rounded to the cent
  std::string exemption_reason;  // taken from the first line of the row
  std::string exemption_code;
};

/// Totals of an invoice.
struct Totals {
  std::int64_t net_cents = 0;         // sum of the lines
  std::int64_t allowances_cents = 0;  // sum of the document's allowances
  std::int64_t charges_cents = 0;     // sum of the document's charges
  std::int64_t basis_cents = 0;       // net − allowances + charges
  std::int64_t vat_cents = 0;         // sum of the VAT rows
  std::int64_t gross_cents = 0;       // basis + VAT, also the amount due
};

/// The legal notes every French invoice carries, with the usual wording as defaults.
struct LegalNotes {
  std::string recovery = "Indemnité forfaitaire pour frais de recouvrement en cas de retard de paiement : 40 €.";
  std::string penalties = "Pénalités de retard : trois fois le taux d'intérêt légal, exigibles dès le lendemain de l'échéance.";
  std::string discount = "Pas d'escompte pour paiement anticipé.";
};

/// How the buyer pays (UNCL 4461).
namespace payment {
inline constexpr const char* kTransfer = "30";
inline constexpr const char* kSepaTransfer = "58";
inline constexpr const char* kCheque = "20";
inline constexpr const char* kCard = "48";
}  // namespace payment

/// A complete invoice.
struct Invoice {
  std::string number;        // invoice number (BT-1), "F2026-0042"
  std::string issue_date;    // "YYYY-MM-DD"
  std::string due_date;      // "YYYY-MM-DD", "" when none
  std::string payment_terms; // free text, "" when none
  std::string currency = "EUR";
  Nature nature = Nature::goods;
  bool credit_note = false;         // a credit note (381) correcting `corrected_number`
  std::string corrected_number;     // the invoice a credit note corrects
  std::string corrected_date;       // its issue date, "YYYY-MM-DD"
  LegalNotes notes;
  std::string payment_means = payment::kSepaTransfer;
  std::string iban;                 // the seller's account, for a transfer
  std::string bic;
  std::vector<AllowanceCharge> allowances;  // document-level allowances and charges
  Party seller;
  Party buyer;
  std::optional<Address> delivery;  // only when it differs from the buyer's address
  std::string delivery_date;        // "YYYY-MM-DD" when the goods were delivered, "" when not told
  std::vector<Line> lines;
  std::vector<VatRow> vat;  // filled by compute_totals
  Totals totals;            // filled by compute_totals
};

/// Fills `invoice.vat` (one row per category and rate) and `invoice.totals` from the lines and
/// the allowances and charges.
void compute_totals(Invoice& invoice);

/// Checks the shape of the invoice: a number, a date, at least one line, each line's amount
/// equal to quantity × unit price rounded to the cent, names and SIREN (9 digits) of both
/// parties (none for a buyer abroad). Fails with InvalidValue and a French message naming the first fault.
host::storage::Status check_invoice(const Invoice& invoice);

/// quantity (thousandths) × unit price (ten-thousandths) in cents, rounded half away from zero.
std::int64_t line_amount(std::int64_t quantity_milli, std::int64_t unit_price_e4);

/// "1234.5" → 123450 (cents); nullopt for a text that is not a decimal number. Rounds half away
/// from zero beyond the wanted decimals.
std::optional<std::int64_t> parse_fixed(const std::string& text, int decimals);

/// 123450 with 2 decimals → "1234.50"; -5 → "-0.05".
std::string format_fixed(std::int64_t value, int decimals);

}  // namespace vnt::efacture
