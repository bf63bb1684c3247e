// ENVOYER_EFACTURE against the loopback platform: the demo invoice as one Factur-X flow, the
// journal, the refusal of a second submission, and every platform fault keeping the PDF.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/demo_pdf.h"
#include "efacture_fixture.h"
#include "facturx_reader.h"
#include "fixture.h"
#include "host/components/demo_data.h"
#include "host/components/efacture_journal.h"
#include "host/components/install.h"

namespace fs = std::filesystem;
using namespace efacture_test;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class EnvoyerEfactureTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    host::install_components(*host);
    host::seed_demo_data(*host, {});
    fs::create_directories(pdf_dir);
    ASSERT_TRUE(cli::write_demo_invoice_pdf(pdf_dir + "/" + pdf_name, host::demo::kInvoiceNumber));
    pdf_bytes = slurp(pdf_path());
    fs::create_directories(state_dir);
  }

  std::string pdf_path() const { return pdf_dir + "/" + pdf_name; }

  /// The call as the send dialog makes it (eight parameters); the result is preset to -1 so
  /// that a result never written shows.
  struct Outcome {
    int code = -1;
    double result = -1;
    std::string message;
  };
  Outcome submit(const std::string& ident = host::demo::kInvoice, const std::string& recipient = "compta@sgbois.fr") {
    Chaine pident(ident), folder(pdf_dir), file(pdf_name), dest(recipient), message("");
    Double result(-1);
    Entier logo(1), option(0);
    EvtParamRef evt{&pident, &folder, &file, &dest, &result, &message, &logo, &option};
    Outcome o;
    o.code = host::call_procedure(*host, nullptr, "*", "VNTEFAC", "INTERFACE", "ENVOYER_EFACTURE", &evt);
    o.result = result.decimal();
    o.message = message.texte();
    return o;
  }

  std::string pdf_dir = dir.file("pdf");
  std::string pdf_name = "Facture F2026-0042.pdf";
  std::string pdf_bytes;
  std::string state_dir = dir.file("platform");
};

