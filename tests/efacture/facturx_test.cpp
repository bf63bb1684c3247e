// The Factur-X file built from a printed PDF: PDF/A-3 by Ghostscript, the XML embedded and
// declared by libqpdf; the XML's escaping and the invoice's sums and checks.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <optional>

#include "cli/demo_pdf.h"
#include "facturx_reader.h"
#include "fixture.h"
#include "host/components/efacture/cii_xml.h"
#include "host/components/efacture/facturx_pdf.h"
#include "host/components/efacture/pdfa.h"

namespace ef = vnt::efacture;
using namespace efacture_test;

namespace {

ef::Invoice sample_invoice() {
  ef::Invoice inv;
  inv.number = "F-<1>&\"2\"";
  inv.issue_date = "2026-12-06";
  inv.nature = ef::Nature::services;
  inv.seller = {"Dupont & Fils <SARL>", "512345678", "FR44512345678", "a@b.fr", {"Dupont", "1 rue A", "75001", "Paris", "FR"}};
  inv.buyer = {"Client \"L'Éclair\"", "487654321", "", "", {"Client", "2 rue B", "69001", "Lyon", "FR"}};
  inv.lines = {{"Conseil ]]> <b>gras</b>\x01", 2500, 8000, 2000, 20000}, {"Formation", 1000, 10050, 550, 10050}};
  ef::compute_totals(inv);
  return inv;
}

TEST(FacturxFile, PdfaConversionEmbedsTheXmlWithItsDeclarationsAndKeepsTheInput) {
  TempDir dir;
  const std::string printed = dir.file("facture.pdf");
  ASSERT_TRUE(cli::write_demo_invoice_pdf(printed, "F2026-0042"));
  const auto before = std::filesystem::last_write_time(printed);
  const auto size = std::filesystem::file_size(printed);

  ef::PdfaJob job;
  job.input = printed;
  job.output = dir.file("pdfa.pdf");
  job.work_dir = dir.path();
  job.title = "Facture (F2026-0042) \\ essai";
  ASSERT_TRUE(ef::convert_to_pdfa3(job).ok());
  const std::string xml = ef::build_cii_xml(sample_invoice());
  ASSERT_TRUE(ef::embed_facturx(job.output, xml, dir.file("fx.pdf")).ok());
  EXPECT_EQ(std::filesystem::last_write_time(printed), before);
  EXPECT_EQ(std::filesystem::file_size(printed), size);

  FacturxFile f = read_facturx(dir.file("fx.pdf"));
  EXPECT_EQ(f.af_relationship, "/Alternative");
  EXPECT_EQ(f.af_name, "factur-x.xml");
  EXPECT_EQ(f.subtype, "/text/xml");
  EXPECT_EQ(f.xml, xml);
  EXPECT_EQ(f.output_intent, "/GTS_PDFA1");
  EXPECT_TRUE(f.output_profile);
  EXPECT_FALSE(f.xmp_filtered);
  XmlQuery xmp(f.xmp.substr(f.xmp.find("<x:xmpmeta")));
  ASSERT_TRUE(xmp.parsed());
  EXPECT_EQ(xmp.all("//pdfaid:part").size(), 1u);
  EXPECT_EQ(xmp.one("//pdfaid:part"), "3");
  EXPECT_EQ(xmp.one("//fx:ConformanceLevel"), "EN 16931");
}

TEST(FacturxFile, ConversionFailuresAreReportedInFrench) {
  TempDir dir;
  {
    std::FILE* f = std::fopen(dir.file("faux.pdf").c_str(), "wb");
    std::fputs("ceci n'est pas un PDF", f);
    std::fclose(f);
  }
  struct Case {
    std::string input, program, message;
  };
  const Case cases[] = {
      {dir.file("faux.pdf"), "gs", "La conversion de la facture en PDF/A-3 a échoué (Ghostscript)."},
      {dir.file("absent.pdf"), "gs", "La conversion de la facture en PDF/A-3 a échoué (Ghostscript)."},
      {dir.file("faux.pdf"), "/nonexistent/gs", "Ghostscript est introuvable : installez le paquet ghostscript."},
  };
  for (const Case& c : cases) {
    ef::PdfaJob job;
    job.input = c.input;
    job.output = dir.file("out.pdf");
    job.work_dir = dir.path();
    job.program = c.program;
    auto s = ef::convert_to_pdfa3(job);
    ASSERT_FALSE(s.ok()) << c.input;
    EXPECT_EQ(s.error().message, c.message) << c.input;
  }
  auto bad = ef::embed_facturx(dir.file("faux.pdf"), "<x/>", dir.file("o.pdf"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "Le fichier Factur-X n'a pas pu être écrit.");
}

}  // namespace

namespace {

// Texts that XML must escape, a control character XML cannot carry and Windows-1252 bytes all
// come out as the same text once parsed; nothing of them becomes markup.
TEST(CiiXml, EveryTextIsEscapedAndReadsBackUnchanged) {
  ef::Invoice inv = sample_invoice();
  inv.buyer.name = std::string("Caf\xE9 ") + "\"L'Éclair\"";  // Windows-1252 é
  const std::string xml = ef::build_cii_xml(inv);
  XmlQuery q(xml);
  ASSERT_TRUE(q.parsed()) << xml;
  const std::string agreement = "//ram:ApplicableHeaderTradeAgreement/";
  struct Case {
    std::string xpath, expected;
  };
  const Case cases[] = {
      {"//rsm:ExchangedDocument/ram:ID", "F-<1>&\"2\""},
      {agreement + "ram:SellerTradeParty/ram:Name", "Dupont & Fils <SARL>"},
      {agreement + "ram:BuyerTradeParty/ram:Name", "Café \"L'Éclair\""},
      {"//ram:IncludedSupplyChainTradeLineItem[1]/ram:SpecifiedTradeProduct/ram:Name", "Conseil ]]> <b>gras</b>"},
      {"//ram:BusinessProcessSpecifiedDocumentContextParameter/ram:ID", "S1"},
      {"//ram:SellerTradeParty/ram:URIUniversalCommunication/ram:URIID[@schemeID='EM']", "a@b.fr"},
  };
  for (const Case& c : cases) EXPECT_EQ(q.one(c.xpath), c.expected) << c.xpath;
  EXPECT_EQ(q.all("//b").size(), 0u) << "no text became an element";
  EXPECT_TRUE(q.all("//ram:BuyerTradeParty/ram:SpecifiedTaxRegistration").empty()) << "no empty VAT number";
  EXPECT_TRUE(q.all("//ram:ApplicableHeaderTradeDelivery/ram:ShipToTradeParty").empty()) << "no delivery address given";
}

// Amounts in cents: per-rate VAT on the summed basis, rounded half away from zero; the checks
// that keep an invoice a platform would reject from leaving.
TEST(CiiXml, TotalsAndChecksOfTheInvoice) {
  ef::Invoice inv = sample_invoice();
  // 2.5 × 80.00 = 200.00 at 20 %; 1 × 100.50 at 5.5 % → VAT 40.00 + 5.5275 → 5.53.
  ASSERT_EQ(inv.vat.size(), 2u);
  EXPECT_EQ(inv.vat[0].rate_centi, 550);
  EXPECT_EQ(inv.vat[0].basis_cents, 10050);
  EXPECT_EQ(inv.vat[0].vat_cents, 553);
  EXPECT_EQ(inv.vat[1].vat_cents, 4000);
  EXPECT_EQ(inv.totals.net_cents, 30050);
  EXPECT_EQ(inv.totals.vat_cents, 4553);
  EXPECT_EQ(inv.totals.gross_cents, 34603);
  XmlQuery q(ef::build_cii_xml(inv));
  EXPECT_EQ(q.one("//ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:GrandTotalAmount"), "346.03");
  EXPECT_EQ(q.all("//ram:ApplicableHeaderTradeSettlement/ram:ApplicableTradeTax").size(), 2u);
  EXPECT_TRUE(ef::check_invoice(inv).ok());

  struct Fixed {
    std::string text;
    int decimals;
    std::optional<std::int64_t> value;
  };
  const Fixed fixed[] = {{"1530.6", 2, 153060}, {"-0.005", 2, -1}, {"2,5", 3, 2500}, {"12", 2, 1200},
                         {"1e3", 2, std::nullopt}, {"", 2, std::nullopt}, {"abc", 2, std::nullopt}};
  for (const Fixed& f : fixed) EXPECT_EQ(ef::parse_fixed(f.text, f.decimals), f.value) << f.text;
  EXPECT_EQ(ef::format_fixed(-5, 2), "-0.05");
  EXPECT_EQ(ef::format_fixed(2500, 3), "2.500");

  struct Case {
    std::function<void(ef::Invoice&)> change;
    std::string message;
  };
  const Case refused[] = {
      {[](ef::Invoice& i) { i.number.clear(); }, "La facture n'a pas de numéro."},
      {[](ef::Invoice& i) { i.lines.clear(); }, "La facture F-<1>&\"2\" n'a aucune ligne."},
      {[](ef::Invoice& i) { i.lines[1].amount_cents = 10000; },
       "La ligne 2 de la facture F-<1>&\"2\" a un montant qui n'est pas la quantité multipliée par le prix unitaire."},
      {[](ef::Invoice& i) { i.lines[0].designation.clear(); }, "La ligne 1 de la facture F-<1>&\"2\" n'a pas de désignation."},
      {[](ef::Invoice& i) { i.seller.siren = "12345678"; },
       "Le SIREN de la société est absent ou invalide (9 chiffres attendus) : « 12345678 »."},
      {[](ef::Invoice& i) { i.buyer.name.clear(); }, "La raison sociale du client est vide."},
      {[](ef::Invoice& i) {
         i.lines[0].quantity_milli = std::numeric_limits<std::int64_t>::max();
         i.lines[0].unit_price_cents = std::numeric_limits<std::int64_t>::max();
       },
       "La ligne 1 de la facture F-<1>&\"2\" a un montant hors limites."},
  };
  for (const Case& c : refused) {
    ef::Invoice changed = inv;
    c.change(changed);
    auto s = ef::check_invoice(changed);
    ASSERT_FALSE(s.ok()) << c.message;
    EXPECT_EQ(s.error().message, c.message);
  }
}

}  // namespace
