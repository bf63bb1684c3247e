// ENVOYER_EFACTURE against the loopback platform: the demo invoice as one Factur-X flow, the
// journal, and every platform fault ending with the invoice at most once on the platform, the
// journal saying what the platform holds, and the PDF kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/demo_pdf.h"
#include "efacture_fixture.h"
#include "submission_fixture.h"
#include "facturx_reader.h"
#include "fixture.h"
#include "host/components/demo_data.h"
#include "host/components/efacture_journal.h"
#include "host/components/efacture_refresh.h"
#include "host/components/install.h"

namespace fs = std::filesystem;
using namespace efacture_test;

namespace {

// Every test here gets its own platform state directory under the test's dir. It is created after
// the base SetUp has prepared the host, the PDF and the demo data.
class EnvoyerEfactureTest : public SubmissionTest {
 protected:
  void SetUp() override {
    SubmissionTest::SetUp();
    fs::create_directories(state_dir);
  }

  std::string state_dir = dir.file("platform");
};

TEST_F(EnvoyerEfactureTest, DemoInvoiceArrivesAsOneFacturxFlowAndIsNotSubmittedTwice) {
  // The rules flag is on, so the platform judges the received file with its rule sets. The
  // acknowledgement wait goes up to 40 seconds from the fixture's 2, since that judging takes
  // seconds.
  PlatformServer platform(state_dir, "none", "", "", true);
  ASSERT_NE(platform.port(), 0);
  use_platform(*host, platform, "40");

  Outcome o = submit();
  EXPECT_EQ(o.code, 0) << o.message;
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.message, "Facture F2026-0042 déposée sur la plateforme de facturation (flux FLOW-000001, état Ok).");
  EXPECT_EQ(slurp(pdf_path()), pdf_bytes) << "the printed PDF is kept as it was";

  auto flows = platform.flows();
  ASSERT_EQ(flows.size(), 1u);
  // The platform checked every request and its own answers against the API's schemas.
  EXPECT_EQ(platform.problems(), "");
  // The sha256 is copied from what the platform stored, so this comparison checks which keys the
  // flow description has and their other values, not the hash itself.
  const nlohmann::json expected_info = {{"trackingId", "F2026-0042"}, {"name", pdf_name},
                                        {"processingRule", "B2B"},     {"flowSyntax", "Factur-X"},
                                        {"flowProfile", "CIUS"},       {"sha256", flows[0]["flowInfo"]["sha256"]}};
  EXPECT_EQ(flows[0]["flowInfo"], expected_info) << "nothing the flow description does not name";
  // Only the length of the request id is checked, not its value.
  EXPECT_EQ(flows[0]["requestId"].get<std::string>().size(), 36u);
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
  // The XMP is parsed from its x:xmpmeta root onward, dropping whatever precedes it in the packet.
  // If the marker is absent, find returns npos and substr throws std::out_of_range.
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

}

}  // namespace

