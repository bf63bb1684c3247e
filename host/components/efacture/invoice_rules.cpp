/*
 * Business rules of a French e-invoice: Checker runs its steps in a fixed order and returns the
 * first fault, prefixed with "Facture" or "Avoir" and the number. The payment, categories and
 * totals steps read invoice.totals and invoice.vat, so compute_totals must have filled them for
 * these rules to see the real breakdown. Identifier keys come from the identifiers checks, each
 * fault text ends with what the user should do, and check_invoice_rules wraps that text in an
 * InvalidValue error.
 */
#include "host/components/efacture/invoice_rules.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "host/components/efacture/identifiers.h"

namespace st = host::storage;

namespace vnt::efacture {
namespace {

using Fault = std::optional<std::string>;

bool one_of(std::string_view value, std::initializer_list<std::string_view> set) {
  // Exact comparison of whole strings; also used with one-character views to test single
  // characters.
  return std::find(set.begin(), set.end(), value) != set.end();
}

// "YYYY-MM-DD" with a year of this century and a real month and day.
bool valid_date(const std::string& d) {
  // Positions are checked before any indexing by digit, so a string of the wrong length is never
  // read past its end.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-' || d.compare(0, 2, "20") != 0) return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (d[i] < '0' || d[i] > '9') return false;
  // Both substrings are two checked digits, so stoi cannot throw here.
  const int month = std::stoi(d.substr(5, 2)), day = std::stoi(d.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Document numbers travel in file names and routing: letters, digits and + - _ / only.
bool valid_number(const std::string& n) {
  // Lowercase letters are accepted too; 35 characters at most.
  return !n.empty() && n.size() <= 35 && std::all_of(n.begin(), n.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           one_of(std::string_view(&c, 1), {"+", "-", "_", "/"});
  });
}

// Electronic addresses: letters, digits, "-", "_", "." only, 125 characters at most.
bool valid_endpoint(const std::string& e) {
  return !e.empty() && e.size() <= 125 && std::all_of(e.begin(), e.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_' ||
           c == '.';
  });
}

// The rates French VAT knows, in hundredths of a percent.
bool french_rate(std::int64_t rate) {
  // Rates are in hundredths of a percent, so 2000 is 20 % and 550 is 5.5 %; any value absent from
  // this list fails the category check.
  constexpr std::array<std::int64_t, 15> rates{0,   90,  105,  175,  210,  550,  700, 850,
                                               920, 960, 1000, 1300, 1960, 2000, 2060};
  return std::find(rates.begin(), rates.end(), rate) != rates.end();
}

std::string rate_text(std::int64_t rate) {
  std::string t = format_fixed(rate, 2);
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t + " %";
}

const char* category_name(const std::string& c) {
  if (c == vat::kStandard) return "TVA au taux normal ou réduit (S)";
  if (c == vat::kZero) return "taux zéro (Z)";
  if (c == vat::kExempt) return "exonération (E)";
  if (c == vat::kReverseCharge) return "autoliquidation (AE)";
  if (c == vat::kIntraEu) return "livraison intracommunautaire (K)";
  if (c == vat::kExport) return "exportation hors Union (G)";
  // Codes not matched above are named as out of scope; category() rejects unknown codes before any
  // row reaches this.
  return "hors champ de la TVA (O)";
}

class Checker {
 public:
  // head_ is built once, so every fault starts with the document kind and number.
  explicit Checker(const Invoice& inv)
      : inv_(inv), head_((inv.credit_note ? "Avoir " : "Facture ") + inv.number + " : ") {}

  Fault run() {
    // The steps run in this order and the first fault ends the run, so one call reports at most
    // one problem.
    for (auto step : {&Checker::document, &Checker::payment, &Checker::notes, &Checker::parties, &Checker::lines,
                      &Checker::allowances, &Checker::categories, &Checker::totals})
      if (Fault f = (this->*step)()) return f;
    return std::nullopt;
  }

 private:
  Fault fault(const std::string& text) const { return head_ + text; }

