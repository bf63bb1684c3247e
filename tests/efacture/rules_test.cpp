// The CII XML judged as an approved platform judges it: a set of invoices that must pass both
// schemas and the three official rule sets, and a table of invoices that must be refused before
// sending, each with its French message.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>

#include "facturx_reader.h"
#include "fixture.h"
#include "host/components/demo_data.h"
#include "host/components/efacture/cii_xml.h"
#include "host/components/efacture/identifiers.h"
#include "host/components/efacture/invoice_rules.h"
#include "host/components/install.h"
#include "host/components/invoice_data.h"
#include "sample_invoice.h"
#include "tests/cli/cli_fixture.h"

namespace ef = vnt::efacture;
namespace fs = std::filesystem;
using namespace efacture_test;

namespace {

// Root of the schemas and rule stylesheets, resolved beside the source tree. The official-rules
// test skips when this folder is absent.
const std::string kValidators = std::string(VNT_SOURCE_DIR) + "/../shared/einvoice-validators";

// One XSD, parsed once; validate() gives the libxml2 errors of a document, "" when valid.
class Schema {
 public:
  // If the parser context cannot be created, or the schema does not parse, schema_ stays null and
  // loaded() reports false. The test asserts loaded() before any validate().
  explicit Schema(const std::string& path) {
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(path.c_str());
    if (parser) schema_ = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
  }
  ~Schema() { xmlSchemaFree(schema_); }
  // Copying is deleted because the destructor frees schema_, so two copies would free the same
  // schema.
  Schema(const Schema&) = delete;
  Schema& operator=(const Schema&) = delete;

  bool loaded() const { return schema_ != nullptr; }
  // Parses the text again on each call and gathers every structured error message into one string,
  // with no separator. It frees both the document and the validation context before returning.
  std::string validate(const std::string& xml) const {
    std::string errors;
    // XML_PARSE_NONET keeps libxml2 from fetching anything over the network. Text that does not
    // parse is reported as "XML illisible" rather than as schema errors.
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "factur-x.xml", nullptr, XML_PARSE_NONET);
    if (!doc) return "XML illisible";
    xmlSchemaValidCtxtPtr ctx = xmlSchemaNewValidCtxt(schema_);
    // The lambda captures nothing, so it converts to the C callback type. errors is passed as the
    // user pointer, and each message is appended to it.
    xmlSchemaSetValidStructuredErrors(
        ctx, [](void* out, xmlError* e) { *static_cast<std::string*>(out) += e->message; }, &errors);
    // A failed validation that collected no message still gives a non-empty string, so a caller
    // comparing with "" never takes it for valid.
    if (xmlSchemaValidateDoc(ctx, doc) != 0 && errors.empty()) errors = "invalide";
    xmlSchemaFreeValidCtxt(ctx);
    xmlFreeDoc(doc);
    return errors;
  }

 private:
  xmlSchemaPtr schema_ = nullptr;
};

// Shorthand for invoice_line with empty category, reason and code by default. The cases use these
// units: quantity in thousandths (2000 is 2), price in ten-thousandths (250000 is 25.00) and rate
// in hundredths of a percent (550 is 5.5 %).
ef::Line line(std::string designation, std::int64_t quantity_milli, std::int64_t price_e4, std::int64_t rate,
              std::string category = "", std::string reason = "", std::string code = "") {
  return invoice_line(std::move(designation), quantity_milli, price_e4, rate, std::move(category), std::move(reason),
                      std::move(code));
}

// A named change to the base invoice. The name is both the stem of the XML file the official rules
// judge and the key that TheXmlCarriesWhatTheInvoiceSays looks up.
struct Sample {
  std::string name;
  std::function<void(ef::Invoice&)> change;
};