namespace {

// Every platform fault, on one platform: the first run's French message and journal state, a
// second run that never uploads the invoice again while the platform holds it, then the status
// refresh; at the end the platform holds the invoice at most once and the journal says which flow.
TEST_F(EnvoyerEfactureTest, PlatformFaultsNeverLeaveTheSameInvoiceTwiceAndTheJournalSaysWhatThePlatformHolds) {
  const std::string sent = "Facture F2026-0042 déposée sur la plateforme de facturation (flux FLOW-000001, état ";
  const std::string held = "La facture F2026-0042 a déjà été acceptée par la plateforme de facturation (flux FLOW-000001, "
                           "état ";
  const std::string uncertain = "Dépôt incertain : la plateforme de facturation n'a pas confirmé la réception de la facture";
  // Outcomes: code 0 means sent, 9 means uncertain (later resolved by the refresh), 4 means
  // already held and not sent again, and 7 means refused. A rejected acknowledgement does not
  // count as held, so "ack-error" is uploaded again on the second run and ends with 2 flows.
  // Faults refused by HTTP leave 0 flows.
  struct Case {
    std::string fault;
    int code;                // first run's method error code (its result is 1 only for 0)
    std::string message;     // first run's message: whole, or its start when it ends with "…"
    std::string journal;     // status recorded by the first run
    int again;               // second run's code
    std::size_t flows;       // flows on the platform for the invoice at the end
    std::string final;       // the latest row's status after the refresh
    bool journal_fails = false;  // the journal refuses the first run's record (twice): it waits in a spool file
  };
  const Case cases[] = {
      {"none", 0, sent + "Ok).", "Ok", 4, 1, "Ok"},
      {"none", 0, sent + "Ok).", "", 4, 1, "Ok", true},
      {"expired-token", 0, sent + "Ok).", "Ok", 4, 1, "Ok"},
      {"429-once", 0, sent + "Ok).", "Ok", 4, 1, "Ok"},
      {"429-date", 0, sent + "Ok).", "Ok", 4, 1, "Ok"},
      {"pending", 0, sent + "Pending).", "Pending", 4, 1, "Pending"},
      {"200", 0, sent + "Ok).", "Ok", 4, 1, "Ok"},
      {"201", 0, sent + "Ok).", "Ok", 4, 1, "Ok"},
      {"bad-202", 9, uncertain + "…", "incertain", 4, 1, "Ok"},
      {"late", 9, uncertain + "…", "incertain", 4, 1, "Ok"},
      {"cut", 9, uncertain + "…", "incertain", 4, 1, "Ok"},
      {"duplicate", 4, held + "Ok) : elle n'est pas déposée une seconde fois.", "Ok", 4, 1, "Ok"},
      {"ack-error", 7,
       "La plateforme de facturation a rejeté la facture (flux FLOW-000001) : OtherTechnicalError facture : Facture "
       "rejetée par le destinataire.",
       "Error", 7, 2, "Error"},
      {"413", 7,
       "La facture est trop volumineuse pour la plateforme de facturation (HTTP 413) : FILE_TOO_LARGE : Fichier trop "
       "volumineux.",
       "Refusé", 7, 0, "Refusé"},
      {"422", 7, "La plateforme de facturation a rejeté la facture (HTTP 422) : BR-FR-10 : SIREN de l'acheteur inconnu.",
       "Refusé", 7, 0, "Refusé"},
      {"429-always", 7,
       "La plateforme de facturation est surchargée : réessayez plus tard (HTTP 429) : TOO_MANY_REQUESTS : Trop de "
       "requêtes.",
       "Refusé", 7, 0, "Refusé"},
      {"503", 7,
       "La plateforme de facturation est indisponible : réessayez plus tard (HTTP 503) : SERVICE_UNAVAILABLE : "
       "Maintenance en cours.",
       "Refusé", 7, 0, "Refusé"},
      {"echo-secret", 7, "La plateforme de facturation a rejeté la facture (HTTP 422) : BR-FR-01 : secret reçu : ********.",
       "Refusé", 7, 0, "Refusé"},
      {"echo-token", 7,
       "La plateforme de facturation a rejeté la facture (HTTP 422) : BR-FR-02 : jeton reçu : Bearer ********.", "Refusé",
       7, 0, "Refusé"},
      {"bad-credentials", 7,
       "La plateforme de facturation a refusé l'authentification (HTTP 401) : vérifiez l'identifiant et le secret client.",
       "Refusé", 7, 0, "Refusé"},
      {"silent", 7, "La plateforme de facturation ne répond pas (délai dépassé).", "Refusé", 7, 0, "Refusé"},
  };
  // One platform serves every case. reset() clears its flows and logs, so each case's counts start
  // from zero.
  PlatformServer platform(state_dir);
  ASSERT_NE(platform.port(), 0);
  // Both the acknowledgement wait and the response timeout are 2 seconds, so the "late", "silent"
  // and "cut" faults finish quickly.
  use_platform(*host, platform, "2", "2");
  auto journal = host->data().table("$$", "JOURNAL_EFACTURE");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault + (c.journal_fails ? " (journal refusé)" : ""));
    platform.reset();
    platform.set_fault(c.fault);
    auto earlier = host::efacture_entries(*host, "");
    ASSERT_TRUE(earlier.ok());
    // The journal is emptied between cases so that a flow accepted earlier does not make this
    // case's first run report the invoice as already held.
    for (const auto& e : *earlier) ASSERT_TRUE(journal.remove(e.ident).ok());

