// SENDMAIL: recipient pickers and the address lists.
#include "envoi_commun.h"
#include "sendmail.h"

namespace {

// A host value is turned into text by way of a Donnee.
Chaine texteDe(const Valeur& v) {
  Donnee d;
  d.affecter(v);
  return Chaine(d.texte());
}

}  // namespace

Chaine* VNTEMAILSendmail::listeCible() {
  // The index of the pressed button picks the list; with any other index nothing is added, but the
  // e-invoice correction and the redisplay still run.
  switch (indice()) {
    case 1: return &V_DESTINATAIRE;
    case 2: return &V_COPIE;
    case 3: return &V_COPIECACHEE;
    default: return nullptr;
  }
}

void VNTEMAILSendmail::choixIdentifiant(std::string_view branche, std::string_view composant,
                                        std::string_view procedure, std::string_view message, bool avecEfac,
                                        Evt* evt) {
  // The picker writes the chosen party's identifier into V_IDENT; that party's address identifier
  // then replaces it, and reading the address fills EMAIL.
  executerBranche(*this, branche, evt, [&] {
    Chaine V_IDENT("V_IDENT", this);
    int code = 0;
    if (avecEfac) {
      EvtParamRef e{&V_IDENT, &VREMPLACER, &V_EFAC};
      code = appelerProcedure("*", composant, "INTERFACE", procedure, &e, -1);
    } else {
      EvtParamRef e{&V_IDENT, &VREMPLACER};
      code = appelerProcedure("*", composant, "INTERFACE", procedure, &e, -1);
    }
    if (code == 1) return;  // cancelled
    lireInterface(composant);
    Table partie(this, "GESCOM", "I_" + std::string(composant));
    V_IDENT = texteDe(partie.lire("VNTADR_IDENT"));
    Chaine adresse(V_IDENT.str());
    EvtParamRef lecture{&adresse};
    appelerProcedure("*1", "VNTADR", "INTERFACE", "LECTURE", &lecture, -1);
    // A party without an email only shows the message; the lists are left unchanged.
    if (EMAIL.estVide()) {
      BoiteMessage(message, 0);
      return;
    }
    if (V_IDENT.estVide()) VREMPLACER = 1;
    // On an e-invoice the pick always replaces the To list, so that list holds a single address.
    if (avecEfac && V_EFAC != 0) VREMPLACER = 1;
    if (Chaine* liste = listeCible()) {
      Chaine email(EMAIL.texte());
      // PRENOM and NOM are joined here, but AJOUTER_EMAIL clears the name, so only the address is
      // added.
      Chaine desig = texteDe(partie.lire("PRENOM")) + " " + texteDe(partie.lire("NOM"));
      brancheLocale("AJOUTER_EMAIL", {liste, &VREMPLACER, &email, &desig});
    }
    if (avecEfac && V_EFAC != 0 && (V_DESTINATAIRE.contient(";") || V_DESTINATAIRE.contient("<")))
      brancheLocale("CORR_ADMAIL");
    afficherListes();
  });
}

void VNTEMAILSendmail::choixAdresse(std::string_view branche, std::string_view composant,
                                    std::string_view procedure, bool avecEfac, Evt* evt) {
  executerBranche(*this, branche, evt, [&] {
    Chaine VADR_MAIL("VADR_MAIL", this);
    int code = 0;
    if (avecEfac) {
      EvtParamRef e{&VADR_MAIL, &VREMPLACER, &V_EFAC};
      code = appelerProcedure("*", composant, "INTERFACE", procedure, &e, -1);
    } else {
      EvtParamRef e{&VADR_MAIL, &VREMPLACER};
      code = appelerProcedure("*", composant, "INTERFACE", procedure, &e, -1);
    }
    // The picker writes the address straight into VADR_MAIL; its answer 2 asks for the list to be
    // replaced and its answer 1 means cancelled.
    if (code == 2) VREMPLACER = 1;
    if (code == 1) return;  // cancelled
    if (avecEfac && V_EFAC != 0) VREMPLACER = 1;
    if (Chaine* liste = listeCible()) {
      Chaine desig;
      brancheLocale("AJOUTER_EMAIL", {liste, &VREMPLACER, &VADR_MAIL, &desig});
    }
    if (avecEfac && V_EFAC != 0 && (V_DESTINATAIRE.contient(";") || V_DESTINATAIRE.contient("<")))
      brancheLocale("CORR_ADMAIL");
    afficherListes();
  });
}

