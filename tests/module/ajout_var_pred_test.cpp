// The add-variable wizard driven as a user would: screen actions and the field
// picker's choices scripted, on a real data folder with the field dictionary.
#include <optional>
#include <string>
#include <vector>

#include "module_fixture.h"

namespace {

using host::ScreenAction;

// Expected refusal texts: P1 without a field, P2 without a code, P3 without a designation.
const char* const kChampVide =
    "Vous devez indiquer le champ de la table qui correspond à votre variable prédéfinie avant de poursuivre.";
const char* const kCodeVide = "Vous devez définir un code pour votre variable prédéfinie avant de poursuivre.";
const char* const kLibelVide = "Vous devez donner une désignation à votre variable prédéfinie avant de valider.";

// Branch presses a button; Set types a value into a field.
ScreenAction bouton(const std::string& nom) { return {ScreenAction::Branch, nom, ""}; }
ScreenAction saisie(const std::string& champ, const std::string& valeur) { return {ScreenAction::Set, champ, valeur}; }

// Rank of a field in the picker's list of I_VNTEFAC: IDENT, NUMERO_DOC, DATE_CREATION...
constexpr std::size_t kNumeroDoc = 1;
constexpr std::size_t kDateCreation = 2;

class AjoutVarPredTest : public ModuleTest {
 protected:
  // The run's return code and the three values the wizard wrote back.
  struct Resultat {
    int code = 0;
    std::string vcode, vlibel, vchamp;
  };
  /// Runs the wizard with the values a template editor passes, the way it does.
  Resultat assistant(const std::string& composant, const std::string& code, const std::string& libel,
                     const std::string& champ) {
    // The strings are passed through EvtParamRef and the wizard writes into them, so they are read
    // back after the run.
    Chaine c(composant), vcode(code), vlibel(libel), vchamp(champ);
    EvtParamRef evt{&c, &vcode, &vlibel, &vchamp};
    Resultat r;
    r.code = host::run_module(*host, nullptr, "VNTEMAIL", "AJOUT_VAR_PRED", &evt);
    r.vcode = vcode.str();
    r.vlibel = vlibel.str();
    r.vchamp = vchamp.str();
    return r;
  }
  // at() throws if the wizard never created its screen.
  host::ControlState controle(const std::string& nom) const {
    return host->screens().at("VNTEMAIL-AJOUT_VAR_PRED").state(nom);
  }
};

TEST_F(AjoutVarPredTest, FinishedWizardGivesBackFieldCodeAndDesignation) {
  struct Cas {
    const char* nom;
    std::string code, libel, champ;                  // received
    std::vector<ScreenAction> actions;               // what the user does
    std::vector<std::optional<std::size_t>> choix;   // what the picker answers
    std::string vcode, vlibel, vchamp;               // given back
  };
  // Index 1 of the picker gives NUMERO_DOC; the field's name becomes the code, its dictionary
  // label the designation.
  const std::vector<Cas> cas = {
      {"new: the field gives the code and the label",
       "", "", "",
       {bouton("CHOIX_CHAMP"), bouton("SUITE"), bouton("SUITE"), bouton("VALIDER")},
       {kNumeroDoc},
       "NUMERO_DOC", "Numéro de la facture", "I_VNTEFAC.NUMERO_DOC"},
      {"new: code and designation changed on their pages",
       "", "", "",
       {bouton("CHOIX_CHAMP"), bouton("SUITE"), saisie("VCODE", "NUMFAC"), bouton("SUITE"),
        saisie("VLIBEL", "N° de facture"), bouton("VALID")},
       {kNumeroDoc},
       "NUMFAC", "N° de facture", "I_VNTEFAC.NUMERO_DOC"},
      {"modified: another field changes the field only",
       "NUMERODOC", "Numéro", "I_VNTEFAC.NUMERO_DOC",
       {bouton("CHOIX_CHAMP"), bouton("SUITE"), bouton("SUITE"), bouton("VALIDER")},
       {kDateCreation},
       "NUMERODOC", "Numéro", "I_VNTEFAC.DATE_CREATION"},
      {"picker closed: nothing changes",
       "NUMERODOC", "Numéro", "I_VNTEFAC.NUMERO_DOC",
       {bouton("CHOIX_CHAMP"), bouton("SUITE"), bouton("SUITE"), bouton("VALIDER")},
       {std::nullopt},
       "NUMERODOC", "Numéro", "I_VNTEFAC.NUMERO_DOC"},
      {"field, code and designation typed",
       "", "", "",
       {saisie("VCHAMP", "I_VNTEFAC.NUMERO_DOC"), saisie("VCODE", "NUMERO"),
        saisie("VLIBEL", "Numéro"), bouton("SUITE"), bouton("SUITE"), bouton("VALIDER")},
       {},
       "NUMERO", "Numéro", "I_VNTEFAC.NUMERO_DOC"},
      {"back and forth: RETOUR then SUITE again",
       "", "", "",
       {bouton("CHOIX_CHAMP"), bouton("SUITE"), bouton("SUITE"), bouton("RETOUR"), bouton("RETOURN"),
        bouton("SUITE"), bouton("SUITE"), bouton("VALIDER")},
       {kNumeroDoc},
       "NUMERO_DOC", "Numéro de la facture", "I_VNTEFAC.NUMERO_DOC"},
  };
  // Each case replaces the scripted actions and picker answers, so nothing is left over from the
  // previous case.
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    dialogs.actions.assign(c.actions.begin(), c.actions.end());
    dialogs.choices.assign(c.choix.begin(), c.choix.end());
    // Clears the recorded dialogs so texts_of("message") sees only this run.
    dialogs.shown.clear();
    Resultat r = assistant("VNTEFAC", c.code, c.libel, c.champ);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.vcode, c.vcode);
    EXPECT_EQ(r.vlibel, c.vlibel);
    EXPECT_EQ(r.vchamp, c.vchamp);
    EXPECT_TRUE(dialogs.texts_of("message").empty());
    // All scripted actions must be used up; actions left over mean the wizard closed early.
    EXPECT_TRUE(dialogs.actions.empty()) << "the wizard ended before the user was done";
  }
}