TEST_F(EnvoyerEfactureTest, DemoInvoiceArrivesAsOneFacturxFlowAndIsNotSubmittedTwice) {
  PlatformServer platform(state_dir);
  ASSERT_NE(platform.port(), 0);
  use_platform(*host, platform);

  Outcome o = submit();
  EXPECT_EQ(o.code, 0) << o.message;
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.message, "Facture F2026-0042 déposée sur la plateforme de facturation (flux FLOW-000001, état Ok).");
  EXPECT_EQ(slurp(pdf_path()), pdf_bytes) << "the printed PDF is kept as it was";

  auto flows = platform.flows();
  ASSERT_EQ(flows.size(), 1u);
  const auto& info = flows[0]["flowInfo"];
  EXPECT_EQ(info["trackingId"], "F2026-0042");
  EXPECT_EQ(info["flowSyntax"], "Factur-X");
  EXPECT_EQ(info["processingRule"], "B2B");
  EXPECT_EQ(info["metadata"]["recipient"], "compta@sgbois.fr");
  EXPECT_EQ(info["metadata"]["logo"], true);
  EXPECT_EQ(flows[0]["contentType"], "application/pdf");
  EXPECT_EQ(flows[0]["filename"], pdf_name);

  // The file as the platform received it.
  FacturxFile f = read_facturx(flows[0]["file"].get<std::string>());
  EXPECT_EQ(f.af_relationship, "/Alternative");
  EXPECT_EQ(f.af_name, "factur-x.xml");
  EXPECT_EQ(f.subtype, "/text/xml");
  EXPECT_EQ(f.output_intent, "/GTS_PDFA1");
  EXPECT_TRUE(f.output_profile);
  EXPECT_FALSE(f.xmp_filtered);
  XmlQuery xmp(f.xmp.substr(f.xmp.find("<x:xmpmeta")));
  ASSERT_TRUE(xmp.parsed()) << f.xmp;
  EXPECT_EQ(xmp.one("//pdfaid:part"), "3");
  EXPECT_EQ(xmp.one("//pdfaid:conformance"), "B");
  EXPECT_EQ(xmp.all("//pdfaid:part").size(), 1u);
  EXPECT_EQ(xmp.one("//fx:DocumentType"), "INVOICE");
  EXPECT_EQ(xmp.one("//fx:DocumentFileName"), "factur-x.xml");
  EXPECT_EQ(xmp.one("//fx:Version"), "1.0");
  EXPECT_EQ(xmp.one("//fx:ConformanceLevel"), "EN 16931");

  XmlQuery xml(f.xml);
  ASSERT_TRUE(xml.parsed()) << f.xml;
  const std::string tx = "/rsm:CrossIndustryInvoice/rsm:SupplyChainTradeTransaction/";
  const std::string agreement = tx + "ram:ApplicableHeaderTradeAgreement/";
  const std::string sums = tx + "ram:ApplicableHeaderTradeSettlement/ram:SpecifiedTradeSettlementHeaderMonetarySummation/";
  struct Case {
    std::string xpath, expected;
  };
  const Case cases[] = {
      {"//rsm:ExchangedDocument/ram:ID", "F2026-0042"},
      {"//rsm:ExchangedDocument/ram:TypeCode", "380"},
      {"//rsm:ExchangedDocument/ram:IssueDateTime/udt:DateTimeString", "20261206"},
      {"//ram:GuidelineSpecifiedDocumentContextParameter/ram:ID", "urn:cen.eu:en16931:2017"},
      {"//ram:BusinessProcessSpecifiedDocumentContextParameter/ram:ID", "M1"},
      {agreement + "ram:SellerTradeParty/ram:Name", "Menuiserie Durand SARL"},
      {agreement + "ram:SellerTradeParty/ram:SpecifiedLegalOrganization/ram:ID[@schemeID='0002']", "512345679"},
      {agreement + "ram:SellerTradeParty/ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']", "FR75512345679"},
      {agreement + "ram:SellerTradeParty/ram:PostalTradeAddress/ram:CityName", "Nantes"},
      {agreement + "ram:BuyerTradeParty/ram:Name", "Société Générale des Bois"},
      {agreement + "ram:BuyerTradeParty/ram:SpecifiedLegalOrganization/ram:ID[@schemeID='0002']", "487654329"},
      {agreement + "ram:BuyerTradeParty/ram:PostalTradeAddress/ram:LineOne", "3 rue des Chênes"},
      {tx + "ram:ApplicableHeaderTradeDelivery/ram:ShipToTradeParty/ram:PostalTradeAddress/ram:LineOne",
       "12 route du Port"},
      {"count(" + tx + "ram:IncludedSupplyChainTradeLineItem)", ""},
      {tx + "ram:IncludedSupplyChainTradeLineItem[1]/ram:SpecifiedTradeProduct/ram:Name", "Escalier chêne massif"},
      {tx + "ram:IncludedSupplyChainTradeLineItem[2]/ram:SpecifiedLineTradeDelivery/ram:BilledQuantity", "7.000"},
      {tx + "ram:IncludedSupplyChainTradeLineItem[2]/ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/"
            "ram:ChargeAmount",
       "50.00"},
      {tx + "ram:IncludedSupplyChainTradeLineItem[2]/ram:SpecifiedLineTradeSettlement/"
            "ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount",
       "350.00"},
      {tx + "ram:ApplicableHeaderTradeSettlement/ram:ApplicableTradeTax/ram:BasisAmount", "1275.50"},
      {tx + "ram:ApplicableHeaderTradeSettlement/ram:ApplicableTradeTax/ram:CalculatedAmount", "255.10"},
      {tx + "ram:ApplicableHeaderTradeSettlement/ram:ApplicableTradeTax/ram:RateApplicablePercent", "20.00"},
      {tx + "ram:ApplicableHeaderTradeSettlement/ram:SpecifiedTradePaymentTerms/ram:Description",
       "Paiement à 30 jours fin de mois par virement"},
      {tx + "ram:ApplicableHeaderTradeSettlement/ram:SpecifiedTradePaymentTerms/ram:DueDateDateTime/udt:DateTimeString",
       "20270131"},
      {sums + "ram:LineTotalAmount", "1275.50"},
      {sums + "ram:TaxBasisTotalAmount", "1275.50"},
      {sums + "ram:TaxTotalAmount[@currencyID='EUR']", "255.10"},
      {sums + "ram:GrandTotalAmount", "1530.60"},
      {sums + "ram:DuePayableAmount", "1530.60"},
  };
  for (const Case& c : cases) {
    if (c.expected.empty()) continue;
    EXPECT_EQ(xml.one(c.xpath), c.expected) << c.xpath;
  }
  EXPECT_EQ(xml.all(tx + "ram:IncludedSupplyChainTradeLineItem").size(), 2u);

  // The journal holds the accepted flow.
  auto entries = host::efacture_entries(*host, host::demo::kInvoice);
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries->size(), 1u);
  const host::EfactureEntry e = entries->front();
  EXPECT_EQ(e.flow_id, "FLOW-000001");
  EXPECT_EQ(e.tracking_id, "F2026-0042");
  EXPECT_EQ(e.number, "F2026-0042");
  EXPECT_EQ(e.status, "Ok");
  EXPECT_EQ(e.recipient, "compta@sgbois.fr");
  EXPECT_EQ(e.user, "marie");

  // A second submission of the accepted invoice is refused before anything leaves.
  Outcome again = submit();
  EXPECT_EQ(again.code, 4);
  EXPECT_EQ(again.result, 0);
  EXPECT_EQ(again.message, "La facture F2026-0042 a déjà été acceptée par la plateforme de facturation (flux FLOW-000001, le " +
                               e.date + " à " + e.time + ") : elle n'est pas déposée une seconde fois.");
  EXPECT_EQ(platform.flows().size(), 1u);
  EXPECT_EQ(host::efacture_entries(*host, host::demo::kInvoice)->size(), 1u);
  EXPECT_EQ(slurp(pdf_path()), pdf_bytes);
}

}  // namespace

