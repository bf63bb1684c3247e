/*
 * Runs a three-page wizard that collects a predefined variable's field, code and designation and
 * hands them back to its caller through in-out parameters. The constructor binds the caller's
 * parameters and registers each branch. DEBUT keeps the received values and opens P1. SUITE checks
 * the current page's value before moving on through allerPage, which updates page_ and runs the
 * entering branch P1, P2 or P3 that sets the buttons. CHOIX_CHAMP fills the field from a picker
 * and may propose a code and designation, and ABANDON puts the received values back.
 */
#include "ajout_var_pred.h"

#include "host_services.h"

VNTEMAILAjout_var_pred::VNTEMAILAjout_var_pred(Evt* evt)
    : Traitecr(evt),
      CODE_COMPO("CODE_COMPO", this, ACCES_PROGRAMME),
      VCODE("VCODE", this, ACCES_PROGRAMME),
      VLIBEL("VLIBEL", this, ACCES_PROGRAMME),
      VCHAMP("VCHAMP", this, ACCES_PROGRAMME),
      VOLDCODE("VOLDCODE", this, ACCES_PROGRAMME),
      VOLDLIBEL("VOLDLIBEL", this, ACCES_PROGRAMME),
      VOLDCHAMP("VOLDCHAMP", this, ACCES_PROGRAMME) {
  nomBase("GESCOM");
  nomEcran("ADDVARPR");
  addBranch("DEBUT", &VNTEMAILAjout_var_pred::debut);
  addBranch("ABANDON", &VNTEMAILAjout_var_pred::abandon);
  addBranch("VALID", &VNTEMAILAjout_var_pred::valid);
  addBranch("VALIDER", &VNTEMAILAjout_var_pred::valider);
  addBranch("SUITE", &VNTEMAILAjout_var_pred::suite);
  addBranch("RETOUR", &VNTEMAILAjout_var_pred::retour);
  addBranch("RETOURN", &VNTEMAILAjout_var_pred::retourn);
  addBranch("P1", &VNTEMAILAjout_var_pred::p1);
  addBranch("P2", &VNTEMAILAjout_var_pred::p2);
  addBranch("P3", &VNTEMAILAjout_var_pred::p3);
  addBranch("CHOIX_CHAMP", &VNTEMAILAjout_var_pred::choix_champ);
  addBranch("CTRL_CHOISIR", &VNTEMAILAjout_var_pred::ctrl_choisir);
  // Only the component is input-only; the code, designation and field are written back to the
  // caller when the wizard ends.
  if (evt && evt->nbParams() != 0) {
    evt->param(0, CODE_COMPO);
    evt->param(1, VCODE, PARAM_ENTREE_SORTIE);
    evt->param(2, VLIBEL, PARAM_ENTREE_SORTIE);
    evt->param(3, VCHAMP, PARAM_ENTREE_SORTIE);
  }
}

void VNTEMAILAjout_var_pred::brancheLocale(std::string_view nom) {
  EvtParamVal e{InfoCode{}};
  appelerProcedure("", "", "", nom, &e, 0);
}

void VNTEMAILAjout_var_pred::refuser(std::string_view message, std::string_view champ, Evt* evt) {
  BoiteMessage(message);
  controler(champ);
  rejeter(evt);
}

void VNTEMAILAjout_var_pred::allerPage(std::string_view page) {
  // The page being left is hidden while page_ still names it; page_ changes before the entering
  // branch, so the next SUITE or RETOUR acts on the new page.
  ecran().cacher(page_);
  ecran().rendreVisible(page);
  page_ = std::string(page);
  ecran().fonction(page, 25);  // make it the current page of "GRP_ONGLET"
  brancheLocale(page);
}

void VNTEMAILAjout_var_pred::debut(Evt* evt) {
  executerBranche(*this, "DEBUT", evt, [&] {
    ecran().cacher("VALIDER");
    ecran().cacher("RETOUR");
    ecran().cacher("P2");
    ecran().cacher("P3");
    ecran().rendreVisible("P1");
    page_ = "P1";
    // Kept as received: ABANDON restores them, and CHOIX_CHAMP proposes a code or designation only
    // where the received one is empty.
    VOLDCODE = VCODE;
    VOLDLIBEL = VLIBEL;
    VOLDCHAMP = VCHAMP;
    Traitecr::debut(evt);
    brancheLocale("P1");
  });
}

void VNTEMAILAjout_var_pred::p1(Evt* evt) {
  executerBranche(*this, "P1", evt, [&] {
    // P1 has no way back and no VALIDER, so it only goes forward through SUITE.
    ecran().cacher("VALIDER");
    ecran().cacher("RETOUR");
    ecran().rendreVisible("SUITE");
    // The general template has no document table to pick from.
    if (CODE_COMPO == "GENERAL") ecran().interdit("CHOIX_CHAMP");
    ecran().affiche("VCHAMP");
  });
}

void VNTEMAILAjout_var_pred::p2(Evt* evt) {
  executerBranche(*this, "P2", evt, [&] {
    ecran().cacher("VALIDER");
    ecran().rendreVisible("RETOUR");
    ecran().rendreVisible("SUITE");
    ecran().affiche("VCODE");
  });
}

