// `vntemail efacture` and the send dialog in e-invoice mode, run as people run
// them, and the host's web base address of `vntemail settings --web-url`.
#include <sys/stat.h>

#include <filesystem>

#include "cli_fixture.h"
#define VNT_SOURCE_DIR VNTEMAIL_SOURCE_DIR
#include "tests/efacture/efacture_fixture.h"

namespace {

class EfactureCommandTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    ASSERT_EQ(vntemail("init --demo"), 0);
    pdf = data() + "/demo/Facture F2026-0042.pdf";
    ASSERT_TRUE(std::filesystem::exists(pdf));
    original = read(pdf);
  }
  std::string pdf;       // the demo invoice's PDF
  std::string original;  // its content
};

TEST_F(EfactureCommandTest, RefusedBeforeAnythingIsSent) {
  struct Cas {
    std::string args;
    int status;
    std::string err;  // standard error, whole
  } cas[] = {
      {"efacture VNTEFAC 42 '" + file("absent.pdf") + "'", 1, "Erreur : fichier introuvable : " + file("absent.pdf") + "\n"},
      {"efacture VNTXYZ 42 '" + pdf + "'", 1,
       "Erreur : Composant inconnu : VNTXYZ (ni document ni modèle de mail de ce nom).\nAucune facture envoyée ; le PDF "
       "reste où il est.\n"},
      {"efacture vntefac 999 '" + pdf + "'", 1,
       "Erreur : Document introuvable : VNTEFAC 999 n'existe pas.\nAucune facture envoyée ; le PDF reste où il est.\n"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    EXPECT_EQ(vntemail(c.args, &out, &err), c.status);
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(read(pdf), original);
  }
  // A command line that lacks the PDF does not parse.
  std::string err;
  EXPECT_EQ(vntemail("efacture VNTEFAC 42", nullptr, &err), 2);
  EXPECT_EQ(err.rfind("Erreur : il faut le composant, l'identifiant et le PDF de la facture.\n", 0), 0u) << err;
}

TEST_F(EfactureCommandTest, WebAddressIsCheckedStoredAndShown) {
  struct Cas {
    std::string valeur;
    int status;
    std::string out, err;
  } cas[] = {
      {"ftp://erp.exemple.fr", 2, "", "Erreur : l'adresse web doit commencer par http:// ou https://.\nRéglages inchangés.\n"},
      {"https:///chemin", 2, "", "Erreur : l'adresse web ne nomme aucun serveur.\nRéglages inchangés.\n"},
      {"https://erp.exemple.fr/a b", 2, "",
       "Erreur : l'adresse web contient une espace, un guillemet ou un caractère de contrôle.\nRéglages inchangés.\n"},
      {"https://erp.exemple.fr/", 0, "Adresse web enregistrée : https://erp.exemple.fr\n", ""},
      {"http://127.0.0.1:8080", 0, "Adresse web enregistrée : http://127.0.0.1:8080\n", ""},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.valeur);
    std::string out, err;
    EXPECT_EQ(vntemail("settings --web-url '" + c.valeur + "'", &out, &err), c.status);
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(err, c.err);
  }
  // The refused ones changed nothing; the mail settings are untouched by this option.
  std::string out;
  EXPECT_EQ(vntemail("settings", &out), 0);
  EXPECT_NE(out.find("Adresse web   : http://127.0.0.1:8080\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Serveur SMTP  : 127.0.0.1\n"), std::string::npos) << out;
  EXPECT_EQ(vntemail("settings --web-url ''", &out), 0);
  EXPECT_EQ(out, "Adresse web enregistrée : aucune\n");
}

TEST_F(EfactureCommandTest, SendDialogInEinvoiceModeNeverLosesTheUnsentPdf) {
  // "HEB_FAC" on: the send dialog opens the e-invoice screen; --yes presses its send button.
  ASSERT_EQ(vntemail("call VNTUTIL INTERFACE ECRIT_PREF '' HEB_FAC 1"), 0);
  std::string out, err;
  EXPECT_NE(vntemail("send VNTEFAC 42 '" + pdf + "' --yes", &out, &err), 0);
  EXPECT_NE(out.find("── Envoi de la facture électronique (SENDEFAC) ──"), std::string::npos) << out;
  EXPECT_NE(out.find("Envoi de la facture à la plateforme de facturation électronique en cours…\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("L'erreur ci-dessous a empêché l'envoi à Brenlow e-facture :"), std::string::npos) << out;
  EXPECT_EQ(out.find("Cci"), std::string::npos) << "the e-invoice screen shows the recipient and the PDF only";
  EXPECT_EQ(read(pdf), original);

  // Closed without sending (no terminal), with the demo company's "SAUVEPDF" on: the PDF is
  // filed in the document store, never lost.
  EXPECT_NE(vntemail("send VNTEFAC 42 '" + pdf + "'", &out, &err), 0);
  EXPECT_FALSE(std::filesystem::exists(pdf));
  int classes = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(data() + "/ged"))
    if (e.is_regular_file() && read(e.path().string()) == original) ++classes;
  EXPECT_EQ(classes, 1);
}

TEST_F(EfactureCommandTest, DemoInvoiceAcceptedFromTheCommandAndTheSendDialog) {
  const std::string attente = "Envoi de la facture à la plateforme de facturation électronique en cours…\n";
  struct Cas {
    const char* route;
    std::string args;
  } cas[] = {
      {"efacture", "efacture VNTEFAC 42 '" + pdf + "'"},
      {"send dialog", "send VNTEFAC 42 '" + pdf + "' --yes"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.route);
    // A fresh data folder and platform for each road: an invoice is accepted only once.
    std::filesystem::remove_all(data());
    ASSERT_EQ(vntemail("init --demo"), 0);
    std::filesystem::remove_all(file("plateforme"));
    std::filesystem::create_directories(file("plateforme"));
    efacture_test::PlatformServer platform(file("plateforme"));
    ASSERT_NE(platform.port(), 0);
    write(file("secret"), efacture_test::kSecret + "\n");
    ASSERT_EQ(::chmod(file("secret").c_str(), 0600), 0);
    ASSERT_EQ(vntemail("settings --efacture-url " + platform.base_url() + " --efacture-token-url " +
                       platform.token_url() + " --efacture-client-id " + efacture_test::kClientId +
                       " --efacture-secret-file '" + file("secret") + "' --efacture-wait 2"),
              0);
    if (std::string(c.route) == "send dialog") {
      ASSERT_EQ(vntemail("call VNTUTIL INTERFACE ECRIT_PREF '' HEB_FAC 1"), 0);
    }

    std::string out, err;
    EXPECT_EQ(vntemail(c.args, &out, &err), 0) << out << err;
    EXPECT_NE(out.find(attente), std::string::npos) << out;
    EXPECT_NE(out.find("Facture envoyée à la plateforme de facturation électronique.\n"), std::string::npos) << out;
    auto flux = platform.flows();
    ASSERT_EQ(flux.size(), 1u);
    EXPECT_EQ(flux[0]["flowInfo"]["trackingId"], "F2026-0042");
    // The demo company files its PDFs: gone from the demo folder, kept in the document store.
    EXPECT_FALSE(std::filesystem::exists(pdf));

    // Sent again by mistake: refused before it reaches the platform, the new PDF kept.
    write(pdf, original);
    EXPECT_EQ(vntemail(c.args, &out, &err), 1);
    EXPECT_NE(out.find("FLOW-000001"), std::string::npos) << out;
    EXPECT_EQ(platform.flows().size(), 1u);
    EXPECT_EQ(read(pdf), original);
  }
}

}  // namespace
