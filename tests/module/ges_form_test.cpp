// The training template editor GES_FORM: the document codes and their
// designations, the eight parties and the trainer documents' three, the type of
// a new template, and the table the add-variable dialog picks from.
#include "editeur_fixture.h"
#include "host/runtime/program_state.h"
#include "templates/ajout_var_pred.h"

using namespace editeur_test;

namespace {
// The array order is the order of the eight positions in a stored flag text. Indexes 5 to 7 (RESP,
// ASSI, ANI) are the three parties that trainer documents keep.
const char* const kParties[] = {"STAG", "FACT", "CONTA", "OPCA", "COPCA", "RESP", "ASSI", "ANI"};
}  // namespace

// Inputs are queued with saisir and agir before editer() opens the editor. Each voir() adds one
// snapshot to instantanes().
class GesFormTest : public EditeurTest {
 protected:
  /// The eight To flags of a snapshot, in stored order.
  static std::string drapeaux(const Instantane& i, const char* genre) {
    std::string s;
    // Concatenates one character per party. For example, only VADR_STAG_DEST at "1" gives
    // "10000000".
    for (const char* p : kParties) s += i.valeur(std::string("VADR_") + p + "_" + genre);
    return s;
  }
};

TEST_F(GesFormTest, BranchesAreTheSalesEditorsWithDesigAfterCode) {
  Chaine id, mode("vVMCA"), requete;
  EvtParamVal evt{&id, &mode, &requete};
  // The program is created in viewing mode only to read its branch list, then destroyed right
  // away.
  Automate* p = host::create_program("VNTEMAIL-GES_FORM", &evt);
  std::vector<std::string> branches = p->branches();
  host::destroy_program(p);
  ASSERT_EQ(branches.size(), 24u);
  EXPECT_EQ(branches[4], "CODE");
  EXPECT_EQ(branches[5], "DESIG");
  EXPECT_EQ(branches.back(), "REMPLACE_UN_TAG");
  Automate* g = host::create_program("VNTEMAIL-GESTION", &evt);
  std::vector<std::string> gestion = g->branches();
  host::destroy_program(g);
  // With DESIG removed, the remaining list must equal GESTION's list exactly. GES_FORM therefore
  // adds only DESIG, placed right after CODE.
  branches.erase(branches.begin() + 5);
  EXPECT_EQ(branches, gestion);
}

