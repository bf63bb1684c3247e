// The send dialog in e-invoice mode ("HEB_FAC" on): one recipient, the invoice
// handed to the invoice component, the PDF consumed only after a good send, and the
// web button behind the web-access right.
#include <cstdlib>

#include "efac_fixture.h"
#include "host/components/web_address.h"

namespace {

class ValidEfacTest : public EfacTest {
 protected:
  void SetUp() override {
    EfacTest::SetUp();
    preference("HEB_FAC", "1");
    societe(0);
    modele("VNTEFAC", "01000", "");
  }
  /// Opens the dialog on the invoice, plays the queued actions, then closes it.
  int ouvrir(const std::string& ident = "FAC-1") {
    Chaine rep(dir.path()), fic("F-42.pdf"), compo("VNTEFAC"), id(ident);
    Entier pui(0);
    return interface("ENVOYER_MAIL", {&rep, &fic, &compo, &id, &pui});
  }
  void agir(const std::string& branche) { dialogs.actions.push_back({host::ScreenAction::Branch, branche, ""}); }
  void saisir(const std::string& champ, const std::string& valeur) {
    dialogs.actions.push_back({host::ScreenAction::Set, champ, valeur});
  }
  host::ScreenModel ecran() const { return host->screens().at("VNTEMAIL-SENDMAIL"); }
  std::string montre(const std::string& controle) const { return ecran().state(controle).shown; }
  void droitWeb(const std::string& droits) {
    retirer("$$", "SYSDROIT", "marie|GENERALITES|ACCES_WEB");
    insert("$$", "SYSDROIT", {{"CODE", "marie|GENERALITES|ACCES_WEB"}, {"DROITS", droits}});
  }
  std::string conserve() const { return "La facture n'a pas été envoyée. Le fichier pdf a été conservé ici :@" + cheminPdf(); }
};

TEST_F(ValidEfacTest, OneBareRecipientOrNothingIsHandedOver) {
  repondre(1);
  struct Cas {
    const char* nom;
    const char* dest;
    const char* emailDest;
    std::optional<std::string> saisie;  // typed into the To field before sending
    std::string ouvert;                 // To list when the dialog opens
    std::string message;                // shown on sending ("" when handed over)
  } cas[] = {
      {"flags 2 and 4: the first address only", "01010", "", std::nullopt, "compta@bois.fr", ""},
      {"name and address: the address", "00000", "Service Compta <compta@bois.fr>", std::nullopt, "compta@bois.fr",
       ""},
      {"no address", "00000", "", std::nullopt, "", "Vous devez indiquer une adresse mail destinataire"},
      {"emptied by hand", "01000", "", std::string(""), "compta@bois.fr",
       "Vous devez indiquer une adresse mail destinataire"},
      {"two addresses typed", "01000", "", std::string("a@b.fr;c@d.fr"), "compta@bois.fr",
       "Vous devez indiquer une seule adresse mail destinataire"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    modele("VNTEFAC", c.dest, c.emailDest);
    remises.clear();
    dialogs.shown.clear();
    write_file(pdf, "%PDF");
    if (c.saisie) saisir("V_DESTINATAIRE", *c.saisie);
    agir("VALID_EFAC");
    ouvrir();
    EXPECT_EQ(ecran().screen, "SENDEFAC");
    if (c.message.empty()) {
      ASSERT_EQ(remises.size(), 1u);
      EXPECT_EQ(remises[0].params[3], c.ouvert);
      EXPECT_FALSE(pdfPresent());
      EXPECT_TRUE(messages().empty());
    } else {
      // The dialog stays open after the refusal; closing it afterwards keeps the PDF.
      EXPECT_TRUE(remises.empty());
      EXPECT_EQ(messages(), (std::vector<std::string>{c.message, conserve()}));
      EXPECT_TRUE(pdfPresent());
    }
  }
}

TEST_F(ValidEfacTest, OnlyAnExplicitOneCountsAsSent) {
  const std::string debut = "L'erreur ci-dessous a empêché l'envoi à Brenlow e-facture :@@";
  struct Cas {
    const char* nom;
    int sauve;
    std::function<void(host::ComponentCall&)> reponse;
    bool envoye;
    std::string message;  // "" when none
  } cas[] = {
      {"sent, PDF deleted", 0, [](host::ComponentCall& c) { c.set_decimal(4, 1); }, true, ""},
      {"sent, PDF filed", 1, [](host::ComponentCall& c) { c.set_decimal(4, 1); }, true, ""},
      {"refused", 0, [](host::ComponentCall& c) { c.set_decimal(4, 0); c.set_text(5, "Jeton refusé"); }, false,
       debut + "Jeton refusé"},
      {"a result never written", 0, [](host::ComponentCall&) {}, false, debut},
      {"a result that is neither 0 nor 1", 1, [](host::ComponentCall& c) { c.set_decimal(4, 503); }, false, debut},
      {"the component fails", 0, [](host::ComponentCall&) { leverException("composant", "Plateforme injoignable"); },
       false, debut + "Plateforme injoignable"},
  };
  for (Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    societe(c.sauve);
    preference("HEB_FAC_LOGO", "1");
    reponse = c.reponse;
    remises.clear();
    dialogs.shown.clear();
    write_file(pdf, "%PDF");
    agir("VALID_EFAC");
    ouvrir();
    ASSERT_EQ(remises.size(), 1u);
    // Eight parameters; the logo preference and the e-invoice option travel as they are.
    EXPECT_EQ(remises[0].params,
              (std::vector<std::string>{"FAC-1", dir.path(), "F-42.pdf", "compta@bois.fr", "0", "", "1", "0"}));
    EXPECT_EQ(remises[0].curseur, 1);
    EXPECT_EQ(remises[0].attente, kAttente);
    EXPECT_EQ(host->cursor(), 0);
    EXPECT_EQ(ecran().waiting, "");
    EXPECT_EQ(pdfPresent(), !c.envoye);
    EXPECT_EQ(classes(), c.envoye && c.sauve == 1 ? std::vector<std::string>{"F-42.pdf"} : std::vector<std::string>{});
    EXPECT_EQ(messages(), c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
    // The dialog closes whatever the result; only SENDEFAC resets the logo preference.
    EXPECT_TRUE(dialogs.actions.empty());
    EXPECT_EQ(preferenceLue("HEB_FAC_LOGO"), "1");
    std::filesystem::remove_all(dir.path() + "/ged");
  }
}

TEST_F(ValidEfacTest, AbandonKeepsTheUnsentInvoice) {
  // Off: the PDF stays where it is and the user is told where; on: it is filed.
  struct Cas {
    int sauve;
    bool present;
    std::vector<std::string> classes;
  } cas[] = {{0, true, {}}, {1, false, {"F-42.pdf"}}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.sauve);
    societe(c.sauve);
    dialogs.shown.clear();
    write_file(pdf, "%PDF");
    ouvrir();  // no action: the host closes the dialog
    EXPECT_TRUE(remises.empty());
    EXPECT_TRUE(dialogs.texts_of("question").empty()) << "no question on the e-invoice screen";
    EXPECT_EQ(pdfPresent(), c.present);
    EXPECT_EQ(classes(), c.classes);
    EXPECT_EQ(messages(), c.present ? std::vector<std::string>{conserve()} : std::vector<std::string>{});
    std::filesystem::remove_all(dir.path() + "/ged");
  }
}

TEST_F(ValidEfacTest, WebButtonNeedsTheRightAndTheHostAddress) {
  // The desktop opener is a script that writes down what it was asked to open.
  const std::string ouvreur = dir.file("ouvreur.sh"), ouvert = dir.file("ouvert.txt");
  write_file(ouvreur, "#!/bin/sh\nprintf '%s' \"$1\" > '" + ouvert + "'\n");
  std::filesystem::permissions(ouvreur, std::filesystem::perms::owner_all);
  setenv("VNTEMAIL_OPENER", ouvreur.c_str(), 1);
  struct Cas {
    const char* nom;
    std::optional<std::string> droits;  // nullopt: no rights record (the button stays allowed)
    std::string adresse;                // stored web base address
    bool autorise;
    std::string ouvert;                 // what the desktop opened, "" for nothing
    std::string message;
  } cas[] = {
      {"right held", std::string("LV"), "https://erp.exemple.fr/", true,
       "https://erp.exemple.fr/kelvane/kelvane_v8/redirect.php?code=20080", ""},
      {"rights unreadable", std::nullopt, "http://127.0.0.1:8080", true,
       "http://127.0.0.1:8080/kelvane/kelvane_v8/redirect.php?code=20080", ""},
      {"no host address", std::string("V"), "", true, "",
       "L'adresse web de l'hôte n'est pas réglée : la page de facturation électronique ne peut pas être ouverte."},
      {"right lacking", std::string("L"), "https://erp.exemple.fr", false, "", ""},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    retirer("$$", "SYSDROIT", "marie|GENERALITES|ACCES_WEB");
    if (c.droits) droitWeb(*c.droits);
    ASSERT_TRUE(host::store_web_url(*host, c.adresse).ok());
    std::filesystem::remove(ouvert);
    dialogs.shown.clear();
    agir("EFAC_BOUT");  // pressed by name even when the screen forbids it
    ouvrir();
    EXPECT_EQ(ecran().state("EFAC_BOUT").allowed, c.autorise);
    EXPECT_EQ(std::filesystem::exists(ouvert) ? read_file(ouvert) : std::string(), c.ouvert);
    std::vector<std::string> attendus;
    if (!c.message.empty()) attendus.push_back(c.message);
    attendus.push_back(conserve());  // then closed without sending
    EXPECT_EQ(messages(), attendus);
    EXPECT_TRUE(remises.empty());
  }
  unsetenv("VNTEMAIL_OPENER");
}

}  // namespace