  Fault document() {
    if (!valid_number(inv_.number))
      return fault(
          "le numéro ne peut contenir que des lettres, des chiffres et les signes + - _ / (35 au plus) ; "
          "renumérotez la pièce.");
    if (!valid_date(inv_.issue_date))
      return fault("la date « " + inv_.issue_date + " » n'est pas une date valide (AAAA-MM-JJ) ; corrigez-la.");
    // Dates in YYYY-MM-DD form compare as strings in calendar order, so the due date may equal the
    // issue date but not precede it.
    if (!inv_.due_date.empty() && (!valid_date(inv_.due_date) || inv_.due_date < inv_.issue_date))
      return fault("l'échéance « " + inv_.due_date +
                   " » n'est pas une date valide postérieure à la facture ; corrigez-la.");
    if (!inv_.delivery_date.empty() && !valid_date(inv_.delivery_date))
      return fault("la date de livraison « " + inv_.delivery_date + " » n'est pas une date valide ; corrigez-la.");
    if (inv_.currency != "EUR") return fault("la devise « " + inv_.currency + " » n'est pas l'euro ; facturez en EUR.");
    // The corrected invoice's number and date are required only for a credit note.
    if (inv_.credit_note) {
      if (inv_.corrected_number.empty())
        return fault("l'avoir n'indique pas la facture qu'il corrige ; renseignez-la.");
      if (!valid_number(inv_.corrected_number))
        return fault("le numéro de la facture corrigée « " + inv_.corrected_number +
                     " » n'est pas valide ; corrigez-le.");
      if (!valid_date(inv_.corrected_date))
        return fault("la date de la facture corrigée " + inv_.corrected_number +
                     " est absente ou invalide ; renseignez-la.");
    }
    return std::nullopt;
  }

  Fault payment() {
    // Only an amount due needs a due date or terms; a zero total passes without either.
    if (inv_.totals.gross_cents > 0 && inv_.due_date.empty() && inv_.payment_terms.empty())
      return fault("ni échéance ni conditions de paiement ; renseignez l'une ou l'autre.");
    const std::string& m = inv_.payment_means;
    // Only the two transfer codes below need an IBAN; the other accepted means need no bank
    // details.
    if (!one_of(m, {"10", "20", "30", "31", "42", "48", "49", "57", "58", "59", "97"}))
      return fault("le moyen de paiement « " + m + " » est inconnu ; choisissez virement, chèque ou carte.");
    if (m == payment::kTransfer || m == payment::kSepaTransfer) {
      if (inv_.iban.empty())
        return fault("paiement par virement sans IBAN de la société ; renseignez-le (vntemail company --iban).");
      if (Fault f = iban_fault("l'IBAN de la société", inv_.iban))
        return fault(*f + " ; corrigez-le (vntemail company --iban).");
      // The BIC is optional but checked when given.
      if (!inv_.bic.empty())
        if (Fault f = bic_fault("le BIC de la société", inv_.bic))
          return fault(*f + " ; corrigez-le (vntemail company --bic).");
    }
    return std::nullopt;
  }

  Fault notes() {
    const std::pair<const std::string*, const char*> notes[] = {
        {&inv_.notes.recovery, "l'indemnité forfaitaire de recouvrement"},
        {&inv_.notes.penalties, "les pénalités de retard"},
        {&inv_.notes.discount, "l'escompte"}};
    // Each of the three legal notes must be non-empty; the LegalNotes defaults satisfy this.
    for (const auto& [text, what] : notes)
      if (text->empty())
        return fault(std::string("la mention légale sur ") + what + " est vide ; renseignez-la (vntemail company).");
    return std::nullopt;
  }

  Fault parties() {
    const std::pair<const Party*, std::string> parties[] = {{&inv_.seller, "de la société"},
                                                            {&inv_.buyer, "du client"}};
    for (const auto& [p, who] : parties) {
      const bool seller = p == &inv_.seller;
      // Where the number is corrected: the company's settings, or the client's record.
      auto fix = [seller](const char* option) {
        return seller ? std::string(" ; corrigez-le (vntemail company --") + option + ")."
                      : std::string(" ; corrigez-le sur la fiche du client.");
      };
      // The seller's SIREN is always checked, so an empty one fails here; the buyer's is checked
      // only when given.
      if (!p->siren.empty() || seller)
        if (Fault f = siren_fault("le SIREN " + who, p->siren)) return fault(*f + fix("siren"));
      if (!p->siret.empty()) {
        if (Fault f = siret_fault("le SIRET " + who, p->siret)) return fault(*f + fix("siret"));
        // Also fails for a SIRET without a SIREN, since nine characters never compare equal to an
        // empty string.
        if (p->siret.compare(0, 9, p->siren) != 0)
          return fault("le SIRET " + who + " « " + p->siret + " » ne commence pas par son SIREN « " + p->siren + " »" +
                       fix("siret"));
      }
      if (!p->vat_number.empty()) {
        if (Fault f = vat_number_fault("le numéro de TVA " + who, p->vat_number)) return fault(*f + fix("tva"));
        // Once vat_number_fault has passed, a French number has 13 characters, so substr(4) is its
        // 9-digit SIREN part.
        if (p->vat_number.compare(0, 2, "FR") == 0 && !p->siren.empty() && p->vat_number.substr(4) != p->siren)
          return fault("le numéro de TVA " + who + " « " + p->vat_number + " » ne porte pas son SIREN « " + p->siren +
                       " »" + fix("tva"));
      }
      // The directory address defaults to the SIREN; since the seller's SIREN was checked above,
      // only the buyer can reach the empty case, hence the message names the client.
      const std::string endpoint = p->endpoint_id.empty() ? p->siren : p->endpoint_id;
      if (endpoint.empty())
        return fault(
            std::string("le client n'a ni SIREN ni adresse électronique dans l'annuaire ; renseignez son SIREN."));
      if (!valid_endpoint(endpoint))
        return fault("l'adresse électronique " + who + " « " + endpoint +
                     " » ne peut contenir que des lettres, des chiffres et - _ . ; corrigez-la.");
    }
    return std::nullopt;
  }

