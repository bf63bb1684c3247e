/*
 * Builds an e-invoice from an invoice's records in the GESCOM tables: the invoice header, the
 * company, the client and its addresses, the lines, and the discounts and charges. It checks the
 * invoice's structure, computes the totals, and requires the stored totals to match the computed
 * ones before applying the invoicing rules. Any missing record or invalid value is refused with a
 * French message naming the invoice, while storage errors are passed through unchanged.
 */
#include "host/components/invoice_data.h"

#include <algorithm>
#include <functional>

#include "host/components/efacture/identifiers.h"
#include "host/components/efacture/invoice_rules.h"
#include "host/runtime/host.h"
#include "host/runtime/text/utf8.h"

namespace st = host::storage;
namespace ef = vnt::efacture;

namespace host {
namespace {

st::Error refused(std::string message) { return st::Error{st::ErrorKind::InvalidValue, std::move(message), {}}; }

// The record `key` of GESCOM.`table`; NotFound passes as an empty optional.
st::Result<std::optional<st::Record>> find(Host& host, const char* table, const std::string& key) {
  // An empty key skips the read and counts as "not found", so optional links need no separate
  // test.
  if (key.empty()) return std::optional<st::Record>();
  auto r = host.data().table("GESCOM", table).read(key);
  if (r) return std::optional<st::Record>(std::move(r.value()));
  if (r.error().kind == st::ErrorKind::NotFound) return std::optional<st::Record>();
  return r.error();
}

// "123 456 789" is written with spaces on letterheads; IBANs in groups of four.
std::string compact(const std::string& s) { return text::upper(ef::compact_identifier(s)); }

// The company's payment means as the suite names them.
st::Result<std::string> payment_means(const std::string& name) {
  const std::string n = text::lower(name);
  // The comparison ignores case, and an empty means defaults to SEPA transfer.
  if (n.empty() || n == "virement") return std::string(ef::payment::kSepaTransfer);
  if (n == "cheque" || n == "chèque") return std::string(ef::payment::kCheque);
  if (n == "carte") return std::string(ef::payment::kCard);
  return refused("Le moyen de paiement de la société « " + name + " » est inconnu (virement, cheque ou carte).");
}

// Amounts are read as fixed-point integers with `decimals` digits, so two decimals fill the
// `_cents` fields and three fill `quantity_milli`. An empty field counts as zero, and unparsable
// text is refused with the field name and where it was found.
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
  // The country stays unset when PAYS is empty, so the Address default applies.
  if (!r.get("PAYS").empty()) a.country = text::upper(r.get("PAYS"));
  return a;
}

bool same_place(const ef::Address& a, const ef::Address& b) {
  // The name is not compared, so the same premises under another name count as the same place.
  return a.line == b.line && a.postcode == b.postcode && a.town == b.town && a.country == b.country;
}

// Calls `take` for each record of GESCOM.`table` that belongs to invoice `ident`, in RANG
// order; stops at the first error, the table's or that of `take`.
st::Status each_of_invoice(Host& host, const char* table, const std::string& ident,
                           const std::function<st::Status(const st::Record&)>& take) {
  // Only the records of this invoice are selected, ordered by RANG, so the lines keep their
  // printed order.
  st::Selection selection;
  selection.criteria.push_back({"VNTEFAC_IDENT", 1, st::Operator::Equal, ident});
  selection.order = st::Order{"RANG", 1, false};
  auto cursor = host.data().table("GESCOM", table).select(selection);
  if (!cursor) return cursor.error();
  for (auto more = cursor->first();; more = cursor->next()) {
    if (!more) return more.error();
    if (!more.value()) break;
    if (st::Status s = take(cursor->record()); !s) return s;
  }
  cursor->close();
  return {};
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
  inv.delivery_date = f.get("DATE_LIVRAISON");
  const std::string kind = text::upper(f.get("TYPE_DOC"));
  // Only "AVOIR" makes a credit note; an empty TYPE_DOC is treated as an invoice, and any other
  // value is refused.
  if (kind == "AVOIR") {
    inv.credit_note = true;
    // The corrected invoice gives its number and date; an unknown one leaves them empty for
    // the rules to refuse.
    auto corrected = find(host, "VNTEFAC", f.get("VNTEFAC_ORIGINE_IDENT"));
    if (!corrected) return corrected.error();
    // A missing corrected invoice leaves its number and date empty, and check_invoice_rules is
    // then expected to refuse them.
    if (*corrected) {
      inv.corrected_number = (*corrected)->get("NUMERO_DOC");
      inv.corrected_date = (*corrected)->get("DATE_CREATION");
    }
  } else if (!kind.empty() && kind != "FACTURE") {
    return refused("La pièce " + inv.number + " n'est ni une facture ni un avoir (TYPE_DOC « " + f.get("TYPE_DOC") + " »).");
  }
  const std::string nature = text::upper(f.get("NATURE"));
  // NATURE must be B, S or M in any case; an empty or other value is refused.
  if (nature == "B") inv.nature = ef::Nature::goods;
  else if (nature == "S") inv.nature = ef::Nature::services;
  else if (nature == "M") inv.nature = ef::Nature::both;
  else
    return refused("La facture " + inv.number +
                   " n'indique pas si elle porte sur des biens (B), des services (S) ou les deux (M).");

  // The company: the first record of VNTSTE, as its LECTURE gives it.
  {
    // The company sheet is taken from the first record of VNTSTE; an empty table is refused.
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
    inv.seller.siret = compact(s.get("SIRET"));
    inv.iban = compact(s.get("IBAN"));
    inv.bic = compact(s.get("BIC"));
    auto means = payment_means(s.get("PAIEMENT"));
    if (!means) return means.error();
    inv.payment_means = *means;
    // Empty mentions are left unset, so the invoice's defaults stay in place.
    if (!s.get("MENTION_RECOUVREMENT").empty()) inv.notes.recovery = s.get("MENTION_RECOUVREMENT");
    if (!s.get("MENTION_PENALITES").empty()) inv.notes.penalties = s.get("MENTION_PENALITES");
    if (!s.get("MENTION_ESCOMPTE").empty()) inv.notes.discount = s.get("MENTION_ESCOMPTE");
  }

  // The client, billed at its billing address (its delivery address when it has none).
  auto client = find(host, "VNTCLI", f.get("VNTCLI_IDENT"));
  if (!client) return client.error();
  if (!*client) return refused("Le client de la facture " + inv.number + " n'existe pas.");
  const st::Record& c = **client;
  inv.buyer.name = c.get("RSOC");
  inv.buyer.siren = compact(c.get("SIREN"));
  inv.buyer.vat_number = compact(c.get("TVA_INTRA"));
  inv.buyer.siret = compact(c.get("SIRET"));
  // The billing address is VNTADRF_IDENT, or VNTADRL_IDENT when that is empty. If the address
  // record is missing, the buyer keeps an empty address and e-mail.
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
  st::Status lines = each_of_invoice(host, "VNTLFAC", ident, [&](const st::Record& l) -> st::Status {
    const std::string where = "à la ligne " + l.get("RANG") + " de la facture " + inv.number;
    ef::Line line;
    line.designation = l.get("DESIGNATION");
    auto q = number(l, "QUANTITE", 3, where);
    auto p = number(l, "PRIX_UNITAIRE", 4, where);
    auto t = number(l, "TAUX_TVA", 2, where);
    auto a = number(l, "MONTANT_HT", 2, where);
    // All four values are parsed first; the first error in the order quantity, price, rate, amount
    // is the one returned.
    for (auto* r : {&q, &p, &t, &a})
      if (!*r) return r->error();
    line.quantity_milli = *q;
    line.unit_price_e4 = *p;
    line.vat_rate_centi = *t;
    line.amount_cents = *a;
    if (!l.get("UNITE").empty()) line.unit_code = text::upper(l.get("UNITE"));
    line.vat_category = text::upper(l.get("CATEGORIE_TVA"));
    line.exemption_reason = l.get("MOTIF_EXONERATION");
    line.exemption_code = text::upper(l.get("CODE_EXONERATION"));
    inv.lines.push_back(line);
    return {};
  });
  if (!lines) return lines.error();

  // The invoice's own discounts and charges.
  st::Status extras = each_of_invoice(host, "VNTRFAC", ident, [&](const st::Record& r) -> st::Status {
    const std::string where = "à la remise ou aux frais " + r.get("RANG") + " de la facture " + inv.number;
    const std::string type = text::upper(r.get("TYPE"));
    // Only REMISE and FRAIS are accepted, in any case; FRAIS makes a charge, REMISE a discount.
    if (type != "REMISE" && type != "FRAIS")
      return refused("Le type « " + r.get("TYPE") + " » " + where + " n'est ni REMISE ni FRAIS.");
    ef::AllowanceCharge ac;
    ac.charge = type == "FRAIS";
    ac.reason = r.get("MOTIF");
    ac.reason_code = r.get("CODE_MOTIF");
    ac.vat_category = text::upper(r.get("CATEGORIE_TVA"));
    auto m = number(r, "MONTANT_HT", 2, where);
    auto t = number(r, "TAUX_TVA", 2, where);
    for (auto* v : {&m, &t})
      if (!*v) return v->error();
    ac.amount_cents = *m;
    ac.vat_rate_centi = *t;
    inv.allowances.push_back(ac);
    return {};
  });
  if (!extras) return extras.error();

  // check_invoice runs before compute_totals, so the totals are only computed for an invoice that
  // passes it.
  if (st::Status checked = ef::check_invoice(inv); !checked) return checked.error();
  ef::compute_totals(inv);

  // The totals printed on the invoice must be those the lines give: a platform would reject
  // the difference, and the buyer would pay another amount than the one declared.
  const std::pair<const char*, std::int64_t> totals[] = {{"MONTANT_HT", inv.totals.basis_cents},
                                                         {"MONTANT_TVA", inv.totals.vat_cents},
                                                         {"MONTANT_TTC", inv.totals.gross_cents}};
  for (const auto& [field, computed] : totals) {
    auto stored = number(f, field, 2, "de la facture " + inv.number);
    if (!stored) return stored.error();
    // For example, a stored MONTANT_TTC of 120.00 against a computed 120.01 is refused, and the
    // message shows both values.
    if (*stored != computed)
      return refused("Les totaux de la facture " + inv.number + " ne correspondent pas à ses lignes (" + field +
                     " enregistré " + ef::format_fixed(*stored, 2) + ", calculé " + ef::format_fixed(computed, 2) + ").");
  }
  // The invoicing rules run last, on the invoice with its totals computed.
  if (st::Status ruled = ef::check_invoice_rules(inv); !ruled) return ruled.error();
  return inv;
}

}  // namespace host
