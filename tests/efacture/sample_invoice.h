// An invoice that every rule accepts: the base of the test set and of the refusals.
#pragma once

#include "host/components/efacture/invoice.h"

namespace efacture_test {

/// A party with its names, numbers and address; the other fields at their defaults.
inline vnt::efacture::Party party(std::string name, std::string siren, std::string vat, vnt::efacture::Address address) {
  vnt::efacture::Party p;
  p.name = std::move(name);
  p.siren = std::move(siren);
  p.vat_number = std::move(vat);
  p.address = std::move(address);
  return p;
}

/// A line whose amount is quantity × price; category and exemption as given.
inline vnt::efacture::Line invoice_line(std::string designation, std::int64_t quantity_milli, std::int64_t price_e4,
                                        std::int64_t rate, std::string category = "", std::string reason = "",
                                        std::string code = "") {
  vnt::efacture::Line l;
  l.designation = std::move(designation);
  l.quantity_milli = quantity_milli;
  l.unit_price_e4 = price_e4;
  l.vat_rate_centi = rate;
  l.amount_cents = vnt::efacture::line_amount(quantity_milli, price_e4);
  l.vat_category = std::move(category);
  l.exemption_reason = std::move(reason);
  l.exemption_code = std::move(code);
  return l;
}

/// Two lines at 20 %, paid by transfer to a valid IBAN, with terms and a due date; totals computed.
inline vnt::efacture::Invoice sample_invoice() {
  namespace ef = vnt::efacture;
  ef::Invoice inv;
  inv.number = "F2026-0100";
  inv.issue_date = "2026-12-06";
  inv.due_date = "2027-01-05";
  inv.payment_terms = "Paiement à 30 jours par virement";
  inv.nature = ef::Nature::services;
  inv.seller = party("Menuiserie Durand SARL", "512345679", "FR75512345679",
                     {"Menuiserie Durand SARL", "5 rue de l'Atelier", "44100", "Nantes", "FR"});
  inv.seller.siret = "51234567900017";
  inv.buyer = party("Société Générale des Bois", "487654329", "FR75487654329",
                    {"SGB - Facturation", "3 rue des Chênes", "44000", "Nantes", "FR"});
  inv.buyer.siret = "48765432900019";
  inv.iban = "FR7630006000011234567890189";
  inv.bic = "AGRIFRPP";
  inv.lines = {invoice_line("Escalier chêne massif", 1000, 9255000, 2000), invoice_line("Pose (heures)", 7000, 500000, 2000)};
  inv.lines[1].unit_code = "HUR";
  ef::compute_totals(inv);
  return inv;
}

}  // namespace efacture_test
