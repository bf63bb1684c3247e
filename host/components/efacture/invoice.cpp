#include "host/components/efacture/invoice.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

namespace st = host::storage;

namespace vnt::efacture {
namespace {

st::Error refused(std::string message) { return st::Error{st::ErrorKind::InvalidValue, std::move(message), {}}; }

// a × b / divisor rounded half away from zero; the product is taken on 128 bits so that absurd
// quantities or prices give a wrong total that the checks refuse, never an overflow.
std::int64_t scaled(std::int64_t a, std::int64_t b, std::int64_t divisor) {
  const __int128 p = static_cast<__int128>(a) * b;
  const __int128 half = divisor / 2;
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
    if (whole > 100'000'000'000'000LL) return std::nullopt;
    whole = whole * 10 + (text[i] - '0');
  }
  std::int64_t fraction = 0;
  int kept = 0;
  bool round_up = false;
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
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
  if (digits == 0 || i != text.size()) return std::nullopt;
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
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  std::string out = (negative ? "-" : "") + std::to_string(magnitude / scale);
  if (decimals > 0) {
    std::string fraction = std::to_string(magnitude % scale);
    out += "." + std::string(decimals - fraction.size(), '0') + fraction;
  }
  return out;
}

void compute_totals(Invoice& invoice) {
  std::map<std::int64_t, std::int64_t> basis;  // rate → net sum
  Totals t;
  for (const Line& line : invoice.lines) {
    basis[line.vat_rate_centi] += line.amount_cents;
    t.net_cents += line.amount_cents;
  }
  invoice.vat.clear();
  for (const auto& [rate, sum] : basis) {
    // VAT is computed per rate on the summed basis, as the invoice's breakdown shows it.
    VatRow row{rate, sum, scaled(sum, rate, 10'000)};
    t.vat_cents += row.vat_cents;
    invoice.vat.push_back(row);
  }
  t.gross_cents = t.net_cents + t.vat_cents;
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
    if (std::llabs(l.quantity_milli) > kMax || std::llabs(l.unit_price_cents) > kMax || std::llabs(l.amount_cents) > kMax)
      return refused("La ligne " + rank + " de la facture " + inv.number + " a un montant hors limites.");
    if (l.vat_rate_centi < 0 || l.vat_rate_centi > 10'000)
      return refused("La ligne " + rank + " de la facture " + inv.number + " a un taux de TVA invalide.");
    if (scaled(l.quantity_milli, l.unit_price_cents, 1000) != l.amount_cents)
      return refused("La ligne " + rank + " de la facture " + inv.number +
                     " a un montant qui n'est pas la quantité multipliée par le prix unitaire.");
  }
  const std::pair<const Party*, const char*> parties[] = {{&inv.seller, "de la société"}, {&inv.buyer, "du client"}};
  for (const auto& [party, who] : parties) {
    if (party->name.empty()) return refused(std::string("La raison sociale ") + who + " est vide.");
    if (!is_siren(party->siren))
      return refused(std::string("Le SIREN ") + who + " est absent ou invalide (9 chiffres attendus) : « " +
                     party->siren + " ».");
  }
  return {};
}

}  // namespace vnt::efacture