TEST_F(GesFormTest, CodeSetsTheDesignationOfItsDocumentType) {
  struct Cas {
    const char* code;
    const char* desig;    // afterwards; the typed one is replaced
    bool variables;
    const char* message;
  } cas[] = {
      {"GENERAL_DIDACTIS", "Général", false, ""},
      {"ATTESTATION", "Les attestations de formation", true, ""},
      {"QUESTIONNAIRE", "Questionnaires évaluation stagiaires", true, ""},
      {"PRESENCE", "Les feuilles de présence", true, ""},
      {"CONVENTION", "Les conventions de formation", true, ""},
      {"SIGNALETIQUE", "Les fiches signalétiques", true, ""},
      {"INVITATION", "Les invitations", true, ""},
      {"LETTRE", "Lettres de mission aux animateurs", true, ""},
      {"QUESTANI", "Questionnaires d'évaluation aux animateurs", true, ""},
      {"QUESTIONNAIRE2", "Questionnaires évaluation stagiaires à froid", true, ""},
      {"VNTEFAC", "tapée", false, "Code incorrect"},
      {"attestation", "tapée", false, "Code incorrect"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.code);
    oublier();
    // DESIG is typed before CODE so the test can show that a valid code replaces the typed
    // designation and an invalid one leaves it alone.
    saisir("DESIG", "tapée");
    saisir("CODE", c.code);
    agir("CODE");
    voir();
    editer("GES_FORM", "", "cVMCA");
    ASSERT_EQ(instantanes().size(), 1u);
    const Instantane& i = instantane(0);
    // A rejected code is cleared. For example, lowercase "attestation" gives "" and "Code
    // incorrect", while DESIG stays "tapée".
    EXPECT_EQ(i.valeur("CODE"), c.message[0] ? "" : c.code);
    EXPECT_EQ(i.valeur("DESIG"), c.desig);
    // GENERAL_DIDACTIS is a valid code, yet it offers no variables.
    EXPECT_EQ(i.permis("BTN_VARPRED"), c.variables);
    EXPECT_EQ(i.permis("MENU_VAR_PRED"), c.variables);
    EXPECT_EQ(messages(), c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(GesFormTest, NewTemplateGetsItsDesignationAndTypeA) {
  saisir("CODE", "PRESENCE");
  agir("CODE");
  saisir("OBJET_EMAIL", "Feuille de présence");
  saisir("V_MESSMAIL", "Veuillez signer la feuille de présence ci-jointe.");
  // The To kind is checked first so the party flags can be set. STAG (position 0) plus ANI
  // (position 7) give DEST "10000001".
  saisir("VPREDEFINIE_DEST", "1");
  agir("VPREDEFINIE_DEST");
  saisir("VADR_STAG_DEST", "1");
  saisir("VADR_ANI_DEST", "1");
  agir("VALIDATION");
  EXPECT_EQ(editer("GES_FORM", "", "cVMCA"), "PRESENCE");
  EXPECT_EQ(stocke("PRESENCE", "DESIG"), "Les feuilles de présence");
  // TYPE "A" is stored even though it was never typed.
  EXPECT_EQ(stocke("PRESENCE", "TYPE"), "A");
  EXPECT_EQ(stocke("PRESENCE", "DEST"), "10000001");
  // The unchecked Cc and Bcc kinds are stored as eight zeros.
  EXPECT_EQ(stocke("PRESENCE", "DEST_COPIE"), "00000000");
  EXPECT_EQ(stocke("PRESENCE", "DEST_COPIE_CACHEE"), "00000000");
  EXPECT_EQ(stocke("PRESENCE", "MESSAGE_EMAIL"), "Veuillez signer la feuille de présence ci-jointe.");
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(GesFormTest, EightFlagsLoadAndSaveInTheirOrder) {
  struct Cas {
    const char* dest;
    const char* copie;
    const char* destCharge;
    const char* cases;
    const char* destApres;
  } cas[] = {
      {"00000001", "", "00000001", "100", "00000001"},
      {"10100110", "01000000", "10100110", "110", "10100110"},
      {"00000000", "00000000", "00000000", "000", "00000000"},
      // A sales-style five-character text: the last three parties are 0.
      {"10100", "", "10100000", "100", "10100000"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.dest);
    oublier();
    // The record is removed before it is written again, so each case loads only its own flags.
    retirer("ATTESTATION");
    modele("ATTESTATION", {{"DESIG", "Les attestations de formation"}, {"DEST", c.dest}, {"DEST_COPIE", c.copie},
                           {"TYPE", "A"}});
    voir();
    agir("VALIDATION");
    editer("GES_FORM", "ATTESTATION", "mVMCA");
    ASSERT_EQ(instantanes().size(), 1u);
    const Instantane& i = instantane(0);
    // A five-character text is padded to eight. For example, "10100" loads as "10100000".
    EXPECT_EQ(drapeaux(i, "DEST"), c.destCharge);
    // A kind checkbox is "1" when its text holds a 1. For example, "01000000" checks Cc, while ""
    // or all zeros leave it unchecked.
    EXPECT_EQ(i.valeur("VPREDEFINIE_DEST") + i.valeur("VPREDEFINIE_COPIE") + i.valeur("VPREDEFINIE_CACHEE"), c.cases);
    // A validation with no changes writes the flags back in eight-character form.
    EXPECT_EQ(stocke("ATTESTATION", "DEST"), c.destApres);
    EXPECT_EQ(stocke("ATTESTATION", "DEST_COPIE_CACHEE"), "00000000");
  }
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(GesFormTest, TrainerDocumentsOfferOnlyThePersonInChargeTheAssistantAndTheTrainer) {
  struct Cas {
    const char* code;
    bool stagiaires;  // parties 1 to 5 editable
  } cas[] = {{"LETTRE", false}, {"QUESTANI", false}, {"ATTESTATION", true}, {"CONVENTION", true}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.code);
    oublier();
    // The flags 11111000 set the first five parties, which a trainer document does not allow.
    modele(c.code, {{"DESIG", "x"}, {"DEST", "11111000"}, {"DEST_COPIE", "00000100"}, {"TYPE", "A"}});
    // Loaded: the kinds with a flag are checked, the parties follow the document.
    voir();
    // Unchecked then checked again: for a trainer document the five others are cleared.
    saisir("VPREDEFINIE_DEST", "0");
    agir("VPREDEFINIE_DEST");
    // STAG is set while the To kind is unchecked. Checking the kind again keeps that flag only for
    // non-trainer documents.
    saisir("VADR_STAG_DEST", "1");
    saisir("VPREDEFINIE_DEST", "1");
    agir("VPREDEFINIE_DEST");
    voir();
    editer("GES_FORM", c.code, "mVMCA");
    // Two snapshots are taken: one after loading and one after the kind is checked again.
    ASSERT_EQ(instantanes().size(), 2u);
    for (const Instantane& i : instantanes()) {
      for (int p = 0; p < 8; ++p) {
        const std::string n = std::string("VADR_") + kParties[p] + "_DEST";
        // For LETTRE and QUESTANI, only positions 5 to 7 are editable. ATTESTATION and CONVENTION
        // allow all eight.
        EXPECT_EQ(i.permis(n), p >= 5 || c.stagiaires) << n;
        const std::string cc = std::string("VADR_") + kParties[p] + "_COPIE";
        EXPECT_EQ(i.permis(cc), p >= 5 || c.stagiaires) << cc;
      }
      // The To kind is checked in both snapshots, so the free To address stays read-only.
      EXPECT_FALSE(i.permis("EMAIL_DEST"));
    }
    EXPECT_EQ(drapeaux(instantane(1), "DEST"), c.stagiaires ? "10000000" : "00000000");
    EXPECT_TRUE(instantane(1).permis("VADR_ANI_DEST"));
    // Closed without validation: the stored flags are those it had.
    EXPECT_EQ(stocke(c.code, "DEST"), "11111000");
  }
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(GesFormTest, TheDialogPicksFromTheTableOfTheDocument) {
  struct Cas {
    const char* code;
    const char* table;  // component handed when adding and when modifying
  } cas[] = {{"CONVENTION", "FORMA"}, {"SIGNALETIQUE", "FORMA"}, {"PRESENCE", "FORMA"},
             {"ATTESTATION", "LPERS"}, {"LETTRE", "LPERS"},      {"GENERAL_DIDACTIS", "LPERS"}};
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.code);
    oublier();
    // The dialog record is cleared so that exactly this case's two openings are counted.
    g_dialogues.clear();
    modele(c.code, {{"DESIG", "x"}, {"TYPE", "A"}, {"NOMTAG#1", "NOM"}, {"LIBELTAG#1", "Nom"},
                    {"CODECHAMPTAG#1", "LPERS->FORMA.NOM"}});
    // Only one answer is queued, and the add dialog uses it. The modify dialog that follows gets
    // no answer, so it cancels.
    g_reponses.push_back({"DATE", "Date de début", "FORMA.DATE_DEBUT"});
    agir("AJOUT_VAR_PRED");
    agir("MODVAR_PRED1");  // cancelled: given back unchanged
    agir("VALIDATION");
    editer("GES_FORM", c.code, "mVMCA");
    ASSERT_EQ(g_dialogues.size(), 2u);
    // The table comes first, then the name, label and field code, which are empty when adding.
    EXPECT_EQ(g_dialogues[0].recus, (std::vector<std::string>{c.table, "", "", ""}));
    // Modifying offers the same table (the template's code names none).
    EXPECT_EQ(g_dialogues[1].recus, (std::vector<std::string>{c.table, "NOM", "Nom", "LPERS->FORMA.NOM"}));
    // The added variable takes slot 2, after the existing variable 1.
    EXPECT_EQ(stocke(c.code, "NOMTAG", 2), "DATE");
    EXPECT_EQ(stocke(c.code, "CODECHAMPTAG", 2), "FORMA.DATE_DEBUT");
    EXPECT_EQ(stocke(c.code, "CODECHAMPTAG", 1), "LPERS->FORMA.NOM");
  }
  EXPECT_EQ(logged_errors(), "");
}

TEST_F(GesFormTest, ModifyingAVariableOffersTheFieldsOfTheTrainingTable) {
  // The real wizard and field picker: a modified variable of a certificate gets a trainee line field.
  const_cast<Module*>(host::Registry::instance().find("VNTEMAIL-AJOUT_VAR_PRED"))->fabrique =
      [](Evt* evt) -> Automate* { return hoteCreer<VNTEMAILAjout_var_pred>(evt); };
  modele("ATTESTATION", {{"DESIG", "Les attestations de formation"}, {"TYPE", "A"}, {"NOMTAG#1", "NOM"},
                         {"LIBELTAG#1", "Nom"}, {"CODECHAMPTAG#1", "LPERS->FORMA.NOM"}});
  ecran_.choisirContenant = "(";  // the first field the picker offers
  // This order is required: modify variable 1, pick a field, step through twice, confirm the
  // wizard with VALIDER, then save the template with VALIDATION.
  agir("MODVAR_PRED1");
  agir("CHOIX_CHAMP");
  agir("SUITE");
  agir("SUITE");
  agir("VALIDER");
  agir("VALIDATION");
  editer("GES_FORM", "ATTESTATION", "mVMCA");
  EXPECT_EQ(messages(), std::vector<std::string>{});
  const std::string champ = stocke("ATTESTATION", "CODECHAMPTAG", 1);
  // Calling rfind at position 0 tests only the prefix: the chosen field must belong to LPERS.
  EXPECT_EQ(champ.rfind("LPERS.", 0), 0u) << champ;
  // A modified variable keeps its code and designation.
  EXPECT_EQ(stocke("ATTESTATION", "NOMTAG", 1), "NOM");
  EXPECT_EQ(stocke("ATTESTATION", "LIBELTAG", 1), "Nom");
}