// The set: every kind of invoice the suite's data can make.
const Sample kSamples[] = {
    {"deux-lignes", [](ef::Invoice&) {}},
    {"taux-et-exoneration",
     [](ef::Invoice& i) {
       i.lines.push_back(line("Livre technique", 2000, 250000, 550));
       i.lines.push_back(line("Réparation", 1000, 800000, 1000));
       // An exempt line at rate 0 with its reason and code. Its E category is the fourth VAT
       // breakdown, after 20 %, 5.5 % and 10 %.
       i.lines.push_back(line("Formation professionnelle", 1000, 1200000, 0, "E",
                              "Exonération de TVA, article 261-4-4° du CGI", "VATEX-EU-132"));
       i.lines.push_back(line("Vis inox (le cent)", 3000, 3350, 2000));  // 3 × 0.335 = 1.005 → 1.01
       i.lines.push_back(line("Cheville", 1000, 26750, 2000));          // 2.675 written as is
       // 2.5 × 12.3456 = 30.864, so the line total is written as 30.86 while the price keeps all
       // four decimals.
       i.lines.push_back(line("Joint", 2500, 123456, 2000));            // four decimals
       i.lines.back().unit_code = "MTR";
     }},
    {"remise-et-frais",
     [](ef::Invoice& i) {
       // Worked from the base lines' 1275.50 net: 1275.50 − 50.00 + 15.00 = 1240.50 taxable, and
       // at 20 % the grand total is 1488.60, as the XPath cases expect. The bool tells a charge
       // (true) from an allowance (false).
       i.allowances.push_back({false, 5000, "Remise fidélité", "95", 2000, ""});
       i.allowances.push_back({true, 1500, "Frais de port", "", 2000, ""});
       i.payment_means = ef::payment::kCheque;
     }},
    {"avoir",
     [](ef::Invoice& i) {
       // A credit note against the base invoice's number. Its corrected date must read back in the
       // XML as eight digits with no dashes.
       i.number = "A2026-0003";
       i.credit_note = true;
       i.corrected_number = "F2026-0042";
       i.corrected_date = "2026-12-01";
       // Leaves the credit note with a single line.
       i.lines.pop_back();
     }},
    {"textes-hostiles",
     [](ef::Invoice& i) {
       // Markup characters, quotes and a control byte in the seller's name. The XML cases expect
       // the markup to read back as plain text and the control byte to be gone.
       i.seller.name = "Dupont & Fils <SARL> \"L'Éclair\"\x01";
       // A 300-character run follows the CDATA-closing text and the tags. count(//b) must stay 0,
       // so none of this text may become an element.
       i.buyer.name = std::string("Caf\xE9 ]]> <b>gras</b> ") + std::string(300, 'X');
       i.buyer.address.line = "12 rue <des> & \"Lilas\"\x07";
       i.lines[0].designation = "Conseil ]]> <b>gras</b>\x01 & co";
       i.payment_terms = "À 30 jours <net> & sans escompte";
       // A separate delivery address, which reads back as ShipToTradeParty.
       i.delivery = ef::Address{"Chantier <B>", "ZA & Co", "44300", "Nantes", "FR"};
       i.payment_means = ef::payment::kCard;
     }},
    {"autoliquidation",
     [](ef::Invoice& i) {
       // Rebuilds every line as reverse charge: rate 0 and category AE, keeping the same
       // designation, quantity and price.
       for (ef::Line& l : i.lines) l = line(l.designation, l.quantity_milli, l.unit_price_e4, 0, "AE", "Autoliquidation", "VATEX-EU-AE");
     }},
    {"intracommunautaire",
     [](ef::Invoice& i) {
       i.nature = ef::Nature::goods;
       // A German buyer reached through the 9930 endpoint scheme. The XML cases expect that URIID
       // and DE as the ship-to country.
       i.buyer = party("Holzbau GmbH", "", "DE123456789", {"Holzbau GmbH", "Hauptstraße 1", "10115", "Berlin", "DE"});
       i.buyer.endpoint_id = "DE123456789";
       i.buyer.endpoint_scheme = "9930";
       i.delivery_date = "2026-12-04";  // delivered at the buyer's own address
       i.lines = {line("Escalier chêne massif", 1000, 9255000, 0, "K", "Exonération de TVA, article 262 ter I du CGI", "VATEX-EU-IC")};
     }},
    {"export",
     [](ef::Invoice& i) {
       // A Swiss buyer reached through scheme 0183, billed for a single G export line.
       i.buyer = party("Bois Suisse SA", "", "", {"Bois Suisse SA", "Rue du Lac 3", "1201", "Genève", "CH"});
       i.buyer.endpoint_id = "CHE-123.456.788";
       i.buyer.endpoint_scheme = "0183";
       i.lines = {line("Escalier chêne massif", 1000, 9255000, 0, "G", "Exonération de TVA, article 262 I du CGI", "VATEX-EU-G")};
     }},
    {"hors-champ",
     [](ef::Invoice& i) {
       // A single out-of-scope line. The XML cases expect no SpecifiedTaxRegistration at all for
       // this sample.
       i.lines = {line("Débours : frais de dossier", 1000, 300000, 0, "O", "Débours hors champ de la TVA", "VATEX-EU-O")};
     }},
    {"taux-zero", [](ef::Invoice& i) { i.lines.push_back(line("Don de matériel", 1000, 100000, 0, "Z")); }},
};

// Builds a sample in a fixed order: the base invoice, then the change, then compute_totals. Totals
// and the VAT breakdown are therefore computed from the changed lines.
ef::Invoice sample(const Sample& s) {
  ef::Invoice inv = sample_invoice();
  s.change(inv);
  ef::compute_totals(inv);
  return inv;
}

// The suite's tables read into an invoice (a real SQLite file): the demo invoice and its credit
// note pass; data the rules refuse is refused with its message.
class InvoiceDataTest : public HostTest {
 protected:
  // Installs the components and seeds the demo rows before every test, so load_invoice finds
  // host::demo::kInvoice and kCreditNote.
  void SetUp() override {
    HostTest::SetUp();
    host::install_components(*host);
    host::seed_demo_data(*host, {});
  }
};