namespace {

// Every platform fault: the French message, the PDF kept, no acceptance recorded, the secret
// nowhere; the faults a retry mends (expired token, one 429) and a Pending acknowledgement send.
TEST_F(EnvoyerEfactureTest, PlatformFaultsGiveTheirFrenchMessageKeepThePdfAndRecordNoAcceptance) {
  struct Case {
    std::string fault;
    bool sent;
    std::string message;     // exact text of the message parameter
    std::string journal;     // status recorded, "" for no record
  };
  const Case cases[] = {
      {"expired-token", true, "Facture F2026-0042 déposée sur la plateforme de facturation (flux FLOW-000001, état Ok).", "Ok"},
      {"429-once", true, "Facture F2026-0042 déposée sur la plateforme de facturation (flux FLOW-000001, état Ok).", "Ok"},
      {"pending", true, "Facture F2026-0042 déposée sur la plateforme de facturation (flux FLOW-000001, état Pending).",
       "Pending"},
      {"413", false,
       "La facture est trop volumineuse pour la plateforme de facturation (HTTP 413) : FILE_TOO_LARGE : Fichier trop "
       "volumineux.",
       "Refusé"},
      {"422", false, "La plateforme de facturation a rejeté la facture (HTTP 422) : BR-FR-10 : SIREN de l'acheteur inconnu.",
       "Refusé"},
      {"429-always", false,
       "La plateforme de facturation est surchargée : réessayez plus tard (HTTP 429) : TOO_MANY_REQUESTS : Trop de "
       "requêtes.",
       "Refusé"},
      {"503", false,
       "La plateforme de facturation est indisponible : réessayez plus tard (HTTP 503) : SERVICE_UNAVAILABLE : "
       "Maintenance en cours.",
       "Refusé"},
      {"echo-secret", false,
       "La plateforme de facturation a rejeté la facture (HTTP 422) : BR-FR-01 : secret reçu : ********.", "Refusé"},
      {"echo-token", false,
       "La plateforme de facturation a rejeté la facture (HTTP 422) : BR-FR-02 : jeton reçu : Bearer ********.",
       "Refusé"},
      {"bad-credentials", false,
       "La plateforme de facturation a refusé l'authentification (HTTP 401) : vérifiez l'identifiant et le secret client.",
       "Refusé"},
      {"silent", false, "La plateforme de facturation ne répond pas (délai dépassé).", "Refusé"},
      {"ack-error", false,
       "La plateforme de facturation a rejeté la facture (flux FLOW-000001) : Facture rejetée par le destinataire.", "Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const std::string state = state_dir + "/" + c.fault;
    fs::create_directories(state);
    PlatformServer platform(state, c.fault);
    ASSERT_NE(platform.port(), 0);
    use_platform(*host, platform, "2", "2");
    auto journal = host->data().table("$$", "JOURNAL_EFACTURE");
    auto earlier = host::efacture_entries(*host, "");
    ASSERT_TRUE(earlier.ok());
    for (const auto& e : *earlier) ASSERT_TRUE(journal.remove(e.ident).ok());

    Outcome o = submit();
    EXPECT_EQ(o.result, c.sent ? 1 : 0);
    EXPECT_EQ(o.code, c.sent ? 0 : 7);
    EXPECT_EQ(o.message, c.message);
    EXPECT_EQ(slurp(pdf_path()), pdf_bytes) << "the printed PDF is kept";
    auto entries = host::efacture_entries(*host, host::demo::kInvoice);
    ASSERT_TRUE(entries.ok());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().status, c.journal);
    EXPECT_EQ(host::is_accepted(entries->front()), c.sent);
    EXPECT_EQ(entries->front().flow_id.empty(), c.journal == "Refusé");
    if (c.fault == "expired-token") {
      // One token, refused once, one more token, the flow sent again.
      const std::string r = platform.requests();
      EXPECT_EQ(std::count(r.begin(), r.end(), '\n'), 5) << r;
    }
  }
  // Neither the secret nor a bearer token ("tok-N"), echoed or not.
  for (const auto& e : host->log_entries())
    for (const std::string& secret : {kSecret, std::string("tok-")}) {
      EXPECT_EQ(e.text.find(secret), std::string::npos) << e.text;
      EXPECT_EQ(e.detail.find(secret), std::string::npos) << e.detail;
    }
  std::ifstream log(dir.file("vntemail.log"));
  std::ostringstream logged;
  logged << log.rdbuf();
  EXPECT_EQ(logged.str().find(kSecret), std::string::npos);
}

// Nothing leaves without safe settings, a PDF and a complete invoice; the PDF is never touched.
TEST_F(EnvoyerEfactureTest, RefusalsBeforeSubmittingLeaveNothingAtThePlatform) {
  PlatformServer platform(state_dir);
  ASSERT_NE(platform.port(), 0);
  Outcome none = submit();
  EXPECT_EQ(none.code, 3);
  EXPECT_EQ(none.message, "Le dépôt sur la plateforme de facturation n'est pas réglé (vntemail settings --efacture-url ...).");

  // Plain HTTP to another machine is refused when set, and when found in the record.
  host::EfactureSettings s;
  s.base_url = "http://plateforme.exemple.fr/api";
  s.token_url = "https://plateforme.exemple.fr/token";
  s.client_id = kClientId;
  s.secret = kSecret;
  auto written = host::write_efacture_settings(*host, s);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message,
            "Adresse de l'API refusée : « http://plateforme.exemple.fr/api » n'est pas chiffrée (https:// exigé, sauf "
            "vers cette machine).");
  auto pref = host->data().table("$$", "PREF");
  auto record = pref.new_record();
  for (auto [f, v] : {std::pair<const char*, std::string>{"CODE", "marie|EFACTURE"}, {"INF1", s.base_url},
                      {"INF2", s.token_url}, {"INF3", s.client_id}, {"INF4", s.secret}})
    ASSERT_TRUE(record.set(f, v).ok());
  ASSERT_TRUE(pref.insert(record).ok());
  Outcome plain = submit();
  EXPECT_EQ(plain.code, 3);
  EXPECT_EQ(plain.message, written.error().message);

