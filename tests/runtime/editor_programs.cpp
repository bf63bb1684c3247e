/*
 * Defines the two programs of the test library TESTGES and registers them. Each constructor names
 * base GESCOM, table VNTEMAIL and a screen, then maps branch names to member handlers with
 * addBranch. Each handler runs its work inside executerBranche under the same branch name and
 * appends a word to TRACE, so a test can read back the order in which the host called the hooks.
 * TestEditeur binds caller parameters 2 and 3 to PREQUETE_RECUE and TRACE. TestListe binds
 * parameter 0 to TRACE and launches TESTGES-EDITEUR from OUVRIR. TestGesChargement records both as
 * modules through Registre.
 */
#include "editor_programs.h"

TestEditeur::TestEditeur(Evt* evt)
    : Bsegestion(evt),
      TRACE("TRACE", this, ACCES_PROGRAMME),
      PREQUETE_RECUE("PREQUETE_RECUE", this, ACCES_PROGRAMME),
      VNTEMAIL(this, "GESCOM", "VNTEMAIL"),
      CODE("CODE", VNTEMAIL),
      DESIG("DESIG", VNTEMAIL) {
  nomBase("GESCOM");
  nomTable("VNTEMAIL");
  nomEcran("TEDIT");
  addBranch("INIT", &TestEditeur::init);
  addBranch("DEBUT_FICHE", &TestEditeur::debut_fiche);
  addBranch("DEBUT_MODIFICATION", &TestEditeur::debut_modification);
  addBranch("DEBUT_VISUALISATION", &TestEditeur::debut_visualisation);
  addBranch("DEBUT_CREATION", &TestEditeur::debut_creation);
  addBranch("VALIDATION", &TestEditeur::validation);
  addBranch("MARQUER", &TestEditeur::marquer);
  // Parameters 0 and 1 are not read here. The request in parameter 2 is bound only when the caller
  // passed at least three parameters, so shorter calls leave PREQUETE_RECUE as constructed.
  if (evt && evt->nbParams() > 2) evt->param(2, PREQUETE_RECUE);
  // PARAM_ENTREE_SORTIE ties TRACE to parameter 3 in both directions, which is how the caller gets
  // the hook trace back.
  if (evt && evt->nbParams() > 3) evt->param(3, TRACE, PARAM_ENTREE_SORTIE);
}

void TestEditeur::init(Evt* evt) {
  executerBranche(*this, "INIT", evt, [&] {
    // The received request is applied before the base init runs, so the base starts with it in
    // place.
    requete(PREQUETE_RECUE);
    Bsegestion::init(evt);
  });
}
void TestEditeur::debut_fiche(Evt* evt) {
  // The mode goes in as a single character, followed by the current CODE: for example, mode 'V'
  // with code "X1" appends "fiche V X1,".
  executerBranche(*this, "DEBUT_FICHE", evt, [&] { TRACE += "fiche " + std::string(1, mode()) + " " + CODE.texte() + ","; });
}
void TestEditeur::debut_creation(Evt* evt) {
  executerBranche(*this, "DEBUT_CREATION", evt, [&] {
    // The base hook runs before the word is appended, as in modification and visualisation;
    // validation appends first instead.
    Bsegestion::debut_creation(evt);
    TRACE += "creation,";
  });
}
void TestEditeur::debut_modification(Evt* evt) {
  executerBranche(*this, "DEBUT_MODIFICATION", evt, [&] {
    Bsegestion::debut_modification(evt);
    TRACE += "modification,";
  });
}
void TestEditeur::debut_visualisation(Evt* evt) {
  executerBranche(*this, "DEBUT_VISUALISATION", evt, [&] {
    Bsegestion::debut_visualisation(evt);
    TRACE += "visualisation,";
  });
}
void TestEditeur::validation(Evt* evt) {
  executerBranche(*this, "VALIDATION", evt, [&] {
    // Appended before the base validation runs, the reverse of the other base hooks.
    TRACE += "validation,";
    Bsegestion::validation(evt);
  });
}
void TestEditeur::marquer(Evt* evt) {
  executerBranche(*this, "MARQUER", evt, [&] {
    EvtParamVal e{InfoCode{}};
    // CTRL_DEBUT_MODIF decides whether the change may go ahead. Any non-zero code leaves DESIG
    // untouched and records the refusal.
    if (appelerProcedure("", "", "", "CTRL_DEBUT_MODIF", &e, 0) != 0) {
      TRACE += "marquer refusé,";
      return;
    }
    DESIG = "Marqué";
    TRACE += "marquer,";
  });
}

