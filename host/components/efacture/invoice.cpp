/*
 * Fixed-point arithmetic and the totals of an invoice. parse_fixed and format_fixed convert
 * between decimal text and scaled integers; line_amount and compute_totals multiply through
 * scaled(), which rounds half away from zero on 128 bits. compute_totals groups the lines and
 * document allowances and charges into VAT rows and fills invoice.vat and invoice.totals, while
 * check_invoice reads neither of these computed fields.
 */
#include "host/components/efacture/invoice.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace st = host::storage;

namespace vnt::efacture {
namespace {

st::Error refused(std::string message) { return st::Error{st::ErrorKind::InvalidValue, std::move(message), {}}; }

// a × b / divisor rounded half away from zero; the product is taken on 128 bits so that absurd
// quantities or prices give a wrong total that the checks refuse, never an overflow.
std::int64_t scaled(std::int64_t a, std::int64_t b, std::int64_t divisor) {
  // Example, line_amount(2500, 3350): p = 8 375 000, half = 50 000, q = 8 425 000 / 100 000 = 84
  // cents.
  const __int128 p = static_cast<__int128>(a) * b;
  const __int128 half = divisor / 2;
  // Rounding the magnitude and then restoring the sign makes -8 375 000 give -84, mirroring the
  // positive case.
  const __int128 q = p >= 0 ? (p + half) / divisor : -((-p + half) / divisor);
  constexpr __int128 limit = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(q > limit ? limit : q < -limit ? -limit : q);
}

bool is_siren(const std::string& s) {
  return s.size() == 9 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<std::int64_t> parse_fixed(const std::string& text, int decimals) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t whole = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    // Checked before each new digit, so whole stays around 10^15 at most and longer integer parts
    // give nullopt.
    if (whole > 100'000'000'000'000LL) return std::nullopt;
    whole = whole * 10 + (text[i] - '0');
  }
  std::int64_t fraction = 0;
  int kept = 0;
  bool round_up = false;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    // Only the first digit past `decimals` decides the rounding: "12.345" with 2 gives 1200 + 34 +
    // 1 = 1235, while "1.2349" gives 123.
    bool first_dropped = true;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      if (kept < decimals) {
        fraction = fraction * 10 + (text[i] - '0');
        ++kept;
      } else if (first_dropped) {
        round_up = text[i] >= '5';
        first_dropped = false;
      }
    }
  }
  // Rejects a text with no digit at all ("", "-", ".") and any character left after the number,
  // such as a space or a second separator.
  if (digits == 0 || i != text.size()) return std::nullopt;
  // Pads a short fraction: "1.5" with 2 decimals keeps 5, then 50, giving 150.
  for (; kept < decimals; ++kept) fraction *= 10;
  std::int64_t scale = 1;
  for (int d = 0; d < decimals; ++d) scale *= 10;
  std::int64_t value = whole * scale + fraction + (round_up ? 1 : 0);
  return negative ? -value : value;
}

std::string format_fixed(std::int64_t value, int decimals) {
  std::int64_t scale = 1;
  for (int d = 0; d < decimals; ++d) scale *= 10;
  const bool negative = value < 0;
  // Negating in unsigned arithmetic is defined even for the int64 minimum, where -value would
  // overflow.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string out = (negative ? "-" : "") + std::to_string(magnitude / scale);
  if (decimals > 0) {
    std::string fraction = std::to_string(magnitude % scale);
    // Left-pads the fraction to `decimals` digits: 5 gives "0" and "05", hence "0.05".
    out += "." + std::string(decimals - fraction.size(), '0') + fraction;
  }
  return out;
}