void VNTEMAILSendmail::client__1__3(Evt* evt) {
  choixAdresse("CLIENT__1__3", "VNTCLI", "CHOIX_CLIENT_EI", true, evt);
}
void VNTEMAILSendmail::cont__1__3(Evt* evt) {
  choixIdentifiant("CONT__1__3", "VNTCONTA", "CHOIX_CONTA", "Vous n'avez pas défini d'adresse email pour ce contact",
                   true, evt);
}
void VNTEMAILSendmail::contf__1__3(Evt* evt) {
  choixIdentifiant("CONTF__1__3", "QPRCONTA", "CHOIX_CONTA", "Vous n'avez pas défini d'adresse email pour ce contact",
                   false, evt);
}
void VNTEMAILSendmail::four__1__3(Evt* evt) { choixAdresse("FOUR__1__3", "VNTFOUR", "CHOIX_FOUR_EI", false, evt); }
void VNTEMAILSendmail::repr__1__3(Evt* evt) {
  choixIdentifiant("REPR__1__3", "VNTREPR", "CHOIX_REPR",
                   "Vous n'avez pas défini d'adresse email pour ce représentant", false, evt);
}
void VNTEMAILSendmail::appor__1__3(Evt* evt) {
  choixIdentifiant("APPOR__1__3", "VNTAPPOR", "CHOIX_APPOR", "Vous n'avez pas défini d'adresse email pour cet apporteur",
                   false, evt);
}
void VNTEMAILSendmail::acheteur__1__3(Evt* evt) {
  choixIdentifiant("ACHETEUR__1__3", "QPRREPR", "CHOIX_REPR", "Vous n'avez pas défini d'adresse email pour cet acheteur",
                   false, evt);
}
void VNTEMAILSendmail::demandeur__1__3(Evt* evt) {
  choixIdentifiant("DEMANDEUR__1__3", "QPRAPPOR", "CHOIX_APPOR",
                   "Vous n'avez pas défini d'adresse email pour ce demandeur", false, evt);
}

void VNTEMAILSendmail::ajouter_email(Evt* evt) {
  executerBranche(*this, "AJOUTER_EMAIL", evt, [&] {
    Chaine PLISTE("PLISTE", this);
    Entier PREMPLACER("PREMPLACER", this);
    Chaine PEMAIL("PEMAIL", this);
    Chaine PDESIG("PDESIG", this);
    if (evt && evt->nbParams() != 0) {
      evt->param(0, PLISTE, PARAM_ENTREE_SORTIE);
      evt->param(1, PREMPLACER);
      evt->param(2, PEMAIL);
      evt->param(3, PDESIG);
    }
    // envoi::ajouterEmail then appends to the list or replaces it, as PREMPLACER says.
    PDESIG = "";  // addresses are added bare
    envoi::ajouterEmail(PLISTE, PREMPLACER, PEMAIL);
  });
}

void VNTEMAILSendmail::corr_admail(Evt* evt) {
  executerBranche(*this, "CORR_ADMAIL", evt, [&] {
    Chaine VADR_CORR("VADR_CORR", this);
    // The text before the first ";" is kept; a bracket pair anywhere in the list then wins, so
    // "a@x; B <b@y>" becomes "b@y" and "<>" becomes empty.
    if (long pv = V_DESTINATAIRE.position(";"); pv != 0) VADR_CORR = V_DESTINATAIRE.sousChaine(1, pv - 1);
    long ouvre = V_DESTINATAIRE.position("<");
    long ferme = V_DESTINATAIRE.position(">");
    if (ouvre != 0 && ferme != 0) {
      VADR_CORR = ferme > ouvre + 1 ? V_DESTINATAIRE.sousChaine(ouvre + 1, ferme - 1) : Chaine("");
    }
    V_DESTINATAIRE = VADR_CORR;
  });
}
