// E-invoices end to end: the demo invoice sent by SENDEFAC and by the send dialog
// in e-invoice mode, through the real invoice component, to the loopback platform.
#include <filesystem>

#include "cli/demo_pdf.h"
#include "host/components/demo_data.h"
#include "host/components/efacture_journal.h"
#include "host/runtime/calls.h"
#include "module_fixture.h"
#include "tests/efacture/efacture_fixture.h"
#include "tests/efacture/facturx_reader.h"

namespace {

namespace fs = std::filesystem;
using efacture_test::FacturxFile;
using efacture_test::PlatformServer;
using efacture_test::XmlQuery;

// Each test starts from the demo data, a VNTEFAC mail template, a freshly written demo invoice PDF
// in the "pdf" folder, and "HEB_FAC_LOGO" set to "1"; the cases then compare what each road leaves
// on the platform, in the journal, in the folder, in the document store and in that preference.
class EfactureE2eTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    host::seed_demo_data(*host, {});
    // The template sends the invoice to the client's invoicing address.
    auto modeles = host->data().table("GESCOM", "VNTEMAIL");
    // The demo seeding may already hold a VNTEFAC template, so it is removed first and the insert
    // below starts from no record with that code.
    if (modeles.read("VNTEFAC").ok()) {
      ASSERT_TRUE(modeles.remove("VNTEFAC").ok());
    }
    auto r = modeles.new_record();
    ASSERT_TRUE(r.set("CODE", "VNTEFAC").ok());
    ASSERT_TRUE(r.set("DEST", "01000").ok());
    ASSERT_TRUE(modeles.insert(r).ok());
    fs::create_directories(dossier);
    ASSERT_TRUE(cli::write_demo_invoice_pdf(pdf(), host::demo::kInvoiceNumber));
    // The bytes of the untouched PDF: classes() counts only store files equal to them, and the
    // refusal test checks the file is still exactly this.
    original = read_file(pdf());
    preference("HEB_FAC_LOGO", "1");
  }

  std::string pdf() const { return dossier + "/" + nom; }
  // Writes through the module's own VNTUTIL ECRIT_PREF call with an empty first parameter; a
  // non-zero return fails the test at once.
  void preference(const std::string& nom_pref, const std::string& valeur) {
    Chaine vide, n(nom_pref), v(valeur);
    ASSERT_EQ(call("*", "VNTUTIL", "ECRIT_PREF", {&vide, &n, &v}), 0);
  }
  // The return of LIT_PREF is not checked, so the result is whatever text `v` holds after the
  // call.
  std::string preferenceLue(const std::string& nom_pref) {
    Chaine vide, n(nom_pref), v;
    call("*", "VNTUTIL", "LIT_PREF", {&vide, &n, &v});
    return v.str();
  }
  // Record "1" is the demo company; its SAUVEPDF decides whether a sent PDF is filed in the store
  // or deleted, as the cases below expect.
  void sauvePdf(const std::string& valeur) {
    auto t = host->data().table("GESCOM", "VNTSTE");
    auto r = t.read("1");
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(r->set("SAUVEPDF", valeur).ok());
    ASSERT_TRUE(t.update(*r).ok());
  }
  // SENDEFAC gets the folder, file name, component and demo invoice identifier; its result is 0 on
  // success and non-zero on a refusal or an already accepted invoice.
  int sendefac() {
    Chaine rep(dossier), fic(nom), compo("VNTEFAC"), id(host::demo::kInvoice);
    EvtParamRef evt{&rep, &fic, &compo, &id};
    return host::run_module(*host, nullptr, "VNTEMAIL", "SENDEFAC", &evt);
  }
  // "HEB_FAC" at "1" together with the queued "VALID_EFAC" branch makes the ENVOYER_MAIL dialog
  // validate in e-invoice mode with no person at the screen.
  void dialogue() {
    preference("HEB_FAC", "1");
    dialogs.actions.push_back({host::ScreenAction::Branch, "VALID_EFAC", ""});
    Chaine rep(dossier), fic(nom), compo("VNTEFAC"), id(host::demo::kInvoice);
    Entier pui(0);
    interface("ENVOYER_MAIL", {&rep, &fic, &compo, &id, &pui});
  }
  /// Filed copies of the PDF in the document store.
  int classes() const {
    // The error_code form keeps a missing "ged" folder from throwing, so the count is then 0.
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir.path() + "/ged", ec))
      if (e.is_regular_file() && read_file(e.path().string()) == original) ++n;
    return n;
  }
  bool accepte() {
    // Acceptance means an ok result that also carries a value for the demo invoice.
    auto a = host::accepted_submission(*host, host::demo::kInvoice);
    return a.ok() && a.value().has_value();
  }
  /// The invoice number in the XML embedded in the file the platform received.
  static std::string numeroRecu(const nlohmann::json& flux) {
    // The platform's flow names the file it stored; its embedded XML must carry the same invoice
    // number as the PDF.
    FacturxFile f = efacture_test::read_facturx(flux["file"].get<std::string>());
    XmlQuery xml(f.xml);
    return xml.parsed() ? xml.one("//rsm:ExchangedDocument/ram:ID") : "(XML illisible)";
  }

  std::string dossier = dir.file("pdf");
  std::string nom = "Facture F2026-0042.pdf";
  std::string original;
};