// Every invoice of the set, and the demo's invoice and credit note as the suite's tables give
// them, pass both schemas and the three rule sets without a fatal assertion.
TEST_F(InvoiceDataTest, EveryInvoiceOfTheSetPassesTheSchemasAndTheOfficialRules) {
  // Skips rather than fails when the validator folder is not present.
  if (!fs::is_directory(kValidators)) GTEST_SKIP() << "Règles officielles absentes : " << kValidators;
  const Schema cii(kValidators + "/en16931/cii/schema/D16B SCRDM (Subset)/coupled clm/CII/uncefact/data/standard/"
                                 "CrossIndustryInvoice_100pD16B.xsd");
  const Schema facturx(kValidators + "/facturx-1.07.3/xsd/FACTUR-X_EN16931.xsd");
  // Both schemas must load before anything is validated against them.
  ASSERT_TRUE(cii.loaded() && facturx.loaded());

  // Pairs of file stem and invoice. The demo entries get a demo- prefix, which no sample name
  // starts with, so their files never overwrite one another.
  std::vector<std::pair<std::string, ef::Invoice>> set;
  for (const Sample& s : kSamples) set.emplace_back(s.name, sample(s));
  for (const char* ident : {host::demo::kInvoice, host::demo::kCreditNote}) {
    auto loaded = host::load_invoice(*host, ident);
    ASSERT_TRUE(loaded) << ident << ": " << loaded.error().message;
    set.emplace_back(std::string("demo-") + ident, *loaded);
  }
  TempDir out;
  // The paths of the written files, one per line, which the runner reads on standard input.
  std::ofstream list(out.file("files.txt"));
  for (const auto& [name, inv] : set) {
    // The shape checks run before the rule checks. The streamed message calls check_invoice again,
    // but it is built only when the assertion fails.
    ASSERT_TRUE(ef::check_invoice(inv).ok()) << name << ": " << ef::check_invoice(inv).error().message;
    const auto ruled = ef::check_invoice_rules(inv);
    ASSERT_TRUE(ruled.ok()) << name << ": " << ruled.error().message;
    const std::string xml = ef::build_cii_xml(inv);
    EXPECT_EQ(cii.validate(xml), "") << name;
    EXPECT_EQ(facturx.validate(xml), "") << name;
    const std::string path = out.file(name + ".xml");
    // Binary mode writes the bytes exactly as built, with no newline translation.
    std::ofstream(path, std::ios::binary) << xml;
    list << path << "\n";
  }
  // Closed before the runner starts, so every path has been flushed to the file it reads.
  list.close();

  // One runner judges the whole folder: each stylesheet compiles once.
  const std::string cmd = "java -cp /usr/share/java/Saxon-HE.jar '" + std::string(VNT_SOURCE_DIR) +
                          "/tests/efacture/RulesRunner.java' 'cen=" + kValidators +
                          "/en16931/cii/xslt/EN16931-CII-validation.xslt' 'fx=" + kValidators +
                          "/facturx-1.07.3/xslt/FACTUR-X_EN16931.EN.xslt' 'fr=" + kValidators +
                          "/fr-ctc/BR-FR-Flux2-Schematron-CII_V1.4.0.03.xslt' < '" + out.file("files.txt") + "' > '" +
                          out.file("report.jsonl") + "' 2> '" + out.file("runner.err") + "'";
  // The runner gets the three stylesheets as name=path arguments. A non-zero exit stops the test
  // and shows what the runner wrote to standard error.
  ASSERT_EQ(std::system(cmd.c_str()), 0) << std::ifstream(out.file("runner.err")).rdbuf();
  std::ifstream report(out.file("report.jsonl"));
  std::size_t judged = 0;
  // Each row is one JSON object for one judged file. A READY line is not a file and is skipped.
  for (std::string row; std::getline(report, row);) {
    if (row == "READY") continue;
    const auto j = nlohmann::json::parse(row);
    ++judged;
    // An error key means the runner could not judge the file at all.
    ASSERT_FALSE(j.contains("error")) << row;
    // Only failed assertions flagged fatal count against an invoice; other flags pass.
    for (const auto& f : j["failed"])
      EXPECT_NE(f["flag"], "fatal") << fs::path(j["file"].get<std::string>()).stem().string() << " " << f["set"] << " "
                                    << f["id"] << " : " << f["text"];
  }
  // Every written file must have produced one row, so a file the runner left out is caught.
  EXPECT_EQ(judged, set.size());
}