TestListe::TestListe(Evt* evt) : Bseacc(evt), TRACE("TRACE", this, ACCES_PROGRAMME) {
  nomBase("GESCOM");
  nomTable("VNTEMAIL");
  nomEcran("TLISTE");
  // Filtering is switched on here; ouvrir later reads it to decide whether to pass the request on.
  filtre(1);
  addBranch("DEBUT_ACTIVATION", &TestListe::debut_activation);
  addBranch("FIN_ACTIVATION", &TestListe::fin_activation);
  addBranch("LST_LISTE_VIDE", &TestListe::lst_liste_vide);
  addBranch("LST_LISTE_PLEINE", &TestListe::lst_liste_pleine);
  addBranch("OUVRIR", &TestListe::ouvrir);
  if (evt && evt->nbParams() > 0) evt->param(0, TRACE, PARAM_ENTREE_SORTIE);
}
void TestListe::debut_activation(Evt* evt) {
  // Records the number of records at activation: with three records, this appends "activation 3,".
  executerBranche(*this, "DEBUT_ACTIVATION", evt, [&] { TRACE += "activation " + std::to_string(nombreEnregistrements()) + ","; });
}
void TestListe::fin_activation(Evt* evt) {
  executerBranche(*this, "FIN_ACTIVATION", evt, [&] { TRACE += "desactivation,"; });
}
void TestListe::lst_liste_vide(Evt* evt) {
  executerBranche(*this, "LST_LISTE_VIDE", evt, [&] { TRACE += "vide,"; });
}
void TestListe::lst_liste_pleine(Evt* evt) {
  executerBranche(*this, "LST_LISTE_PLEINE", evt, [&] { TRACE += "pleine,"; });
}
void TestListe::ouvrir(Evt* evt) {
  executerBranche(*this, "OUVRIR", evt, [&] {
    Chaine ident = identifiant();
    // Passed unchanged as the editor's mode parameter.
    Chaine mode("mVMCA");
    // With filtering off, an empty text is sent; otherwise the list's current request is sent.
    Chaine filtreTexte(filtre() != 0 ? requete() : std::string());
    // The order ident, mode, request fills the editor's parameters 0 to 2, and its constructor
    // reads the request from position 2.
    lancerModule("", "TESTGES", "EDITEUR",
                 hoteCreer<EvtParamVal>(std::initializer_list<const Donnee*>{&ident, &mode, &filtreTexte}));
    TRACE += "ouvrir " + ident.str() + ",";
  });
}

namespace {
template <class P>
Automate* fabriquer(Evt* evt) {
  return hoteCreer<P>(evt);
}
}  // namespace

bool TestGesChargement() {
  Registre::enregistrer(Global{"TESTGES", "TESTGES"});
  // Only the two Module results feed the returned flag, so a refused program makes the load fail,
  // while the Global and Source results are ignored.
  bool ok = Registre::enregistrer(Module{"", "TESTGES-EDITEUR", fabriquer<TestEditeur>, false, ""});
  ok &= Registre::enregistrer(Module{"", "TESTGES-LISTE", fabriquer<TestListe>, false, ""});
  Registre::enregistrer(Source{"TESTGES", 0});
  return ok;
}

// Has nothing to undo.
void TestGesDechargement() {}