  use_platform(*host, platform);
  struct Case {
    std::string ident, recipient, file;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"42", "", pdf_name, 2, "Vous devez indiquer une adresse mail destinataire"},
      {"42", "a@b.fr\r\nX-Injection: 1", pdf_name, 2, "Adresse du destinataire invalide : « a@b.fr\r\nX-Injection: 1 »."},
      {"42", "a@b.fr", "absente.pdf", 2,
       "Le fichier PDF de la facture est introuvable : « " + pdf_dir + "/absente.pdf »."},
      {"", "a@b.fr", pdf_name, 2, "Aucune facture n'est indiquée."},
      {"999", "a@b.fr", pdf_name, 5, "La facture « 999 » n'existe pas."},
  };
  for (const Case& c : cases) {
    pdf_name = c.file;
    Outcome o = submit(c.ident, c.recipient);
    EXPECT_EQ(o.code, c.code) << c.message;
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.message, c.message);
  }
  pdf_name = "Facture F2026-0042.pdf";

  // An invoice whose stored totals differ from its lines, or without the buyer's SIREN.
  auto invoices = host->data().table("GESCOM", "VNTEFAC");
  auto invoice = *invoices.read("42");
  ASSERT_TRUE(invoice.set("MONTANT_TTC", "1530.5").ok());
  ASSERT_TRUE(invoices.update(invoice).ok());
  Outcome totals = submit();
  EXPECT_EQ(totals.code, 5);
  EXPECT_EQ(totals.message, "Les totaux de la facture F2026-0042 ne correspondent pas à ses lignes (MONTANT_TTC enregistré "
                            "1530.50, calculé 1530.60).");
  ASSERT_TRUE(invoice.set("MONTANT_TTC", "1530.6").ok());
  ASSERT_TRUE(invoices.update(invoice).ok());
  auto clients = host->data().table("GESCOM", "VNTCLI");
  auto client = *clients.read(host::demo::kClient);
  ASSERT_TRUE(client.set("SIREN", "").ok());
  ASSERT_TRUE(clients.update(client).ok());
  Outcome siren = submit();
  EXPECT_EQ(siren.code, 5);
  EXPECT_EQ(siren.message, "Le SIREN du client est absent ou invalide (9 chiffres attendus) : «  ».");

  EXPECT_EQ(platform.requests(), "") << "nothing reached the platform";
  EXPECT_EQ(host::efacture_entries(*host, "")->size(), 0u);
  EXPECT_EQ(slurp(pdf_path()), pdf_bytes);
}

}  // namespace