TEST_F(EfactureE2eTest, DemoInvoiceArrivesOnceFromEitherRoad) {
  struct Cas {
    const char* route;
    const char* sauve;    // the company's "SAUVEPDF"
    bool filed;           // the PDF is filed (otherwise deleted)
    const char* logo;     // "HEB_FAC_LOGO" afterwards
  } cas[] = {
      {"SENDEFAC", "1", true, "0"},
      {"send dialog", "0", false, "1"},
  };
  // Both roads run in one test on the same host, so each one restores the state that the previous
  // road changed before it sends.
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.route);
    // A fresh platform and journal for each road: the same invoice is never submitted twice.
    TempDir etat;
    PlatformServer platform(etat.path());
    ASSERT_NE(platform.port(), 0);
    efacture_test::use_platform(*host, platform);
    auto journal = host->data().table("$$", "JOURNAL_EFACTURE");
    auto entrees = host::efacture_entries(*host, "");
    ASSERT_TRUE(entrees.ok());
    // Clearing the journal keeps the second road from being turned away as already accepted, which
    // the end of the refusal test shows SENDEFAC does.
    for (const auto& e : entrees.value()) {
      ASSERT_TRUE(journal.remove(e.ident).ok());
    }
    sauvePdf(c.sauve);
    preference("HEB_FAC_LOGO", "1");
    // The previous road deleted or filed the PDF, so it is written again.
    ASSERT_TRUE(cli::write_demo_invoice_pdf(pdf(), host::demo::kInvoiceNumber));
    // Emptying the store makes classes() count only this road's copy.
    fs::remove_all(dir.path() + "/ged");
    dialogs.shown.clear();

    if (std::string(c.route) == "SENDEFAC") {
      EXPECT_EQ(sendefac(), 0);
    } else {
      dialogue();
    }
    EXPECT_TRUE(dialogs.texts_of("message").empty()) << dialogs.texts_of("message").front();
    auto flux = platform.flows();
    ASSERT_EQ(flux.size(), 1u);
    EXPECT_EQ(flux[0]["flowInfo"]["trackingId"], "F2026-0042");
    EXPECT_FALSE(flux[0]["flowInfo"].contains("metadata")) << "the address stays in our journal";
    EXPECT_EQ(host::efacture_entries(*host, host::demo::kInvoice)->front().recipient, "compta@sgbois.fr");
    EXPECT_EQ(numeroRecu(flux[0]), "F2026-0042");
    EXPECT_TRUE(accepte());
    EXPECT_FALSE(fs::exists(pdf()));
    // For example, the SENDEFAC case has SAUVEPDF "1" and expects one filed copy, while the dialog
    // case has "0" and expects none; in both, the PDF is gone from the folder.
    EXPECT_EQ(classes(), c.filed ? 1 : 0);
    EXPECT_EQ(preferenceLue("HEB_FAC_LOGO"), c.logo);
  }
}

TEST_F(EfactureE2eTest, RefusalsKeepThePdfAndRecordNoAcceptance) {
  const std::string debut = "L'erreur ci-dessous a empêché l'envoi à Brenlow e-facture :@@";
  for (const char* route : {"SENDEFAC", "send dialog"}) {
    SCOPED_TRACE(route);
    TempDir etat;
    // Each road gets its own platform started with "503", and the pass ends with no flow stored.
    PlatformServer platform(etat.path(), "503");
    ASSERT_NE(platform.port(), 0);
    efacture_test::use_platform(*host, platform);
    dialogs.shown.clear();
    if (std::string(route) == "SENDEFAC") {
      EXPECT_NE(sendefac(), 0);
    } else {
      dialogue();
    }
    auto messages = dialogs.texts_of("message");
    ASSERT_EQ(messages.size(), 1u);
    // rfind with position 0 is 0 only when the message starts with `debut`.
    EXPECT_EQ(messages[0].rfind(debut, 0), 0u) << messages[0];
    EXPECT_TRUE(platform.flows().empty());
    EXPECT_FALSE(accepte());
    EXPECT_EQ(read_file(pdf()), original);
    EXPECT_EQ(classes(), 0);
    EXPECT_EQ(preferenceLue("HEB_FAC_LOGO"), "1");
  }

  // An invoice the platform already accepted is not submitted again: SENDEFAC says so, the
  // re-printed PDF stays and the logo preference is unchanged.
  TempDir etat;
  PlatformServer platform(etat.path());
  efacture_test::use_platform(*host, platform);
  // The first send is accepted, so the second one below meets an invoice the platform already has
  // under its first flow, "FLOW-000001".
  ASSERT_EQ(sendefac(), 0);
  ASSERT_TRUE(cli::write_demo_invoice_pdf(pdf(), host::demo::kInvoiceNumber));
  preference("HEB_FAC_LOGO", "1");
  dialogs.shown.clear();
  EXPECT_NE(sendefac(), 0);
  ASSERT_EQ(dialogs.texts_of("message").size(), 1u);
  EXPECT_NE(dialogs.texts_of("message")[0].find("FLOW-000001"), std::string::npos) << dialogs.texts_of("message")[0];
  EXPECT_EQ(platform.flows().size(), 1u);
  EXPECT_TRUE(fs::exists(pdf()));
  EXPECT_EQ(preferenceLue("HEB_FAC_LOGO"), "1");
}

}  // namespace
