// The stand-alone e-invoice dispatch: the recipient found from the template and
// the invoice's parties, the hand-off to the invoice component, and what becomes
// of the PDF and of the logo preference.
#include "efac_fixture.h"
#include "host/runtime/calls.h"

namespace {

class SendefacTest : public EfacTest {
 protected:
  /// Runs SENDEFAC on the PDF for invoice `ident`; its method error code.
  int envoyer(const std::string& ident, const std::string& composant = "VNTEFAC") {
    Chaine rep(dir.path()), fic("F-42.pdf"), compo(composant), id(ident);
    EvtParamRef evt{&rep, &fic, &compo, &id};
    return host::run_module(*host, nullptr, "VNTEMAIL", "SENDEFAC", &evt);
  }
  static constexpr const char* kVide = "l'adresse mail du destinataire est vide, envoi non effectué";
};

TEST_F(SendefacTest, RecipientFromTheTemplateAndTheInvoiceParties) {
  societe(0);
  repondre(1);
  struct Cas {
    const char* nom;
    const char* ident;
    const char* dest;        // the template's To flags
    const char* emailDest;   // the template's fixed address
    std::string attendu;     // address handed over, "" when nothing is sent
  } cas[] = {
      {"no flag: the fixed address, the client unread", "FAC-1", "00000", "fixe@a.fr", "fixe@a.fr"},
      {"flag 1: the client's first address", "FAC-1", "10000", "fixe@a.fr", "livraison@bois.fr"},
      {"flags 2 and 4: the first of the two", "FAC-1", "01010", "", "compta@bois.fr"},
      {"flag 5: the agent", "FAC-1", "00001", "", "apporteur@vente.fr"},
      {"empty addresses add nothing, no separator", "FAC-3", "11110", "", "rep@vente.fr"},
      {"name and address: the address", "FAC-1", "00000", "Service Compta <compta@bois.fr>", "compta@bois.fr"},
      {"a list and a name: the bracketed one wins", "FAC-1", "00000", "a@b.fr; Compta <compta@bois.fr>",
       "compta@bois.fr"},
      {"\"<\" without \">\": nothing", "FAC-1", "00000", "Compta <compta@bois.fr", ""},
      {"\"><\": nothing", "FAC-1", "00000", "x>y<z", ""},
      {"flagged parties without any address", "FAC-3", "11100", "fixe@a.fr", ""},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    remises.clear();
    dialogs.shown.clear();
    write_file(pdf, "%PDF");
    modele("VNTEFAC", c.dest, c.emailDest);
    int code = envoyer(c.ident);
    if (c.attendu.empty()) {
      EXPECT_TRUE(remises.empty());
      EXPECT_EQ(messages(), std::vector<std::string>{kVide});
      EXPECT_NE(code, 0);
      EXPECT_TRUE(pdfPresent());
    } else {
      ASSERT_EQ(remises.size(), 1u);
      EXPECT_EQ(remises[0].params[3], c.attendu);
      EXPECT_EQ(code, 0);
    }
  }

  // No template for the code: "GENERAL" instead; without it either, nothing is sent.
  retirer("GESCOM", "VNTEMAIL", "VNTEFAC");
  modele("GENERAL", "00000", "general@a.fr");
  remises.clear();
  write_file(pdf, "%PDF");
  EXPECT_EQ(envoyer("FAC-1"), 0);
  ASSERT_EQ(remises.size(), 1u);
  EXPECT_EQ(remises[0].params[3], "general@a.fr");
  retirer("GESCOM", "VNTEMAIL", "GENERAL");
  remises.clear();
  dialogs.shown.clear();
  write_file(pdf, "%PDF");
  EXPECT_NE(envoyer("FAC-1"), 0);
  EXPECT_TRUE(remises.empty());
  EXPECT_EQ(messages(), std::vector<std::string>{kVide});
}

TEST_F(SendefacTest, GoodSendConsumesThePdfAndResetsTheLogo) {
  modele("VNTEFAC", "01000", "");
  repondre(1);
  struct Cas {
    int sauve;
    bool classe;  // filed in the document store (otherwise deleted)
  } cas[] = {{0, false}, {1, true}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.sauve);
    societe(c.sauve);
    preference("HEB_FAC_LOGO", "1");
    remises.clear();
    dialogs.shown.clear();
    write_file(pdf, "%PDF");
    EXPECT_EQ(envoyer("FAC-1"), 0);
    ASSERT_EQ(remises.size(), 1u);
    // Seven parameters, in order; the result starts at 0; the logo preference travels as read.
    EXPECT_EQ(remises[0].params,
              (std::vector<std::string>{"FAC-1", dir.path(), "F-42.pdf", "compta@bois.fr", "0", "", "1"}));
    // The wait state is on while the platform works, and off afterwards.
    EXPECT_EQ(remises[0].curseur, 1);
    EXPECT_EQ(remises[0].attente, kAttente);
    EXPECT_EQ(host->cursor(), 0);
    EXPECT_EQ(host->screens().at("VNTEMAIL-SENDEFAC").waiting, "");
    EXPECT_EQ(attentes(), std::vector<std::string>{kAttente});
    EXPECT_FALSE(pdfPresent());
    EXPECT_EQ(classes(), c.classe ? std::vector<std::string>{"F-42.pdf"} : std::vector<std::string>{});
    EXPECT_EQ(preferenceLue("HEB_FAC_LOGO"), "0");
    EXPECT_TRUE(messages().empty());
    std::filesystem::remove_all(dir.path() + "/ged");
  }
}