namespace {

// A private platform over HTTPS: its certificate is refused until its authority is given, and
// the refusal sends nothing.
TEST_F(EnvoyerEfactureTest, HttpsPlatformIsTrustedOnlyThroughItsAuthorityFile) {
  const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
  const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost"
                           " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout '" +
                           key + "' -out '" + cert + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);
  PlatformServer platform(state_dir, "none", cert, key);
  ASSERT_NE(platform.port(), 0);
  use_platform(*host, platform);

  Outcome untrusted = submit();
  EXPECT_EQ(untrusted.code, 7);
  EXPECT_EQ(untrusted.result, 0);
  EXPECT_EQ(untrusted.message,
            "Connexion sécurisée à la plateforme de facturation impossible : certificat refusé ou illisible.");
  EXPECT_EQ(platform.requests(), "");

  host::EfactureSettings s = host::read_efacture_settings(*host);
  s.ca_file = cert;
  ASSERT_TRUE(host::write_efacture_settings(*host, s).ok());
  EXPECT_EQ(host::read_efacture_settings(*host).ca_file, dir.file("efacture-ca.pem"));
  Outcome trusted = submit();
  EXPECT_EQ(trusted.code, 0) << trusted.message;
  EXPECT_EQ(trusted.result, 1);
  EXPECT_EQ(platform.flows().size(), 1u);
  EXPECT_EQ(slurp(pdf_path()), pdf_bytes);
}

}  // namespace
