#include "host/components/efacture/cii_xml.h"

#include <libxml/tree.h>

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
    std::string digits;
    for (char c : iso)
      if (c >= '0' && c <= '9') digits += c;
    xmlNode* s = add(holder, udt_, "DateTimeString", digits.c_str());
    attribute(s, "format", "102");
  }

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

  std::unique_ptr<xmlDoc, DocFree> doc_;
  xmlNode* root_ = nullptr;
  xmlNs* rsm_ = nullptr;
  xmlNs* qdt_ = nullptr;
  xmlNs* ram_ = nullptr;
  xmlNs* udt_ = nullptr;
};

std::string amount(std::int64_t cents) { return format_fixed(cents, 2); }

// VAT category: standard rate, or zero-rated.
const char* category(std::int64_t rate_centi) { return rate_centi > 0 ? "S" : "Z"; }

// The French invoicing frame: a goods, services or mixed invoice submitted for the first time.
const char* frame_code(Nature n) {
  switch (n) {
    case Nature::goods: return "B1";
    case Nature::services: return "S1";
    case Nature::both: return "M1";
  }
  return "M1";
}

void postal_address(Builder& b, xmlNode* parent, const Address& a) {
  xmlNode* p = b.ram(parent, "PostalTradeAddress");
  if (!a.postcode.empty()) b.ram(p, "PostcodeCode", a.postcode);
  if (!a.line.empty()) b.ram(p, "LineOne", a.line);
  if (!a.town.empty()) b.ram(p, "CityName", a.town);
  b.ram(p, "CountryID", a.country.empty() ? std::string("FR") : a.country);
}

void party(Builder& b, xmlNode* parent, const char* name, const Party& party) {
  xmlNode* p = b.ram(parent, name);
  b.ram(p, "Name", party.name);
  xmlNode* legal = b.ram(p, "SpecifiedLegalOrganization");
  b.attribute(b.ram(legal, "ID", party.siren), "schemeID", "0002");  // 0002: SIREN
  postal_address(b, p, party.address);
  if (!party.email.empty()) {
    xmlNode* uri = b.ram(p, "URIUniversalCommunication");
    b.attribute(b.ram(uri, "URIID", party.email), "schemeID", "EM");
  }
  if (!party.vat_number.empty()) {
    xmlNode* tax = b.ram(p, "SpecifiedTaxRegistration");
    b.attribute(b.ram(tax, "ID", party.vat_number), "schemeID", "VA");
  }
}

void line_item(Builder& b, xmlNode* transaction, std::size_t rank, const Line& l) {
  xmlNode* item = b.ram(transaction, "IncludedSupplyChainTradeLineItem");
  b.ram(b.ram(item, "AssociatedDocumentLineDocument"), "LineID", std::to_string(rank));
  b.ram(b.ram(item, "SpecifiedTradeProduct"), "Name", l.designation);
  xmlNode* agreement = b.ram(item, "SpecifiedLineTradeAgreement");
  b.ram(b.ram(agreement, "NetPriceProductTradePrice"), "ChargeAmount", amount(l.unit_price_cents));
  xmlNode* delivery = b.ram(item, "SpecifiedLineTradeDelivery");
  b.attribute(b.ram(delivery, "BilledQuantity", format_fixed(l.quantity_milli, 3)), "unitCode", "C62");
  xmlNode* settlement = b.ram(item, "SpecifiedLineTradeSettlement");
  xmlNode* tax = b.ram(settlement, "ApplicableTradeTax");
  b.ram(tax, "TypeCode", "VAT");
  b.ram(tax, "CategoryCode", category(l.vat_rate_centi));
  b.ram(tax, "RateApplicablePercent", format_fixed(l.vat_rate_centi, 2));
  b.ram(b.ram(settlement, "SpecifiedTradeSettlementLineMonetarySummation"), "LineTotalAmount", amount(l.amount_cents));
}

}  // namespace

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
  b.ram(document, "TypeCode", "380");  // commercial invoice
  b.date(document, "IssueDateTime", inv.issue_date);

  xmlNode* transaction = b.rsm(root, "SupplyChainTradeTransaction");
  for (std::size_t i = 0; i < inv.lines.size(); ++i) line_item(b, transaction, i + 1, inv.lines[i]);

  xmlNode* agreement = b.ram(transaction, "ApplicableHeaderTradeAgreement");
  party(b, agreement, "SellerTradeParty", inv.seller);
  party(b, agreement, "BuyerTradeParty", inv.buyer);

  xmlNode* delivery = b.ram(transaction, "ApplicableHeaderTradeDelivery");
  if (inv.delivery) {
    xmlNode* ship_to = b.ram(delivery, "ShipToTradeParty");
    if (!inv.delivery->name.empty()) b.ram(ship_to, "Name", inv.delivery->name);
    postal_address(b, ship_to, *inv.delivery);
  }

  xmlNode* settlement = b.ram(transaction, "ApplicableHeaderTradeSettlement");
  b.ram(settlement, "InvoiceCurrencyCode", inv.currency);
  for (const VatRow& row : inv.vat) {
    xmlNode* tax = b.ram(settlement, "ApplicableTradeTax");
    b.ram(tax, "CalculatedAmount", amount(row.vat_cents));
    b.ram(tax, "TypeCode", "VAT");
    b.ram(tax, "BasisAmount", amount(row.basis_cents));
    b.ram(tax, "CategoryCode", category(row.rate_centi));
    b.ram(tax, "RateApplicablePercent", format_fixed(row.rate_centi, 2));
  }
  if (!inv.payment_terms.empty() || !inv.due_date.empty()) {
    xmlNode* terms = b.ram(settlement, "SpecifiedTradePaymentTerms");
    if (!inv.payment_terms.empty()) b.ram(terms, "Description", inv.payment_terms);
    if (!inv.due_date.empty()) b.date(terms, "DueDateDateTime", inv.due_date);
  }
  xmlNode* sums = b.ram(settlement, "SpecifiedTradeSettlementHeaderMonetarySummation");
  b.ram(sums, "LineTotalAmount", amount(inv.totals.net_cents));
  b.ram(sums, "TaxBasisTotalAmount", amount(inv.totals.net_cents));
  b.attribute(b.ram(sums, "TaxTotalAmount", amount(inv.totals.vat_cents)), "currencyID", inv.currency);
  b.ram(sums, "GrandTotalAmount", amount(inv.totals.gross_cents));
  b.ram(sums, "DuePayableAmount", amount(inv.totals.gross_cents));
  return b.text();
}

}  // namespace vnt::efacture
