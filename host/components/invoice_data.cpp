#include "host/components/invoice_data.h"

#include <algorithm>

#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;
namespace ef = vnt::efacture;

namespace host {
namespace {

st::Error refused(std::string message) { return st::Error{st::ErrorKind::InvalidValue, std::move(message), {}}; }

// The record `key` of GESCOM.`table`; NotFound passes as an empty optional.
st::Result<std::optional<st::Record>> find(Host& host, const char* table, const std::string& key) {
  if (key.empty()) return std::optional<st::Record>();
  auto r = host.data().table("GESCOM", table).read(key);
  if (r) return std::optional<st::Record>(std::move(r.value()));
  if (r.error().kind == st::ErrorKind::NotFound) return std::optional<st::Record>();
  return r.error();
}

// Digits only: "123 456 789" is written with spaces on letterheads.
std::string compact(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '.' && c != '\t') out += c;
  return out;
}

st::Result<std::int64_t> number(const st::Record& r, const char* field, int decimals, const std::string& where) {
  const std::string& text = r.get(field);
  if (text.empty()) return std::int64_t{0};
  auto v = ef::parse_fixed(text, decimals);
  if (!v) return refused("Montant invalide (" + std::string(field) + ") " + where + " : « " + text + " ».");
  return *v;
}

ef::Address address_of(const st::Record& r) {
  ef::Address a;
  a.name = r.get("NOM");
  a.line = r.get("ADRESSE");
  a.postcode = r.get("CP");
  a.town = r.get("VILLE");
  if (!r.get("PAYS").empty()) a.country = text::upper(r.get("PAYS"));
  return a;
}

bool same_place(const ef::Address& a, const ef::Address& b) {
  return a.line == b.line && a.postcode == b.postcode && a.town == b.town && a.country == b.country;
}

}  // namespace

st::Result<ef::Invoice> load_invoice(Host& host, const std::string& ident) {
  auto invoice = find(host, "VNTEFAC", ident);
  if (!invoice) return invoice.error();
  if (!*invoice) return refused("La facture « " + text::to_valid_utf8(ident) + " » n'existe pas.");
  const st::Record& f = **invoice;

  ef::Invoice inv;
  inv.number = f.get("NUMERO_DOC");
  inv.issue_date = f.get("DATE_CREATION");
  inv.due_date = f.get("DATE_ECHEANCE");
  inv.payment_terms = f.get("CONDITIONS_PAIEMENT");
  const std::string nature = text::upper(f.get("NATURE"));
  if (nature == "B") inv.nature = ef::Nature::goods;
  else if (nature == "S") inv.nature = ef::Nature::services;
  else if (nature == "M") inv.nature = ef::Nature::both;
  else
    return refused("La facture " + inv.number +
                   " n'indique pas si elle porte sur des biens (B), des services (S) ou les deux (M).");

  // The company: the first record of VNTSTE, as its LECTURE gives it.
  {
    auto cursor = host.data().table("GESCOM", "VNTSTE").select();
    if (!cursor) return cursor.error();
    auto first = cursor->first();
    if (!first) return first.error();
    if (!first.value()) return refused("La fiche de la société n'est pas renseignée.");
    const st::Record& s = cursor->record();
    inv.seller.name = s.get("RSOC");
    inv.seller.siren = compact(s.get("SIREN"));
    inv.seller.vat_number = compact(s.get("TVA_INTRA"));
    inv.seller.email = s.get("EMAIL");
    inv.seller.address.name = s.get("RSOC");
    inv.seller.address.line = s.get("ADRESSE");
    inv.seller.address.postcode = s.get("CP");
    inv.seller.address.town = s.get("VILLE");
    if (!s.get("PAYS").empty()) inv.seller.address.country = text::upper(s.get("PAYS"));
  }

  // The client, billed at its billing address (its delivery address when it has none).
  auto client = find(host, "VNTCLI", f.get("VNTCLI_IDENT"));
  if (!client) return client.error();
  if (!*client) return refused("Le client de la facture " + inv.number + " n'existe pas.");
  const st::Record& c = **client;
  inv.buyer.name = c.get("RSOC");
  inv.buyer.siren = compact(c.get("SIREN"));
  inv.buyer.vat_number = compact(c.get("TVA_INTRA"));
  auto billing = find(host, "VNTADR", c.get("VNTADRF_IDENT").empty() ? c.get("VNTADRL_IDENT") : c.get("VNTADRF_IDENT"));
  if (!billing) return billing.error();
  if (*billing) {
    inv.buyer.address = address_of(**billing);
    inv.buyer.email = (*billing)->get("EMAIL");
  }
  // Delivery: the invoice's own address, else the client's; written only when it differs.
  auto delivery = find(host, "VNTADR", f.get("VNTADRL_IDENT").empty() ? c.get("VNTADRL_IDENT") : f.get("VNTADRL_IDENT"));
  if (!delivery) return delivery.error();
  if (*delivery) {
    ef::Address d = address_of(**delivery);
    if (!same_place(d, inv.buyer.address)) inv.delivery = d;
  }

  // The lines, in their order.
  st::Selection lines;
  lines.criteria.push_back({"VNTEFAC_IDENT", 1, st::Operator::Equal, ident});
  lines.order = st::Order{"RANG", 1, false};
  auto cursor = host.data().table("GESCOM", "VNTLFAC").select(lines);
  if (!cursor) return cursor.error();
  for (auto more = cursor->first();; more = cursor->next()) {
    if (!more) return more.error();
    if (!more.value()) break;
    const st::Record& l = cursor->record();
    const std::string where = "à la ligne " + l.get("RANG") + " de la facture " + inv.number;
    ef::Line line;
    line.designation = l.get("DESIGNATION");
    auto q = number(l, "QUANTITE", 3, where);
    auto p = number(l, "PRIX_UNITAIRE", 2, where);
    auto t = number(l, "TAUX_TVA", 2, where);
    auto a = number(l, "MONTANT_HT", 2, where);
    for (auto* r : {&q, &p, &t, &a})
      if (!*r) return r->error();
    line.quantity_milli = *q;
    line.unit_price_cents = *p;
    line.vat_rate_centi = *t;
    line.amount_cents = *a;
    inv.lines.push_back(line);
  }
  cursor->close();

  if (st::Status checked = ef::check_invoice(inv); !checked) return checked.error();
  ef::compute_totals(inv);

  // The totals printed on the invoice must be those the lines give: a platform would reject
  // the difference, and the buyer would pay another amount than the one declared.
  const std::pair<const char*, std::int64_t> totals[] = {{"MONTANT_HT", inv.totals.net_cents},
                                                         {"MONTANT_TVA", inv.totals.vat_cents},
                                                         {"MONTANT_TTC", inv.totals.gross_cents}};
  for (const auto& [field, computed] : totals) {
    auto stored = number(f, field, 2, "de la facture " + inv.number);
    if (!stored) return stored.error();
    if (*stored != computed)
      return refused("Les totaux de la facture " + inv.number + " ne correspondent pas à ses lignes (" + field +
                     " enregistré " + ef::format_fixed(*stored, 2) + ", calculé " + ef::format_fixed(computed, 2) + ").");
  }
  return inv;
}

}  // namespace host
