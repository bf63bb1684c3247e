/*
 * Builds the EN 16931 Cross Industry Invoice XML of an invoice with libxml2. Builder owns the
 * document and its root, declares the namespaces on the root and offers one helper per kind of
 * child; texts given to it pass through xml_text, and every null from libxml becomes
 * std::bad_alloc. The file-local functions each write one subtree (party, address, line, note,
 * payment means, allowance) through a Builder. build_cii_xml calls them in document order, so the
 * order of its calls is the order of the elements in the output. Amounts are integers turned into
 * fixed-point text.
 */
#include "host/components/efacture/cii_xml.h"

#include <libxml/tree.h>

#include <algorithm>
#include <memory>
#include <new>

#include "host/runtime/text/utf8.h"

namespace vnt::efacture {
namespace {

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

const xmlChar* x(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Builds the tree with the three namespaces of the format; each helper adds one child.
class Builder {
 public:
  // doc_ is set first, so the document is freed if a later step throws. Namespaces declared on the
  // root are in scope for every descendant.
  Builder() : doc_(xmlNewDoc(x("1.0"))) {
    if (!doc_) throw std::bad_alloc();
    root_ = xmlNewNode(nullptr, x("CrossIndustryInvoice"));
    if (!root_) throw std::bad_alloc();
    xmlDocSetRootElement(doc_.get(), root_);
    rsm_ = xmlNewNs(root_, x("urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"), x("rsm"));
    qdt_ = xmlNewNs(root_, x("urn:un:unece:uncefact:data:standard:QualifiedDataType:100"), x("qdt"));
    ram_ = xmlNewNs(root_, x("urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"),
                    x("ram"));
    udt_ = xmlNewNs(root_, x("urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"), x("udt"));
    if (!rsm_ || !qdt_ || !ram_ || !udt_) throw std::bad_alloc();
    xmlSetNs(root_, rsm_);
  }

  xmlNode* root() const { return root_; }
  // These overloads write elements without text; the overload below writes cleaned text.
  xmlNode* rsm(xmlNode* parent, const char* name) { return add(parent, rsm_, name, nullptr); }
  xmlNode* ram(xmlNode* parent, const char* name) { return add(parent, ram_, name, nullptr); }
  xmlNode* ram(xmlNode* parent, const char* name, const std::string& text) {
    const std::string clean = xml_text(text);
    return add(parent, ram_, name, clean.c_str());
  }
  void attribute(xmlNode* node, const char* name, const std::string& value) {
    const std::string clean = xml_text(value);
    if (!xmlSetProp(node, x(name), x(clean.c_str()))) throw std::bad_alloc();
  }
  // A date as the format writes it: format 102, YYYYMMDD.
  void date(xmlNode* parent, const char* name, const std::string& iso) {
    xmlNode* holder = ram(parent, name);
    // Keeps digits only, so "2024-03-15" becomes "20240315". The length is not checked, so a
    // partial date is written as whatever digits it holds.
    std::string digits;
    for (char c : iso)
      if (c >= '0' && c <= '9') digits += c;
    xmlNode* s = add(holder, udt_, "DateTimeString", digits.c_str());
    attribute(s, "format", "102");
  }

  // This text is not passed through xml_text; the only caller passes the literals "true" and
  // "false".
  void udt(xmlNode* parent, const char* name, const char* text) { add(parent, udt_, name, text); }
  // A date of a referenced document: the qualified type, same format.
  void qdt_date(xmlNode* parent, const char* name, const std::string& iso) {
    xmlNode* holder = ram(parent, name);
    // Same digit extraction as date, but the DateTimeString is in the qdt namespace.
    std::string digits;
    for (char c : iso)
      if (c >= '0' && c <= '9') digits += c;
    xmlNode* s = add(holder, qdt_, "DateTimeString", digits.c_str());
    attribute(s, "format", "102");
  }

  // Serializes with indentation and the UTF-8 declaration. The tree is left unchanged, so it can
  // be called more than once.
  std::string text() const {
    xmlChar* buffer = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc_.get(), &buffer, &size, "UTF-8", 1);
    if (!buffer) throw std::bad_alloc();
    std::string out(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
    xmlFree(buffer);
    return out;
  }

 private:
  xmlNode* add(xmlNode* parent, xmlNs* ns, const char* name, const char* text) {
    // xmlNewTextChild escapes the content it is given.
    xmlNode* node = xmlNewTextChild(parent, ns, x(name), text ? x(text) : nullptr);
    if (!node) throw std::bad_alloc();
    return node;
  }

  // Owns the tree; the raw node and namespace pointers below point into it and are valid only
  // while doc_ lives.
  std::unique_ptr<xmlDoc, DocFree> doc_;
  xmlNode* root_ = nullptr;
  xmlNs* rsm_ = nullptr;
  xmlNs* qdt_ = nullptr;
  xmlNs* ram_ = nullptr;
  xmlNs* udt_ = nullptr;
};

// Cents written with two decimals through format_fixed.
std::string amount(std::int64_t cents) { return format_fixed(cents, 2); }

// The French invoicing frame: a goods, services or mixed invoice submitted for the first time.
const char* frame_code(Nature n) {
  switch (n) {
    case Nature::goods: return "B1";
    case Nature::services: return "S1";
    case Nature::both: return "M1";
  }
  // Reached only for a value outside the three enumerators, which falls back to the mixed frame.
  return "M1";
}

// A unit price: four decimals, the trailing zeros beyond the cent dropped (925.5000 → 925.50).
std::string unit_price(std::int64_t e4) {
  std::string text = format_fixed(e4, 4);
  while (text.size() > 3 && text.back() == '0' && text[text.size() - 3] != '.') text.pop_back();
  return text;
}

void postal_address(Builder& b, xmlNode* parent, const Address& a) {
  xmlNode* p = b.ram(parent, "PostalTradeAddress");
  if (!a.postcode.empty()) b.ram(p, "PostcodeCode", a.postcode);
  if (!a.line.empty()) b.ram(p, "LineOne", a.line);
  if (!a.town.empty()) b.ram(p, "CityName", a.town);
  // CountryID is always written, as "FR" when the address has none; the other parts are written
  // only when non-empty.
  b.ram(p, "CountryID", a.country.empty() ? std::string("FR") : a.country);
}

// The legal organization is written only when a SIREN is known, and the VAT number only when it is
// asked for and known.
void party(Builder& b, xmlNode* parent, const char* name, const Party& party, bool with_vat_number) {
  xmlNode* p = b.ram(parent, name);
  if (!party.siret.empty()) b.attribute(b.ram(p, "GlobalID", party.siret), "schemeID", "0009");  // 0009: SIRET
  b.ram(p, "Name", party.name);
  if (!party.siren.empty()) {
    xmlNode* legal = b.ram(p, "SpecifiedLegalOrganization");
    b.attribute(b.ram(legal, "ID", party.siren), "schemeID", "0002");  // 0002: SIREN
  }
  postal_address(b, p, party.address);
  // The electronic address the directory knows the party by, its SIREN unless told otherwise.
  xmlNode* uri = b.ram(p, "URIUniversalCommunication");
  // The endpoint id and its scheme fall back independently: a given endpoint id with no scheme
  // still gets "0225".
  b.attribute(b.ram(uri, "URIID", party.endpoint_id.empty() ? party.siren : party.endpoint_id), "schemeID",
              party.endpoint_scheme.empty() ? std::string("0225") : party.endpoint_scheme);
  if (with_vat_number && !party.vat_number.empty()) {
    xmlNode* tax = b.ram(p, "SpecifiedTaxRegistration");
    b.attribute(b.ram(tax, "ID", party.vat_number), "schemeID", "VA");
  }
}

void line_item(Builder& b, xmlNode* transaction, std::size_t rank, const Line& l) {
  xmlNode* item = b.ram(transaction, "IncludedSupplyChainTradeLineItem");
  // The line number is the caller's rank, counted from 1.
  b.ram(b.ram(item, "AssociatedDocumentLineDocument"), "LineID", std::to_string(rank));
  b.ram(b.ram(item, "SpecifiedTradeProduct"), "Name", l.designation);
  xmlNode* agreement = b.ram(item, "SpecifiedLineTradeAgreement");
  b.ram(b.ram(agreement, "NetPriceProductTradePrice"), "ChargeAmount", unit_price(l.unit_price_e4));
  xmlNode* delivery = b.ram(item, "SpecifiedLineTradeDelivery");
  // Quantity in thousandths, written with three decimals; the unit is "C62" when none is given.
  b.attribute(b.ram(delivery, "BilledQuantity", format_fixed(l.quantity_milli, 3)), "unitCode",
              l.unit_code.empty() ? std::string("C62") : l.unit_code);
  xmlNode* settlement = b.ram(item, "SpecifiedLineTradeSettlement");
  xmlNode* tax = b.ram(settlement, "ApplicableTradeTax");
  b.ram(tax, "TypeCode", "VAT");
  // The category comes from category_or_default with the line's own category and rate. An
  // out-of-scope line gets no rate element, as in the header tax rows.
  const std::string line_category = category_or_default(l.vat_category, l.vat_rate_centi);
  b.ram(tax, "CategoryCode", line_category);
  if (line_category != vat::kOutOfScope) b.ram(tax, "RateApplicablePercent", format_fixed(l.vat_rate_centi, 2));
  b.ram(b.ram(settlement, "SpecifiedTradeSettlementLineMonetarySummation"), "LineTotalAmount", amount(l.amount_cents));
}

void note(Builder& b, xmlNode* document, const std::string& text, const char* subject) {
  // Empty text writes nothing, so an absent note leaves no empty element behind.
  if (text.empty()) return;
  xmlNode* n = b.ram(document, "IncludedNote");
  b.ram(n, "Content", text);
  b.ram(n, "SubjectCode", subject);
}

void payment_means(Builder& b, xmlNode* settlement, const Invoice& inv) {
  if (inv.payment_means.empty()) return;
  xmlNode* means = b.ram(settlement, "SpecifiedTradeSettlementPaymentMeans");
  b.ram(means, "TypeCode", inv.payment_means);
  // Account details are written only for the two transfer codes and only with an IBAN; a BIC
  // without an IBAN is dropped.
  const bool transfer = inv.payment_means == payment::kTransfer || inv.payment_means == payment::kSepaTransfer;
  if (transfer && !inv.iban.empty()) {
    b.ram(b.ram(means, "PayeePartyCreditorFinancialAccount"), "IBANID", inv.iban);
    if (!inv.bic.empty()) b.ram(b.ram(means, "PayeeSpecifiedCreditorFinancialInstitution"), "BICID", inv.bic);
  }
}

void allowance_charge(Builder& b, xmlNode* settlement, const AllowanceCharge& a) {
  xmlNode* ac = b.ram(settlement, "SpecifiedTradeAllowanceCharge");
  // The same structure carries both kinds: true marks a charge, false an allowance.
  b.udt(b.ram(ac, "ChargeIndicator"), "Indicator", a.charge ? "true" : "false");
  b.ram(ac, "ActualAmount", amount(a.amount_cents));
  if (!a.reason_code.empty()) b.ram(ac, "ReasonCode", a.reason_code);
  if (!a.reason.empty()) b.ram(ac, "Reason", a.reason);
  xmlNode* tax = b.ram(ac, "CategoryTradeTax");
  b.ram(tax, "TypeCode", "VAT");
  const std::string category = category_or_default(a.vat_category, a.vat_rate_centi);
  b.ram(tax, "CategoryCode", category);
  if (category != vat::kOutOfScope) b.ram(tax, "RateApplicablePercent", format_fixed(a.vat_rate_centi, 2));
}

}  // namespace

// Bytes from 0x20 up are kept, which keeps every byte of multi-byte UTF-8 sequences. Below that,
// only tab, LF and CR survive, e.g. "a\x01b" → "ab".
std::string xml_text(const std::string& text) {
  std::string valid = host::text::to_valid_utf8(text);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid)
    if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
  return out;
}

std::string build_cii_xml(const Invoice& inv) {
  Builder b;
  xmlNode* root = b.root();

  xmlNode* context = b.rsm(root, "ExchangedDocumentContext");
  b.ram(b.ram(context, "BusinessProcessSpecifiedDocumentContextParameter"), "ID", frame_code(inv.nature));
  b.ram(b.ram(context, "GuidelineSpecifiedDocumentContextParameter"), "ID", kEn16931Guideline);

  xmlNode* document = b.rsm(root, "ExchangedDocument");
  b.ram(document, "ID", inv.number);
  b.ram(document, "TypeCode", inv.credit_note ? "381" : "380");  // credit note, commercial invoice
  b.date(document, "IssueDateTime", inv.issue_date);
  // The notes French law requires on every invoice, each under its subject code.
  note(b, document, inv.notes.recovery, "PMT");
  note(b, document, inv.notes.penalties, "PMD");
  note(b, document, inv.notes.discount, "AAB");

  xmlNode* transaction = b.rsm(root, "SupplyChainTradeTransaction");
  // Lines are numbered from 1 in invoice order.
  for (std::size_t i = 0; i < inv.lines.size(); ++i) line_item(b, transaction, i + 1, inv.lines[i]);

  xmlNode* agreement = b.ram(transaction, "ApplicableHeaderTradeAgreement");
  // An invoice out of the scope of VAT carries no VAT number.
  const bool vat_numbers = inv.vat.empty() || inv.vat.front().category != vat::kOutOfScope;
  party(b, agreement, "SellerTradeParty", inv.seller, vat_numbers);
  party(b, agreement, "BuyerTradeParty", inv.buyer, vat_numbers);

  xmlNode* delivery = b.ram(transaction, "ApplicableHeaderTradeDelivery");
  // An intra-EU delivery names the country delivered to, the buyer's own when no other is given.
  const bool intra_eu = std::any_of(inv.vat.begin(), inv.vat.end(), [](const VatRow& r) { return r.category == vat::kIntraEu; });
  if (inv.delivery || intra_eu) {
    // An explicit delivery address wins over the buyer's address.
    const Address& place = inv.delivery ? *inv.delivery : inv.buyer.address;
    xmlNode* ship_to = b.ram(delivery, "ShipToTradeParty");
    if (!place.name.empty()) b.ram(ship_to, "Name", place.name);
    postal_address(b, ship_to, place);
  }
  if (!inv.delivery_date.empty())
    b.date(b.ram(delivery, "ActualDeliverySupplyChainEvent"), "OccurrenceDateTime", inv.delivery_date);

  xmlNode* settlement = b.ram(transaction, "ApplicableHeaderTradeSettlement");
  b.ram(settlement, "InvoiceCurrencyCode", inv.currency);
  payment_means(b, settlement, inv);
  for (const VatRow& row : inv.vat) {
    // One ApplicableTradeTax is written per VAT row, its children always in this fixed order.
    xmlNode* tax = b.ram(settlement, "ApplicableTradeTax");
    b.ram(tax, "CalculatedAmount", amount(row.vat_cents));
    b.ram(tax, "TypeCode", "VAT");
    if (!row.exemption_reason.empty()) b.ram(tax, "ExemptionReason", row.exemption_reason);
    b.ram(tax, "BasisAmount", amount(row.basis_cents));
    b.ram(tax, "CategoryCode", row.category);
    if (!row.exemption_code.empty()) b.ram(tax, "ExemptionReasonCode", row.exemption_code);
    // Out of the scope of VAT, there is no rate at all.
    if (row.category != vat::kOutOfScope) b.ram(tax, "RateApplicablePercent", format_fixed(row.rate_centi, 2));
  }
  for (const AllowanceCharge& a : inv.allowances) allowance_charge(b, settlement, a);
  if (!inv.payment_terms.empty() || !inv.due_date.empty()) {
    xmlNode* terms = b.ram(settlement, "SpecifiedTradePaymentTerms");
    if (!inv.payment_terms.empty()) b.ram(terms, "Description", inv.payment_terms);
    if (!inv.due_date.empty()) b.date(terms, "DueDateDateTime", inv.due_date);
  }
  xmlNode* sums = b.ram(settlement, "SpecifiedTradeSettlementHeaderMonetarySummation");
  b.ram(sums, "LineTotalAmount", amount(inv.totals.net_cents));
  // The charge and allowance totals are written together, even if one is zero. This happens when
  // charges are non-zero or any allowance or charge exists.
  if (inv.totals.charges_cents != 0 || !inv.allowances.empty()) {
    b.ram(sums, "ChargeTotalAmount", amount(inv.totals.charges_cents));
    b.ram(sums, "AllowanceTotalAmount", amount(inv.totals.allowances_cents));
  }
  b.ram(sums, "TaxBasisTotalAmount", amount(inv.totals.basis_cents));
  // Only TaxTotalAmount carries the currencyID attribute.
  b.attribute(b.ram(sums, "TaxTotalAmount", amount(inv.totals.vat_cents)), "currencyID", inv.currency);
  b.ram(sums, "GrandTotalAmount", amount(inv.totals.gross_cents));
  // The amount due equals the grand total; no prepaid amount is deducted.
  b.ram(sums, "DuePayableAmount", amount(inv.totals.gross_cents));
  // The corrected invoice is referenced only on a credit note that names it; its date is optional.
  if (inv.credit_note && !inv.corrected_number.empty()) {
    xmlNode* corrected = b.ram(settlement, "InvoiceReferencedDocument");
    b.ram(corrected, "IssuerAssignedID", inv.corrected_number);
    if (!inv.corrected_date.empty()) b.qdt_date(corrected, "FormattedIssueDateTime", inv.corrected_date);
  }
  return b.text();
}

}  // namespace vnt::efacture