    if (c.journal_fails) host->faults().fail_calls(1, 2);  // both tries of the journal's insert
    Outcome o = submit();
    host->faults().fail_call(0);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.result, c.code == 0 ? 1 : 0);
    // "…" takes three bytes in UTF-8, so size() - 3 drops exactly that character. rfind(prefix, 0)
    // == 0 then checks that the message starts with the prefix.
    if (c.message.ends_with("…")) {
      EXPECT_EQ(o.message.rfind(c.message.substr(0, c.message.size() - 3), 0), 0u) << o.message;
    } else {
      EXPECT_EQ(o.message, c.message);
    }
    auto first = host::efacture_entries(*host, host::demo::kInvoice);
    ASSERT_TRUE(first.ok());
    const fs::path spool = dir.file("journal-efacture-en-attente");
    if (c.journal.empty()) {
      EXPECT_TRUE(first->empty());
      // std::distance over the spool directory counts its entries: exactly one record waits there
      // in place of the refused journal insert.
      EXPECT_EQ(std::distance(fs::directory_iterator(spool), fs::directory_iterator()), 1) << "the record waits";
    } else {
      ASSERT_FALSE(first->empty());
      EXPECT_EQ(first->back().status, c.journal);
    }

    Outcome again = submit();
    EXPECT_EQ(again.code, c.again) << again.message;
    if (c.journal.empty()) {
      // The next run took the waiting record in before asking the platform: one row, the first run's.
      EXPECT_TRUE(fs::is_empty(spool));
      auto taken = host::efacture_entries(*host, host::demo::kInvoice);
      ASSERT_TRUE(taken.ok());
      ASSERT_EQ(taken->size(), 1u);
      // The single row taken from the spool has an empty message, as the first run recorded it.
      EXPECT_EQ(taken->front().message, "");
    }
    // Each case that the platform ends up holding is refused on its second run with the "already
    // accepted" message, so the invoice is never uploaded twice.
    if (c.again == 4) {
      EXPECT_EQ(again.message.rfind(held, 0), 0u) << again.message;
    }

    host::EfactureSettings s = host::read_efacture_settings(*host);
    vnt::efacture::PlatformClient client(host::platform_settings_of(s));
    // The refresh uses a client built from the stored settings, the same ones the submissions
    // used, to ask the platform for the flow's current state.
    host::JournalRefresh refresh = host::refresh_efacture_journal(*host, client, host::demo::kInvoice);
    auto flows = platform.flows();
    EXPECT_EQ(flows.size(), c.flows);
    auto last = host::efacture_entries(*host, host::demo::kInvoice);
    ASSERT_TRUE(last.ok());
    ASSERT_FALSE(last->empty());
    EXPECT_EQ(last->back().status, c.final);
    // The journal's flow is the platform's, and no row is left "incertain".
    if (c.flows > 0) {
      // After the refresh, the latest row names the platform's latest flow. Uncertain first runs
      // are thereby tied to the flow that was actually received.
      EXPECT_EQ(last->back().flow_id, flows.back()["flowId"]);
    }
    for (const auto& e : *last) EXPECT_NE(e.status, host::kUncertainStatus);
    // Exactly one accepted row remains when the final status is Ok or Pending, and none when it is
    // Error or Refusé.
    EXPECT_EQ(std::count_if(last->begin(), last->end(), [](auto& e) { return host::is_accepted(e); }),
              c.final == "Ok" || c.final == "Pending" ? 1 : 0);
    EXPECT_EQ(slurp(pdf_path()), pdf_bytes) << "the printed PDF is kept";
    EXPECT_EQ(platform.problems(), "");
    if (c.fault == "503") {
      // The refused call's Request-Id is logged, for the platform's support.
      const auto& logged = host->log_entries();
      EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](auto& e) {
        return e.text.find("(HTTP 503)") != std::string::npos && e.detail.find("(Request-Id ") != std::string::npos;
      }));
    }
  }
  // Neither the secret nor a bearer token ("tok-N"), echoed or not.
  for (const auto& e : host->log_entries())
    for (const std::string& secret : {kSecret, std::string("tok-")}) {
      EXPECT_EQ(e.text.find(secret), std::string::npos) << e.text;
      EXPECT_EQ(e.detail.find(secret), std::string::npos) << e.detail;
    }
  // The log file on disk is checked too, since it is written separately from the in-memory
  // entries.
  std::ifstream log(dir.file("vntemail.log"));
  std::ostringstream logged;
  logged << log.rdbuf();
  EXPECT_EQ(logged.str().find(kSecret), std::string::npos);
}