std::int64_t line_amount(std::int64_t quantity_milli, std::int64_t unit_price_e4) {
  // Thousandths times ten-thousandths are units of 10^-7 of the currency; dividing by 10^5 leaves
  // cents.
  return scaled(quantity_milli, unit_price_e4, 100'000);
}

std::string category_or_default(const std::string& category, std::int64_t rate_centi) {
  if (!category.empty()) return category;
  return rate_centi > 0 ? vat::kStandard : vat::kZero;
}

void compute_totals(Invoice& invoice) {
  // One row per category and rate, in the order the lines first use them.
  std::vector<VatRow> rows;
  // A linear search keeps the rows in first-use order; each returned reference is used before the
  // next push_back can move the rows.
  auto row_of = [&rows](const std::string& category, std::int64_t rate) -> VatRow& {
    for (VatRow& r : rows)
      if (r.category == category && r.rate_centi == rate) return r;
    rows.push_back(VatRow{category, rate, 0, 0, "", ""});
    return rows.back();
  };
  Totals t;
  for (const Line& line : invoice.lines) {
    VatRow& row = row_of(category_or_default(line.vat_category, line.vat_rate_centi), line.vat_rate_centi);
    row.basis_cents += line.amount_cents;
    // Only the first non-empty reason and code of a row are kept, and allowances never set them.
    if (row.exemption_reason.empty()) row.exemption_reason = line.exemption_reason;
    if (row.exemption_code.empty()) row.exemption_code = line.exemption_code;
    t.net_cents += line.amount_cents;
  }
  for (const AllowanceCharge& a : invoice.allowances) {
    VatRow& row = row_of(category_or_default(a.vat_category, a.vat_rate_centi), a.vat_rate_centi);
    // An allowance lowers its row's basis and a charge raises it, while each adds its positive
    // amount to its own total.
    row.basis_cents += a.charge ? a.amount_cents : -a.amount_cents;
    (a.charge ? t.charges_cents : t.allowances_cents) += a.amount_cents;
  }
  t.basis_cents = t.net_cents - t.allowances_cents + t.charges_cents;
  for (VatRow& row : rows) {
    // VAT is computed per row on the summed basis, as the invoice's breakdown shows it.
    row.vat_cents = scaled(row.basis_cents, row.rate_centi, 10'000);
    t.vat_cents += row.vat_cents;
  }
  t.gross_cents = t.basis_cents + t.vat_cents;
  invoice.vat = std::move(rows);
  invoice.totals = t;
}

st::Status check_invoice(const Invoice& inv) {
  if (inv.number.empty()) return refused("La facture n'a pas de numéro.");
  if (inv.issue_date.size() != 10) return refused("La facture " + inv.number + " n'a pas de date.");
  if (inv.lines.empty()) return refused("La facture " + inv.number + " n'a aucune ligne.");
  for (std::size_t i = 0; i < inv.lines.size(); ++i) {
    const Line& l = inv.lines[i];
    const std::string rank = std::to_string(i + 1);
    if (l.designation.empty()) return refused("La ligne " + rank + " de la facture " + inv.number + " n'a pas de désignation.");
    // Far beyond any invoice, and small enough that no sum of lines can overflow.
    constexpr std::int64_t kMax = 10'000'000'000'000;
    if (std::llabs(l.quantity_milli) > kMax || std::llabs(l.unit_price_e4) > kMax || std::llabs(l.amount_cents) > kMax)
      return refused("La ligne " + rank + " de la facture " + inv.number + " a un montant hors limites.");
    if (l.vat_rate_centi < 0 || l.vat_rate_centi > 10'000)
      return refused("La ligne " + rank + " de la facture " + inv.number + " a un taux de TVA invalide.");
    // Recomputes the amount with the same rounding; a difference of a single cent refuses the
    // line.
    if (line_amount(l.quantity_milli, l.unit_price_e4) != l.amount_cents)
      return refused("La ligne " + rank + " de la facture " + inv.number +
                     " a un montant qui n'est pas la quantité multipliée par le prix unitaire.");
  }
  const std::pair<const Party*, const char*> parties[] = {{&inv.seller, "de la société"}, {&inv.buyer, "du client"}};
  for (const auto& [party, who] : parties) {
    if (party->name.empty()) return refused(std::string("La raison sociale ") + who + " est vide.");
    // A buyer abroad has no SIREN; a French company always has one.
    const bool abroad = party == &inv.buyer && !party->address.country.empty() && party->address.country != "FR";
    if (!(abroad && party->siren.empty()) && !is_siren(party->siren))
      return refused(std::string("Le SIREN ") + who + " est absent ou invalide (9 chiffres attendus) : « " +
                     party->siren + " ».");
  }
  return {};
}

}  // namespace vnt::efacture