// After the actions the screen closes, which cancels the wizard; the outputs must then equal the
// inputs.
TEST_F(AjoutVarPredTest, EachPageRefusesToBeLeftEmptyAndCancelGivesBackWhatItReceived) {
  struct Cas {
    const char* nom;
    std::string composant, code, libel, champ;
    std::vector<ScreenAction> actions;  // then the screen closes: the wizard is cancelled
    std::vector<std::optional<std::size_t>> choix;
    std::vector<std::string> messages;
    std::string page;  // page visible when the screen closed
  };
  // In the first case both SUITE and VALIDER on P1 show the message, hence two entries.
  const std::vector<Cas> cas = {
      {"P1 without a field", "VNTEFAC", "", "", "", {bouton("SUITE"), bouton("VALIDER")}, {},
       {kChampVide, kChampVide}, "P1"},
      {"P2 with the code erased", "VNTEFAC", "", "", "",
       {bouton("CHOIX_CHAMP"), bouton("SUITE"), saisie("VCODE", ""), bouton("SUITE")}, {kNumeroDoc},
       {kCodeVide}, "P2"},
      {"P3 with the designation erased", "VNTEFAC", "", "", "",
       {bouton("CHOIX_CHAMP"), bouton("SUITE"), bouton("SUITE"), saisie("VLIBEL", ""), bouton("VALIDER")},
       {kNumeroDoc}, {kLibelVide}, "P3"},
      {"modification cancelled after a new field was chosen", "VNTEFAC", "NUMERODOC", "Numéro",
       "I_VNTEFAC.NUMERO_DOC", {bouton("CHOIX_CHAMP"), bouton("SUITE")}, {kDateCreation}, {}, "P2"},
      {"general template: no field, no leaving P1", "GENERAL", "", "", "", {bouton("SUITE")}, {},
       {kChampVide}, "P1"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    dialogs.actions.assign(c.actions.begin(), c.actions.end());
    dialogs.choices.assign(c.choix.begin(), c.choix.end());
    dialogs.shown.clear();
    Resultat r = assistant(c.composant, c.code, c.libel, c.champ);
    EXPECT_EQ(r.vcode, c.code);
    EXPECT_EQ(r.vlibel, c.libel);
    EXPECT_EQ(r.vchamp, c.champ);
    EXPECT_EQ(dialogs.texts_of("message"), c.messages);
    // Exactly one page is visible: the one the case names.
    for (const char* page : {"P1", "P2", "P3"}) EXPECT_EQ(controle(page).visible, c.page == page) << page;
  }
}

TEST_F(AjoutVarPredTest, ButtonsFollowThePage) {
  struct Etape {
    std::vector<ScreenAction> actions;
    bool suite, retour, valider;  // visible on the page reached
  };
  // P1 shows SUITE only, P2 shows SUITE and RETOUR, P3 shows RETOUR and VALIDER, and RETOUR steps
  // back one page at a time.
  const std::vector<Etape> etapes = {
      {{}, true, false, false},
      {{bouton("CHOIX_CHAMP"), bouton("SUITE")}, true, true, false},
      {{bouton("CHOIX_CHAMP"), bouton("SUITE"), bouton("SUITE")}, false, true, true},
      {{bouton("CHOIX_CHAMP"), bouton("SUITE"), bouton("SUITE"), bouton("RETOUR")}, true, true, false},
      {{bouton("CHOIX_CHAMP"), bouton("SUITE"), bouton("SUITE"), bouton("RETOUR"), bouton("RETOUR")}, true, false,
       false},
  };
  // Each step restarts the wizard from P1 and reads the buttons once its actions are spent.
  for (std::size_t i = 0; i < etapes.size(); ++i) {
    SCOPED_TRACE(i);
    dialogs.actions.assign(etapes[i].actions.begin(), etapes[i].actions.end());
    // Steps that never press CHOIX_CHAMP leave this answer unused.
    dialogs.choices = {kNumeroDoc};
    assistant("VNTEFAC", "", "", "");
    EXPECT_EQ(controle("SUITE").visible, etapes[i].suite);
    EXPECT_EQ(controle("RETOUR").visible, etapes[i].retour);
    EXPECT_EQ(controle("VALIDER").visible, etapes[i].valider);
  }
  // The general template has no table: its picker button is forbidden, a document's is not.
  assistant("GENERAL", "", "", "");
  // GENERAL has no table, so its picker button is forbidden.
  EXPECT_FALSE(controle("CHOIX_CHAMP").allowed);
}

TEST_F(AjoutVarPredTest, FieldWithoutTableGivesItsWholeNameAsCode) {
  // A picker that answers a variable rather than a table's field.
  host->components().add("SYSCHAMP", "CHOIX_CHAMPS_MONO", [](host::ComponentCall& c) {
    c.set_text(2, "VDATE_RELANCE");
    c.set_text(3, "Date de la relance");
    return 0;
  });
  dialogs.actions = {bouton("CHOIX_CHAMP"), bouton("SUITE"), bouton("SUITE"), bouton("VALIDER")};
  Resultat r = assistant("VNTEFAC", "", "", "");
  // The name has no table part, so it is used whole as both code and field.
  EXPECT_EQ(r.vcode, "VDATE_RELANCE");
  EXPECT_EQ(r.vlibel, "Date de la relance");
  EXPECT_EQ(r.vchamp, "VDATE_RELANCE");
}

}  // namespace