// Nothing leaves without safe settings, a PDF and a complete invoice; the PDF is never touched.
TEST_F(EnvoyerEfactureTest, RefusalsBeforeSubmittingLeaveNothingAtThePlatform) {
  PlatformServer platform(state_dir);
  ASSERT_NE(platform.port(), 0);
  // With no settings at all, the run stops with code 3 before the PDF or the invoice is looked at.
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
  // The same plain-HTTP settings are inserted straight into the PREF record named
  // "marie|EFACTURE", bypassing write_efacture_settings. The submission must refuse them again
  // when it reads them, with the same message.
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
  // The CR LF in the recipient is refused with code 2, like an empty recipient or a missing PDF.
  // An empty invoice id gives 2, while an unknown invoice gives 5.
  const Case cases[] = {
      {"42", "", pdf_name, 2, "Vous devez indiquer une adresse mail destinataire"},
      {"42", "a@b.fr\r\nX-Injection: 1", pdf_name, 2, "Adresse du destinataire invalide : « a@b.fr\r\nX-Injection: 1 »."},
      {"42", "a@b.fr", "absente.pdf", 2,
       "Le fichier PDF de la facture est introuvable : « " + pdf_dir + "/absente.pdf »."},
      {"", "a@b.fr", pdf_name, 2, "Aucune facture n'est indiquée."},
      {"999", "a@b.fr", pdf_name, 5, "La facture « 999 » n'existe pas."},
  };
  for (const Case& c : cases) {
    // The case's file name replaces pdf_name for submit(), which builds its PDF path from it. The
    // real name is restored after the loop.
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
  // The stored total differs from the lines' 1530.60 by 0.10, which is enough for code 5. The
  // message shows both values with two decimals.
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
  // An empty SIREN fails the nine-digit check with code 5, and the message quotes the empty value.
  ASSERT_TRUE(client.set("SIREN", "").ok());
  ASSERT_TRUE(clients.update(client).ok());
  Outcome siren = submit();
  EXPECT_EQ(siren.code, 5);
  EXPECT_EQ(siren.message, "Le SIREN du client est absent ou invalide (9 chiffres attendus) : «  ».");

  // After every refusal above, the platform has received no request at all and the journal holds
  // no entry.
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
  // The certificate is self-signed, valid for 2 days, and names both localhost and 127.0.0.1. The
  // HTTPS base URL uses localhost, so the name check passes once the authority is trusted.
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
  // Refusing the certificate stops the run before any request line is sent to the platform.
  EXPECT_EQ(platform.requests(), "");

  host::EfactureSettings s = host::read_efacture_settings(*host);
  s.ca_file = cert;
  ASSERT_TRUE(host::write_efacture_settings(*host, s).ok());
  // The setting reads back as efacture-ca.pem in the test directory, not as the path that was
  // given.
  EXPECT_EQ(host::read_efacture_settings(*host).ca_file, dir.file("efacture-ca.pem"));
  Outcome trusted = submit();
  EXPECT_EQ(trusted.code, 0) << trusted.message;
  EXPECT_EQ(trusted.result, 1);
  EXPECT_EQ(platform.flows().size(), 1u);
  EXPECT_EQ(slurp(pdf_path()), pdf_bytes);
}

}  // namespace