  Fault lines() {
    for (std::size_t i = 0; i < inv_.lines.size(); ++i) {
      const Line& l = inv_.lines[i];
      const std::string rank = "la ligne " + std::to_string(i + 1);
      // Negative prices and quantities are refused: discounts belong in document allowances and
      // returns in a credit note.
      if (l.unit_price_e4 < 0)
        return fault(rank + " a un prix unitaire négatif ; portez la remise en remise de pied de facture.");
      if (l.quantity_milli < 0 || l.amount_cents < 0)
        return fault(rank + " a une quantité négative ; établissez un avoir pour ce qui est repris.");
      const std::string& u = l.unit_code;
      // An empty unit code passes; otherwise 2 or 3 capitals or digits, without looking the code
      // up in a list.
      if (!u.empty() && (u.size() < 2 || u.size() > 3 || !std::all_of(u.begin(), u.end(), [](char c) {
                           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                         })))
        return fault(rank + " a une unité « " + u +
                     " » inconnue ; utilisez un code d'unité (C62, HUR, DAY, KGM, MTR...).");
    }
    return std::nullopt;
  }

  Fault allowances() {
    for (const AllowanceCharge& a : inv_.allowances) {
      const std::string what = a.charge ? "les frais" : "la remise";
      const std::string named = what + (a.reason.empty() ? "" : " « " + a.reason + " »");
      // The same upper bound as the per-line amount limit in check_invoice.
      if (a.amount_cents <= 0 || a.amount_cents > 10'000'000'000'000)
        return fault(named + " doit avoir un montant positif ; corrigez-le.");
      if (a.reason.empty() && a.reason_code.empty()) return fault(what + " n'a pas de motif ; renseignez-le.");
      // The schema knows one list of motive codes (UNCL 5189) for both: 1 to 104, ZZZ.
      const std::string& code = a.reason_code;
      // ZZZ, or 1 to 104 written without a leading zero; stoi runs only on at most three checked
      // digits.
      const bool known =
          code == "ZZZ" || (!code.empty() && code.size() <= 3 && code[0] != '0' &&
                            std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                            std::stoi(code) <= 104);
      if (!code.empty() && !known)
        return fault("le code de motif « " + code + " » de" + (a.charge ? "s frais" : " la remise") + " « " + a.reason +
                     " » est inconnu ; laissez-le vide ou utilisez un code de remise (1 à 104, ZZZ).");
    }
    return std::nullopt;
  }