TEST_F(SendefacTest, AnythingButAnExplicitOneKeepsThePdfAndTheLogo) {
  societe(0);
  modele("VNTEFAC", "01000", "");
  const std::string debut = "L'erreur ci-dessous a empêché l'envoi à Brenlow e-facture :@@";
  struct Cas {
    const char* nom;
    std::function<void(host::ComponentCall&)> reponse;
    std::string message;
  } cas[] = {
      {"refused with a message", [](host::ComponentCall& c) { c.set_decimal(4, 0); c.set_text(5, "Jeton refusé"); },
       debut + "Jeton refusé  n° erreur 0"},
      {"an error number", [](host::ComponentCall& c) { c.set_decimal(4, 422); c.set_text(5, "Facture invalide"); },
       debut + "Facture invalide  n° erreur 422"},
      {"a result never written", [](host::ComponentCall&) {}, debut + "  n° erreur 0"},
      {"the component fails", [](host::ComponentCall&) { leverException("composant", "Plateforme injoignable"); },
       debut + "Plateforme injoignable  n° erreur 0"},
  };
  for (Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    preference("HEB_FAC_LOGO", "1");
    reponse = c.reponse;
    remises.clear();
    dialogs.shown.clear();
    write_file(pdf, "%PDF");
    EXPECT_NE(envoyer("FAC-1"), 0);
    EXPECT_EQ(remises.size(), 1u);
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    EXPECT_TRUE(pdfPresent());
    EXPECT_TRUE(classes().empty());
    EXPECT_EQ(preferenceLue("HEB_FAC_LOGO"), "1");
    // The wait ends whatever happened.
    EXPECT_EQ(host->cursor(), 0);
    EXPECT_EQ(host->screens().at("VNTEMAIL-SENDEFAC").waiting, "");
  }
}

TEST_F(SendefacTest, StrangeComponentCodeReadsNoClient) {
  // The code names an interface table inside an expression: a code that is not a plain
  // name reads no client (and no address) instead of being evaluated.
  societe(0);
  repondre(1);
  modele("GENERAL", "10000", "");
  dialogs.shown.clear();
  EXPECT_NE(envoyer("FAC-1", "VNTEFAC.NUMERO_DOC+\"\""), 0);
  EXPECT_TRUE(remises.empty());
  EXPECT_EQ(messages(), std::vector<std::string>{kVide});
  EXPECT_TRUE(pdfPresent());
}

}  // namespace