// What the XML says: escaped texts read back unchanged, exact prices, categories, notes, totals.
TEST(FacturxRules, TheXmlCarriesWhatTheInvoiceSays) {
  struct Case {
    std::string sample, xpath, expected;
  };
  // Pieces of XPath joined below: line + "[n]" selects the n-th line, and price or the settlement
  // path continues beneath it.
  const std::string line = "//ram:IncludedSupplyChainTradeLineItem";
  const std::string price = "/ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount";
  const std::string sums = "//ram:SpecifiedTradeSettlementHeaderMonetarySummation/";
  const Case cases[] = {
      {"deux-lignes", "//rsm:ExchangedDocument/ram:IncludedNote[ram:SubjectCode='PMT']/ram:Content",
       "Indemnité forfaitaire pour frais de recouvrement en cas de retard de paiement : 40 €."},
      {"deux-lignes", "count(//ram:IncludedNote)", "3"},
      {"deux-lignes", "//ram:SellerTradeParty/ram:URIUniversalCommunication/ram:URIID[@schemeID='0225']", "512345679"},
      {"deux-lignes", "//ram:SellerTradeParty/ram:GlobalID[@schemeID='0009']", "51234567900017"},
      {"deux-lignes", "//ram:SpecifiedTradeSettlementPaymentMeans/ram:TypeCode", "58"},
      {"deux-lignes", "//ram:PayeePartyCreditorFinancialAccount/ram:IBANID", "FR7630006000011234567890189"},
      {"deux-lignes", line + "[2]/ram:SpecifiedLineTradeDelivery/ram:BilledQuantity/@unitCode", "HUR"},
      {"deux-lignes", line + "[1]" + price, "925.50"},
      {"taux-et-exoneration", line + "[6]/ram:SpecifiedLineTradeSettlement//ram:LineTotalAmount", "1.01"},
      {"taux-et-exoneration", line + "[7]" + price, "2.675"},
      {"taux-et-exoneration", line + "[8]" + price, "12.3456"},
      {"taux-et-exoneration", line + "[8]/ram:SpecifiedLineTradeSettlement//ram:LineTotalAmount", "30.86"},
      {"taux-et-exoneration", "count(//ram:ApplicableHeaderTradeSettlement/ram:ApplicableTradeTax)", "4"},
      {"taux-et-exoneration", "//ram:ApplicableHeaderTradeSettlement/ram:ApplicableTradeTax[ram:CategoryCode='E']/ram:ExemptionReasonCode",
       "VATEX-EU-132"},
      {"remise-et-frais", sums + "ram:AllowanceTotalAmount", "50.00"},
      {"remise-et-frais", sums + "ram:ChargeTotalAmount", "15.00"},
      {"remise-et-frais", sums + "ram:TaxBasisTotalAmount", "1240.50"},
      {"remise-et-frais", sums + "ram:GrandTotalAmount", "1488.60"},
      {"avoir", "//rsm:ExchangedDocument/ram:TypeCode", "381"},
      {"avoir", "//ram:InvoiceReferencedDocument/ram:IssuerAssignedID", "F2026-0042"},
      {"avoir", "//ram:InvoiceReferencedDocument/ram:FormattedIssueDateTime/*", "20261201"},
      {"textes-hostiles", "//ram:SellerTradeParty/ram:Name", "Dupont & Fils <SARL> \"L'Éclair\""},
      {"textes-hostiles", "//ram:BuyerTradeParty/ram:Name", "Café ]]> <b>gras</b> " + std::string(300, 'X')},
      {"textes-hostiles", "//ram:BuyerTradeParty/ram:PostalTradeAddress/ram:LineOne", "12 rue <des> & \"Lilas\""},
      {"textes-hostiles", "count(//b)", "0"},
      {"textes-hostiles", "//ram:ShipToTradeParty/ram:Name", "Chantier <B>"},
      {"hors-champ", "count(//ram:SpecifiedTaxRegistration)", "0"},
      {"intracommunautaire", "//ram:BuyerTradeParty/ram:URIUniversalCommunication/ram:URIID[@schemeID='9930']", "DE123456789"},
      {"intracommunautaire", "//ram:ShipToTradeParty/ram:PostalTradeAddress/ram:CountryID", "DE"},
  };
  // Finds the sample by name. A misspelt name fails at the null check instead of silently testing
  // nothing.
  for (const Case& c : cases) {
    const Sample* s = nullptr;
    for (const Sample& k : kSamples)
      if (k.name == c.sample) s = &k;
    ASSERT_NE(s, nullptr) << c.sample;
    // The XML is rebuilt for each case from a fresh sample.
    XmlQuery q(ef::build_cii_xml(sample(*s)));
    ASSERT_TRUE(q.parsed()) << c.sample;
    // all() returns only node sets, and a count() expression evaluates to a number with no node
    // set. So the wrapper is stripped and the nodes are counted: "count(//ram:IncludedNote)"
    // becomes "//ram:IncludedNote", and its 3 nodes give "3".
    if (c.xpath.rfind("count(", 0) == 0)
      EXPECT_EQ(std::to_string(q.all(c.xpath.substr(6, c.xpath.size() - 7)).size()), c.expected) << c.sample << " " << c.xpath;
    else
      EXPECT_EQ(q.one(c.xpath), c.expected) << c.sample << " " << c.xpath;
  }
}

// A change to the base invoice, paired with the exact message it must produce.
struct Refusal {
  std::function<void(ef::Invoice&)> change;
  std::string message;
};