  // One VAT category with its rate, exemption reason and the VAT numbers it needs. An
  // allowance or charge (`own_reason` false) takes its exemption from the lines' breakdown.
  Fault category(const std::string& c, std::int64_t rate, const std::string& reason, const std::string& code,
                 const std::string& where, bool own_reason = true) {
    if (!one_of(c, {vat::kStandard, vat::kZero, vat::kExempt, vat::kReverseCharge, vat::kIntraEu, vat::kExport,
                    vat::kOutOfScope}))
      return fault(where + " a une catégorie de TVA « " + c + " » inconnue ; utilisez S, Z, E, AE, K, G ou O.");
    if (!french_rate(rate))
      return fault(where + " a un taux de TVA de " + rate_text(rate) + " qui n'existe pas en France ; corrigez-le.");
    const std::string name = category_name(c);
    // S needs a positive rate and every other category a zero rate, which is what lets
    // category_or_default tell S from Z by the rate alone.
    if (c == vat::kStandard && rate == 0)
      return fault(where + " est en " + name + " à 0 % ; donnez son taux ou sa catégorie.");
    if (c != vat::kStandard && rate != 0)
      return fault(where + " est en " + name + " avec un taux de " + rate_text(rate) + " ; le taux doit être 0 %.");
    const bool exempted = c != vat::kStandard && c != vat::kZero;
    // Allowances pass empty reasons with own_reason false, so neither this test nor the next
    // applies to them; their reason is required by the breakdown check in categories().
    if (own_reason && exempted && reason.empty() && code.empty())
      return fault(where + " est en " + name + " sans motif d'exonération ; indiquez la mention (par exemple « " +
                   (c == vat::kReverseCharge ? "Autoliquidation"
                    : c == vat::kIntraEu     ? "Exonération de TVA, article 262 ter I du CGI"
                                             : "Exonération de TVA, article 261 du CGI") +
                   " »).");
    if (!exempted && (!reason.empty() || !code.empty()))
      return fault(where + " est en " + name + " avec un motif d'exonération ; retirez-le ou changez de catégorie.");
    // Out of scope needs no VAT number at all, while every other category needs the seller's.
    if (c == vat::kOutOfScope) return std::nullopt;
    if (inv_.seller.vat_number.empty())
      return fault(where + " est en " + name +
                   " mais la société n'a pas de numéro de TVA ; renseignez-le (vntemail company --tva).");
    if ((c == vat::kReverseCharge || c == vat::kIntraEu) && inv_.buyer.vat_number.empty())
      return fault(where + " est en " + name +
                   " mais le client n'a pas de numéro de TVA ; renseignez-le sur sa fiche.");
    if (c == vat::kIntraEu) {
      if (inv_.delivery_date.empty())
        return fault(where + " est en " + name + " sans date de livraison ; renseignez-la.");
      // An explicit delivery address wins over the buyer's billing address.
      const Address& place = inv_.delivery ? *inv_.delivery : inv_.buyer.address;
      if (place.country.empty() || place.country == "FR")
        return fault(where + " est en " + name +
                     " mais la livraison n'a pas lieu hors de France ; corrigez le pays ou la catégorie.");
    }
    return std::nullopt;
  }

  Fault categories() {
    for (std::size_t i = 0; i < inv_.lines.size(); ++i) {
      const Line& l = inv_.lines[i];
      if (Fault f = category(category_or_default(l.vat_category, l.vat_rate_centi), l.vat_rate_centi,
                             l.exemption_reason, l.exemption_code, "la ligne " + std::to_string(i + 1)))
        return f;
    }
    for (const AllowanceCharge& a : inv_.allowances)
      if (Fault f = category(category_or_default(a.vat_category, a.vat_rate_centi), a.vat_rate_centi, "", "",
                             std::string(a.charge ? "les frais" : "la remise") + " « " + a.reason + " »", false))
        return f;
    // Each exempted category and rate needs a reason in the breakdown, and out of scope stands alone.
    for (const VatRow& row : inv_.vat) {
      // A row's reason comes only from its lines, since compute_totals takes none from allowances,
      // so an exempt allowance whose category and rate no line shares fails here.
      if (row.category != vat::kStandard && row.category != vat::kZero && row.exemption_reason.empty() &&
          row.exemption_code.empty())
        return fault("la TVA en " + std::string(category_name(row.category)) +
                     " n'a pas de motif d'exonération ; indiquez-le sur une ligne.");
      // Once an O row exists, any other row refuses the invoice.
      if (row.category == vat::kOutOfScope && inv_.vat.size() > 1)
        return fault(
            "une facture hors champ de la TVA (O) ne peut pas porter d'autre catégorie ; faites deux factures.");
    }
    return std::nullopt;
  }

  Fault totals() {
    // Checks the computed totals, so allowances larger than the lines are caught here; a credit
    // note too must carry positive amounts.
    if (inv_.totals.basis_cents < 0 || inv_.totals.gross_cents < 0)
      return fault(std::string("le total est négatif ; ") +
                   (inv_.credit_note ? "un avoir porte des montants positifs."
                                     : "établissez un avoir plutôt qu'une facture négative."));
    return std::nullopt;
  }

  const Invoice& inv_;
  std::string head_;
};

}  // namespace

st::Status check_invoice_rules(const Invoice& invoice) {
  // The fault text is the whole message; the Error carries no detail.
  if (auto f = Checker(invoice).run()) return st::Error{st::ErrorKind::InvalidValue, *f, {}};
  return {};
}

}  // namespace vnt::efacture