void VNTEMAILAjout_var_pred::p3(Evt* evt) {
  executerBranche(*this, "P3", evt, [&] {
    ecran().cacher("SUITE");
    ecran().rendreVisible("VALIDER");
    ecran().rendreVisible("RETOUR");
    ecran().affiche("VLIBEL");
  });
}

void VNTEMAILAjout_var_pred::suite(Evt* evt) {
  executerBranche(*this, "SUITE", evt, [&] {
    // Each page checks only its own value; on P2 with VCODE empty, for example, the wizard stays
    // on P2 with the code field focused.
    if (page_ == "P1") {
      if (VCHAMP.estVide()) {
        refuser("Vous devez indiquer le champ de la table qui correspond à votre variable prédéfinie avant de "
                "poursuivre.",
                "VCHAMP", evt);
        return;
      }
      allerPage("P2");
    } else if (page_ == "P2") {
      if (VCODE.estVide()) {
        refuser("Vous devez définir un code pour votre variable prédéfinie avant de poursuivre.", "VCODE", evt);
        return;
      }
      allerPage("P3");
    } else {
      if (VLIBEL.estVide()) {
        refuser("Vous devez donner une désignation à votre variable prédéfinie avant de valider.", "VLIBEL", evt);
        return;
      }
      sortir(evt, 0);
    }
  });
}

// Finishing always goes through the last page's check.
void VNTEMAILAjout_var_pred::valid(Evt* evt) {
  executerBranche(*this, "VALID", evt, [&] { brancheLocale("SUITE"); });
}

void VNTEMAILAjout_var_pred::valider(Evt* evt) {
  executerBranche(*this, "VALIDER", evt, [&] { brancheLocale("SUITE"); });
}

void VNTEMAILAjout_var_pred::retour(Evt* evt) {
  // P2 goes back to P1, P3 to P2.
  executerBranche(*this, "RETOUR", evt, [&] { allerPage(page_ == "P2" ? "P1" : "P2"); });
}

void VNTEMAILAjout_var_pred::retourn(Evt* evt) {
  executerBranche(*this, "RETOURN", evt, [&] { allerPage(page_ == "P2" ? "P1" : "P2"); });
}

void VNTEMAILAjout_var_pred::abandon(Evt* evt) {
  executerBranche(*this, "ABANDON", evt, [&] {
    // Restored before the base's cancel so the in-out parameters carry back what they received;
    // for a new variable that is an empty code.
    VCODE = VOLDCODE;
    VLIBEL = VOLDLIBEL;
    VCHAMP = VOLDCHAMP;
    Traitecr::abandon(evt);
  });
}

void VNTEMAILAjout_var_pred::ctrl_choisir(Evt* evt) {
  executerBranche(*this, "CTRL_CHOISIR", evt, [&] {
    Chaine PCONTROLE("PCONTROLE", this);
    // Compared in upper case, so "vchamp" opens the picker too.
    if (evt && evt->nbParams() != 0) evt->param(0, PCONTROLE);
    // The wizard has no consultation mode: the picker is always open to it.
    if (PCONTROLE.majuscules() == "VCHAMP") brancheLocale("CHOIX_CHAMP");
  });
}

void VNTEMAILAjout_var_pred::choix_champ(Evt* evt) {
  executerBranche(*this, "CHOIX_CHAMP", evt, [&] {
    Chaine PBASE("PBASE", this);
    Chaine PTABLE("PTABLE", this);
    // FORMA and LPERS are BP tables named like the component, and M_ATTFIS is taken as is. Any
    // other component gives GESCOM table "I_" plus its code, so "VNTEFAC" gives "I_VNTEFAC".
    if (CODE_COMPO == "FORMA" || CODE_COMPO == "LPERS") {
      PBASE = "BP";
      PTABLE = CODE_COMPO;
    } else if (CODE_COMPO == "M_ATTFIS") {
      PBASE = "GESCOM";
      PTABLE = "M_ATTFIS";
    } else {
      PBASE = "GESCOM";
      PTABLE = "I_" + CODE_COMPO;
    }
    Chaine PCHAMP("PCHAMP", this);
    Chaine PLIBEL("PLIBEL", this);
    EvtParamRef e{&PBASE, &PTABLE, &PCHAMP, &PLIBEL};
    // A nonzero return leaves the field, code and designation unchanged.
    if (appelerProcedure(services::BASE_APPEL, services::syschamp::COMPOSANT, services::PROGRAMME,
                         services::syschamp::CHOIX_CHAMPS_MONO, &e, services::DRAPEAU) != 0)
      return;
    VCHAMP = PCHAMP;
    // Only for a new variable: the code proposed is the text after the first ".", so
    // "I_VNTEFAC.NUMERO_DOC" (point at 10) gives "NUMERO_DOC". A field without "." is taken whole.
    if (VOLDCODE.estVide()) {
      long point = VCHAMP.position(".");
      VCODE = point == 0 ? Chaine(VCHAMP) : VCHAMP.sousChaine(point + 1);
    }
    // The picker's label is likewise offered only when no designation was received.
    if (VOLDLIBEL.estVide()) VLIBEL = PLIBEL;
    ecran().affiche("VCHAMP");
  });
}