// Each invoice a platform would reject is refused with its French message.
TEST(FacturxRules, WhatAPlatformWouldRejectIsRefusedInFrench) {
  // The base invoice's number, which starts every rule message.
  const std::string F = "Facture F2026-0100 : ";
  const Refusal cases[] = {
      {[](ef::Invoice& i) { i.due_date.clear(); i.payment_terms.clear(); },
       F + "ni échéance ni conditions de paiement ; renseignez l'une ou l'autre."},
      {[](ef::Invoice& i) { i.lines[1] = line("Remise", 1000, -100000, 2000); },
       F + "la ligne 2 a un prix unitaire négatif ; portez la remise en remise de pied de facture."},
      {[](ef::Invoice& i) { i.seller.vat_number.clear(); },
       F + "la ligne 1 est en TVA au taux normal ou réduit (S) mais la société n'a pas de numéro de TVA ; "
           "renseignez-le (vntemail company --tva)."},
      {[](ef::Invoice& i) { i.lines[0] = line("Formation", 1000, 100000, 0, "E"); },
       F + "la ligne 1 est en exonération (E) sans motif d'exonération ; indiquez la mention (par exemple "
           "« Exonération de TVA, article 261 du CGI »)."},
      {[](ef::Invoice& i) { i.lines[0] = line("Sous-traitance", 1000, 100000, 0, "AE", "Autoliquidation"); i.buyer.vat_number.clear(); },
       F + "la ligne 1 est en autoliquidation (AE) mais le client n'a pas de numéro de TVA ; renseignez-le sur sa fiche."},
      {[](ef::Invoice& i) { i.lines[0] = line("Livraison UE", 1000, 100000, 0, "K", "Exonération, article 262 ter I du CGI"); },
       F + "la ligne 1 est en livraison intracommunautaire (K) sans date de livraison ; renseignez-la."},
      {[](ef::Invoice& i) {
         // With a delivery date present, the K line gets past the missing-date rule and is refused
         // for a delivery that is not outside France.
         i.lines[0] = line("Livraison UE", 1000, 100000, 0, "K", "Exonération, article 262 ter I du CGI");
         i.delivery_date = "2026-12-04";
       },
       F + "la ligne 1 est en livraison intracommunautaire (K) mais la livraison n'a pas lieu hors de France ; "
           "corrigez le pays ou la catégorie."},
      {[](ef::Invoice& i) { i.buyer.vat_number = "FR75512345679"; },
       F + "le numéro de TVA du client « FR75512345679 » ne porte pas son SIREN « 487654329 » ; corrigez-le sur la fiche du client."},
      {[](ef::Invoice& i) { i.buyer.siren.clear(); i.buyer.siret.clear(); i.buyer.address.country = "BE"; },
       F + "le client n'a ni SIREN ni adresse électronique dans l'annuaire ; renseignez son SIREN."},
      {[](ef::Invoice& i) { i.lines[0].vat_rate_centi = 1900; },
       F + "la ligne 1 a un taux de TVA de 19 % qui n'existe pas en France ; corrigez-le."},
      {[](ef::Invoice& i) { i.lines[0].vat_category = "E"; i.lines[0].exemption_reason = "x"; },
       F + "la ligne 1 est en exonération (E) avec un taux de 20 % ; le taux doit être 0 %."},
      {[](ef::Invoice& i) { i.lines.push_back(line("Débours", 1000, 100, 0, "O", "Débours")); },
       F + "une facture hors champ de la TVA (O) ne peut pas porter d'autre catégorie ; faites deux factures."},
      {[](ef::Invoice& i) { i.notes.recovery.clear(); },
       F + "la mention légale sur l'indemnité forfaitaire de recouvrement est vide ; renseignez-la (vntemail company)."},
      {[](ef::Invoice& i) { i.seller.siren = "512345678"; },
       F + "le SIREN de la société « 512345678 » a une clé fausse ; corrigez-le (vntemail company --siren)."},
      {[](ef::Invoice& i) { i.buyer.siret = "48765432900018"; },
       F + "le SIRET du client « 48765432900018 » a une clé fausse ; corrigez-le sur la fiche du client."},
      {[](ef::Invoice& i) { i.buyer.siret = "51234567900017"; },
       F + "le SIRET du client « 51234567900017 » ne commence pas par son SIREN « 487654329 » ; corrigez-le sur la fiche du client."},
      {[](ef::Invoice& i) { i.seller.vat_number = "FR44512345679"; },
       F + "le numéro de TVA de la société « FR44512345679 » a une clé fausse ; corrigez-le (vntemail company --tva)."},
      {[](ef::Invoice& i) { i.iban.clear(); },
       F + "paiement par virement sans IBAN de la société ; renseignez-le (vntemail company --iban)."},
      {[](ef::Invoice& i) { i.iban = "FR7630006000011234567890188"; },
       F + "l'IBAN de la société « FR7630006000011234567890188 » a une clé fausse ; corrigez-le (vntemail company --iban)."},
      {[](ef::Invoice& i) { i.bic = "AGRI"; },
       F + "le BIC de la société « AGRI » n'est pas un BIC (8 ou 11 caractères : banque, pays, lieu, agence) ; corrigez-le (vntemail company --bic)."},
      {[](ef::Invoice& i) { i.credit_note = true; },
       "Avoir F2026-0100 : l'avoir n'indique pas la facture qu'il corrige ; renseignez-la."},
      {[](ef::Invoice& i) { i.credit_note = true; i.corrected_number = "F2026-0042"; },
       "Avoir F2026-0100 : la date de la facture corrigée F2026-0042 est absente ou invalide ; renseignez-la."},
      {[](ef::Invoice& i) { i.number = "F 2026/<1>"; },
       "Facture F 2026/<1> : le numéro ne peut contenir que des lettres, des chiffres et les signes + - _ / (35 au plus) ; "
       "renumérotez la pièce."},
      {[](ef::Invoice& i) { i.due_date = "2026-11-30"; },
       F + "l'échéance « 2026-11-30 » n'est pas une date valide postérieure à la facture ; corrigez-la."},
      {[](ef::Invoice& i) { i.allowances.push_back({false, 5000, "", "", 2000, ""}); },
       F + "la remise n'a pas de motif ; renseignez-le."},
      {[](ef::Invoice& i) { i.allowances.push_back({false, -5000, "Geste", "", 2000, ""}); },
       F + "la remise « Geste » doit avoir un montant positif ; corrigez-le."},
      {[](ef::Invoice& i) { i.allowances.push_back({false, 9'000'000'00, "Geste", "", 2000, ""}); },
       F + "le total est négatif ; établissez un avoir plutôt qu'une facture négative."},
      {[](ef::Invoice& i) { i.lines[1].unit_code = "heures"; },
       F + "la ligne 2 a une unité « heures » inconnue ; utilisez un code d'unité (C62, HUR, DAY, KGM, MTR...)."},
      {[](ef::Invoice& i) { i.buyer.endpoint_id = "compta@sgbois.fr"; },
       F + "l'adresse électronique du client « compta@sgbois.fr » ne peut contenir que des lettres, des chiffres et - _ . ; corrigez-la."},
      {[](ef::Invoice& i) { i.allowances.push_back({true, 1500, "Frais de port", "FC", 2000, ""}); },
       F + "le code de motif « FC » des frais « Frais de port » est inconnu ; laissez-le vide ou utilisez un code de remise (1 à 104, ZZZ)."},
      {[](ef::Invoice& i) { i.payment_means = "99"; },
       F + "le moyen de paiement « 99 » est inconnu ; choisissez virement, chèque ou carte."},
  };
  // Each case starts from a fresh base invoice and recomputes the totals. The message must match
  // exactly, so each change has to trip its own rule before any other.
  for (const Refusal& c : cases) {
    ef::Invoice inv = sample_invoice();
    c.change(inv);
    ef::compute_totals(inv);
    auto s = ef::check_invoice_rules(inv);
    ASSERT_FALSE(s.ok()) << c.message;
    EXPECT_EQ(s.error().message, c.message);
  }

  // The shape checks that come first, and the sums they rely on.
  const Refusal shape[] = {
      {[](ef::Invoice& i) { i.number.clear(); }, "La facture n'a pas de numéro."},
      {[](ef::Invoice& i) { i.lines.clear(); }, "La facture F2026-0100 n'a aucune ligne."},
      {[](ef::Invoice& i) { i.lines[1].amount_cents = 34999; },
       "La ligne 2 de la facture F2026-0100 a un montant qui n'est pas la quantité multipliée par le prix unitaire."},
      {[](ef::Invoice& i) { i.lines[0].designation.clear(); }, "La ligne 1 de la facture F2026-0100 n'a pas de désignation."},
      {[](ef::Invoice& i) { i.seller.siren = "12345678"; },
       "Le SIREN de la société est absent ou invalide (9 chiffres attendus) : « 12345678 »."},
      {[](ef::Invoice& i) { i.buyer.siren.clear(); },
       "Le SIREN du client est absent ou invalide (9 chiffres attendus) : «  »."},
      {[](ef::Invoice& i) { i.buyer.name.clear(); }, "La raison sociale du client est vide."},
      {[](ef::Invoice& i) {
         // Both factors are at the int64 maximum, so their product cannot be held. The check must
         // report the amount as out of bounds.
         i.lines[0].quantity_milli = std::numeric_limits<std::int64_t>::max();
         i.lines[0].unit_price_e4 = std::numeric_limits<std::int64_t>::max();
       },
       "La ligne 1 de la facture F2026-0100 a un montant hors limites."},
  };
  // No compute_totals here, so check_invoice sees the invoice exactly as changed, including a
  // hand-set amount_cents.
  for (const Refusal& c : shape) {
    ef::Invoice inv = sample_invoice();
    c.change(inv);
    auto s = ef::check_invoice(inv);
    ASSERT_FALSE(s.ok()) << c.message;
    EXPECT_EQ(s.error().message, c.message);
  }
  // kSamples[1] is taux-et-exoneration, so reordering kSamples changes what this line checks.
  const ef::Invoice inv = sample(kSamples[1]);
  // In cents: 1275.50 from the base lines, then 2 × 25.00, 80.00, 120.00, 1.01, 2.675 rounded to
  // 2.68, and 30.86.
  EXPECT_EQ(inv.totals.net_cents, 127550 + 5000 + 8000 + 12000 + 101 + 268 + 3086);
  EXPECT_EQ(inv.vat.size(), 4u) << "20 %, 5.5 %, 10 % and E 0 %";

  // parse_fixed reads decimal text as an integer scaled by 10 to the power of decimals, or gives
  // nullopt when the text is unreadable.
  struct Fixed {
    std::string text;
    int decimals;
    std::optional<std::int64_t> value;
  };
  // "-0.005" at 2 decimals rounds away from zero to -1, and "2,5" is read with a comma as 2500 at
  // 3 decimals. "12.34567" rounds to 123457, while exponent, empty or non-numeric text gives
  // nullopt.
  const Fixed fixed[] = {{"1530.6", 2, 153060}, {"-0.005", 2, -1}, {"2,5", 3, 2500}, {"0.335", 4, 3350},
                         {"12.34567", 4, 123457}, {"1e3", 2, std::nullopt}, {"", 2, std::nullopt}, {"abc", 2, std::nullopt}};
  for (const Fixed& f : fixed) EXPECT_EQ(ef::parse_fixed(f.text, f.decimals), f.value) << f.text;
}

// Identifiers as they are typed: the keys of SIREN, SIRET (La Poste's own rule), VAT, IBAN, BIC.
TEST(FacturxRules, IdentifierKeys) {
  // Each checker takes a label and a value. It returns nullopt when the value is right, or
  // otherwise a message that begins with the label.
  struct Case {
    std::function<std::optional<std::string>(const std::string&, const std::string&)> check;
    std::string value;
    std::optional<std::string> message;
  };
  const std::string k = " a une clé fausse";
  const Case cases[] = {
      {ef::siren_fault, "512345679", std::nullopt},
      {ef::siren_fault, "512345678", "Le champ « 512345678 »" + k},
      {ef::siren_fault, "51234567", "Le champ « 51234567 » n'a pas 9 chiffres"},
      {ef::siret_fault, "51234567900017", std::nullopt},
      {ef::siret_fault, "35600000000010", std::nullopt},
      {ef::siret_fault, "35600000000011", "Le champ « 35600000000011 »" + k},
      {ef::siret_fault, "5123456790001", "Le champ « 5123456790001 » n'a pas 14 chiffres"},
      {ef::vat_number_fault, "FR75512345679", std::nullopt},
      {ef::vat_number_fault, "DE123456789", std::nullopt},
      {ef::vat_number_fault, "FR7551234567", "Le champ « FR7551234567 » n'est pas un numéro de TVA français (FR, 2 chiffres de clé, le SIREN)"},
      {ef::vat_number_fault, "512345679", "Le champ « 512345679 » n'est pas un numéro de TVA (deux lettres du pays puis le numéro)"},
      {ef::iban_fault, "FR7630006000011234567890189", std::nullopt},
      {ef::iban_fault, "GB82WEST12345698765432", std::nullopt},
      {ef::iban_fault, "FR7630006000011234567890188", "Le champ « FR7630006000011234567890188 »" + k},
      {ef::iban_fault, "FR76", "Le champ « FR76 » n'est pas un IBAN (pays, clé et compte, de 15 à 34 caractères)"},
      {ef::bic_fault, "AGRIFRPP882", std::nullopt},
      {ef::bic_fault, "AGRI1RPP", "Le champ « AGRI1RPP » n'est pas un BIC (8 ou 11 caractères : banque, pays, lieu, agence)"},
  };
  // Every checker gets the label "Le champ", which begins each expected message.
  for (const Case& c : cases) EXPECT_EQ(c.check("Le champ", c.value), c.message) << c.value;
  // Spaces, dashes and dots are removed, and the other characters are kept in order.
  EXPECT_EQ(ef::compact_identifier("FR76 3000-6000.0112"), "FR76300060000112");
}

// Loads the seeded demo documents, then breaks one stored field at a time and expects load_invoice
// to refuse with the matching message.
TEST_F(InvoiceDataTest, TheDemoDocumentsLoadAndBadDataIsRefused) {
  auto invoice = host::load_invoice(*host, host::demo::kInvoice);
  ASSERT_TRUE(invoice) << invoice.error().message;
  EXPECT_EQ(invoice->totals.gross_cents, 153060);
  EXPECT_EQ(invoice->lines[1].unit_code, "HUR");
  EXPECT_EQ(invoice->iban, "FR7630006000011234567890189");
  auto credit = host::load_invoice(*host, host::demo::kCreditNote);
  ASSERT_TRUE(credit) << credit.error().message;
  EXPECT_TRUE(credit->credit_note);
  EXPECT_EQ(credit->corrected_number, host::demo::kInvoiceNumber);
  EXPECT_EQ(credit->corrected_date, "2026-12-06");

  // table and key pick the record, and fields are written into it. ident is the document loaded
  // afterwards, and an empty message means that load must succeed.
  struct Case {
    const char* table;
    const char* key;
    std::vector<std::pair<const char*, const char*>> fields;
    const char* ident;
    std::string message;
  };
  // Clearing the payment terms alone still loads, because the due date remains, while clearing
  // both is refused. The spaced IBAN is reported in compact form.
  const Case cases[] = {
      {"VNTEFAC", host::demo::kInvoice, {{"CONDITIONS_PAIEMENT", ""}}, host::demo::kInvoice, ""},
      {"VNTEFAC", host::demo::kInvoice, {{"CONDITIONS_PAIEMENT", ""}, {"DATE_ECHEANCE", ""}}, host::demo::kInvoice,
       "Facture F2026-0042 : ni échéance ni conditions de paiement ; renseignez l'une ou l'autre."},
      {"VNTEFAC", host::demo::kCreditNote, {{"VNTEFAC_ORIGINE_IDENT", ""}}, host::demo::kCreditNote,
       "Avoir A2026-0003 : l'avoir n'indique pas la facture qu'il corrige ; renseignez-la."},
      {"VNTSTE", "1", {{"IBAN", "FR76 3000 6000 0112 3456 7890 188"}}, host::demo::kInvoice,
       "Facture F2026-0042 : l'IBAN de la société « FR7630006000011234567890188 » a une clé fausse ; "
       "corrigez-le (vntemail company --iban)."},
      {"VNTSTE", "1", {{"PAIEMENT", "traite"}}, host::demo::kInvoice,
       "Le moyen de paiement de la société « traite » est inconnu (virement, cheque ou carte)."},
      {"VNTCLI", host::demo::kClient, {{"SIRET", "48765432900018"}}, host::demo::kInvoice,
       "Facture F2026-0042 : le SIRET du client « 48765432900018 » a une clé fausse ; corrigez-le sur la fiche du client."},
      {"VNTLFAC", "42-2", {{"PRIX_UNITAIRE", "-50"}}, host::demo::kInvoice,
       "La ligne 2 de la facture F2026-0042 a un montant qui n'est pas la quantité multipliée par le prix unitaire."},
      {"VNTEFAC", host::demo::kInvoice, {{"TYPE_DOC", "DEVIS"}}, host::demo::kInvoice,
       "La pièce F2026-0042 n'est ni une facture ni un avoir (TYPE_DOC « DEVIS »)."},
  };
  for (const Case& c : cases) {
    auto table = host->data().table("GESCOM", c.table);
    auto record = table.read(c.key);
    ASSERT_TRUE(record) << c.table << " " << c.key;
    // Every field write and the update must succeed, so a failing case is about the loaded invoice
    // and not about the write.
    for (const auto& [field, value] : c.fields) ASSERT_TRUE(record->set(field, value).ok());
    ASSERT_TRUE(table.update(*record).ok());
    auto loaded = host::load_invoice(*host, c.ident);
    if (c.message.empty()) {
      // The error is streamed only when the load fails, so loaded.error() is never reached on
      // success.
      EXPECT_TRUE(loaded) << c.fields[0].first << ": " << loaded.error().message;
    } else {
      ASSERT_FALSE(loaded) << c.message;
      EXPECT_EQ(loaded.error().message, c.message);
    }
    host::seed_demo_data(*host, {});  // the next case starts from the demo again
  }
}

}  // namespace

namespace {

// `vntemail company` (the real binary): numbers with a wrong key are refused where they are
// typed, and the record is then left as it was.
class CompanyCommandTest : public CliTest {};

TEST_F(CompanyCommandTest, NumbersAreCheckedWhereTheyAreEnteredAndNothingIsLostOnARefusal) {
  // Builds the demo data with the real binary before the company commands run.
  ASSERT_EQ(vntemail("init --demo"), 0);
  std::string before, err;
  // Snapshot of the company record, compared after all the refusals.
  ASSERT_EQ(vntemail("company --json", &before, &err), 0) << err;
  struct Case {
    std::string args;
    std::string err;
  };
  const std::string kept = "\nFiche de la société inchangée.\n";
  // Several refused commands also carry a valid option, such as a good BIC or a discount mention.
  // The unchanged record shows that those are not written either.
  const Case refused[] = {
      {"--siren 512345678", "Erreur : Le SIREN « 512345678 » a une clé fausse." + kept},
      {"--siret 51234567900018", "Erreur : Le SIRET « 51234567900018 » a une clé fausse." + kept},
      {"--siret 48765432900019", "Erreur : Le SIRET « 48765432900019 » ne commence pas par le SIREN « 512345679 »." + kept},
      {"--tva FR44512345679", "Erreur : Le numéro de TVA « FR44512345679 » a une clé fausse." + kept},
      {"--tva FR75487654329", "Erreur : Le numéro de TVA « FR75487654329 » ne porte pas le SIREN « 512345679 »." + kept},
      {"--iban 'FR76 3000 6000 0112 3456 7890 188' --bic AGRIFRPP",
       "Erreur : L'IBAN « FR7630006000011234567890188 » a une clé fausse." + kept},
      {"--bic AG", "Erreur : Le BIC « AG » n'est pas un BIC (8 ou 11 caractères : banque, pays, lieu, agence)." + kept},
      {"--paiement traite --mention-escompte 'perdue'",
       "Erreur : Le moyen de paiement « traite » est inconnu : virement, cheque ou carte." + kept},
  };
  for (const Case& c : refused) {
    std::string out;
    err.clear();
    // A refusal exits with 2 and writes its message, followed by the unchanged-record line, to
    // standard error.
    EXPECT_EQ(vntemail("company " + c.args, &out, &err), 2) << c.args;
    EXPECT_EQ(err, c.err) << c.args;
  }
  std::string after;
  ASSERT_EQ(vntemail("company --json", &after, &err), 0);
  EXPECT_EQ(after, before) << "nothing written on a refusal";

  // A SIREN typed with spaces is accepted and stored without them, as the JSON check below shows.
  ASSERT_EQ(vntemail("company --siren '802 954 784' --siret 80295478400020 --tva FR23802954784 --paiement cheque "
                     "--mention-escompte 'Escompte 1 % à 10 jours'", &after, &err),
            0)
      << err;
  ASSERT_EQ(vntemail("company --json", &after, &err), 0);
  const auto j = nlohmann::json::parse(after);
  EXPECT_EQ(j["SIREN"], "802954784");
  EXPECT_EQ(j["PAIEMENT"], "cheque");
  EXPECT_EQ(j["MENTION_ESCOMPTE"], "Escompte 1 % à 10 jours");
  EXPECT_EQ(j["MENTION_PENALITES"], vnt::efacture::LegalNotes().penalties) << "an empty note reads as the usual wording";
}

}  // namespace
