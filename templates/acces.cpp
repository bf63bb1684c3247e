/*
 * Lists the mail templates of the VNTEMAIL table and opens the template editor in view, modify or
 * create mode. VNBENREG keeps the record count taken at deactivation, with -1 meaning never
 * deactivated. On reactivation the list is redisplayed when the count is unchanged and read again
 * otherwise. The optional PTYPE parameter selects the GES_FORM editor procedure instead of
 * GESTION. GERER and MODIFIER are enabled only while the list has rows.
 */
#include "acces.h"

VNTEMAILAcces::VNTEMAILAcces(Evt* evt)
    : Bseacc(evt),
      VNBENREG("VNBENREG", this, ACCES_PROGRAMME, -1),
      VCODE("VCODE", this, ACCES_PROGRAMME),
      PTYPE("PTYPE", this, ACCES_PROGRAMME) {
  nomBase("GESCOM");
  nomTable("VNTEMAIL");
  nomEcran("ACCES");
  filtre(1);
  addBranch("DEBUT_ACTIVATION", &VNTEMAILAcces::debut_activation);
  addBranch("FIN_ACTIVATION", &VNTEMAILAcces::fin_activation);
  addBranch("GERER", &VNTEMAILAcces::gerer);
  addBranch("LST_CHOIX", &VNTEMAILAcces::lst_choix);
  addBranch("MODIFIER", &VNTEMAILAcces::modifier);
  addBranch("CREER", &VNTEMAILAcces::creer);
  addBranch("LST_LISTE_VIDE", &VNTEMAILAcces::lst_liste_vide);
  addBranch("LST_LISTE_PLEINE", &VNTEMAILAcces::lst_liste_pleine);
  if (evt && evt->nbParams() != 0) evt->param(0, PTYPE);
}

void VNTEMAILAcces::debut_activation(Evt* evt) {
  executerBranche(*this, "DEBUT_ACTIVATION", evt, [&] {
    // Never deactivated yet: the list is as it was read.
    if (VNBENREG == -1) return;
    if (VNBENREG == static_cast<long long>(nombreEnregistrements())) {
      // Templates only changed: redisplay.
      rafraichir();
      ecran().affiche("LST");
    } else {
      // Templates added or removed while an editor was open: read the list again.
      relire(5, "A");
      ecran().fonction("LST", 20);
    }
    // After either refresh, the own branch ACTUALISER_ITEMS is called with an empty InfoCode
    // value.
    EvtParamVal e{InfoCode{}};
    appelerProcedure("", "", "", "ACTUALISER_ITEMS", &e, 0);
  });
}

void VNTEMAILAcces::fin_activation(Evt* evt) {
  // The count is stored for the comparison made at the next activation.
  executerBranche(*this, "FIN_ACTIVATION", evt, [&] { VNBENREG = static_cast<double>(nombreEnregistrements()); });
}

void VNTEMAILAcces::gerer(Evt* evt) {
  executerBranche(*this, "GERER", evt, [&] { lst_choix(evt); });
}

void VNTEMAILAcces::lst_choix(Evt* evt) {
  executerBranche(*this, "LST_CHOIX", evt, [&] { ouvrirEditeur("vVMCA"); });
}

void VNTEMAILAcces::modifier(Evt* evt) {
  executerBranche(*this, "MODIFIER", evt, [&] { ouvrirEditeur("mVMCA"); });
}

void VNTEMAILAcces::creer(Evt* evt) {
  executerBranche(*this, "CREER", evt, [&] { ouvrirEditeur("cVMCA"); });
}

void VNTEMAILAcces::lst_liste_vide(Evt* evt) {
  executerBranche(*this, "LST_LISTE_VIDE", evt, [&] { commandes(false); });
}

void VNTEMAILAcces::lst_liste_pleine(Evt* evt) {
  executerBranche(*this, "LST_LISTE_PLEINE", evt, [&] { commandes(true); });
}

void VNTEMAILAcces::ouvrirEditeur(const char* mode) {
  Chaine VFILTRE("VFILTRE", this);
  // The editor browses the templates that the list shows.
  if (filtre() != 0) VFILTRE = requete();
  Chaine IDENT("IDENT", this, ACCES_LOCAL, identifiant());
  Chaine VMODE("VMODE", this, ACCES_LOCAL, mode);
  // An empty PTYPE selects the GESTION procedure; any other value selects GES_FORM.
  const char* procedure = PTYPE.estVide() ? "GESTION" : "GES_FORM";
  lancerProcedure("*", "VNTEMAIL", "INTERFACE", procedure,
                  hoteCreer<EvtParamVal>(std::initializer_list<const Donnee*>{&IDENT, &VMODE, &VFILTRE}));
}

void VNTEMAILAcces::commandes(bool permises) {
  for (const char* commande : {"GERER", "MODIFIER"}) {
    if (permises) {
      ecran().autorise(commande);
    } else {
      ecran().interdit(commande);
    }
  }
}
