// SMAIL_FOR: recipient pickers (client, contact, trainer), the address lists and attachments.
#include "envoi_commun.h"
#include "smail_for.h"

// Handles the pickers that add a client, contact or trainer address to the To, Cc or Bcc list
// chosen by the raising control's index, plus the attachment and PDF buttons. Each picker asks a
// chooser for an address and may set VREMPLACER so that the target list is replaced. It then
// passes the list by reference to AJOUTER_EMAIL and redisplays the lists. For an index outside 1
// to 3 nothing is added, but the lists are still redisplayed. Attachment and consultation buttons
// delegate to the shared envoi helpers, which work on the two attachment lists and the PDF path.
Chaine* VNTEMAILSmail_for::listeCible() {
  switch (indice()) {
    case 1: return &V_DESTINATAIRE;
    case 2: return &V_COPIE;
    case 3: return &V_COPIECACHEE;
    default: return nullptr;
  }
}

void VNTEMAILSmail_for::client__1__3(Evt* evt) {
  executerBranche(*this, "CLIENT__1__3", evt, [&] {
    Chaine VADR_MAIL("VADR_MAIL", this);
    EvtParamRef e{&VADR_MAIL, &VREMPLACER};
    // The chooser's code 1 cancels, and code 2 forces the target list to be replaced.
    int code = appelerProcedure("*", "VNTCLI", "INTERFACE", "CHOIX_CLIENT_EI", &e, -1);
    if (code == 2) VREMPLACER = 1;
    if (code == 1) return;  // cancelled
    if (Chaine* liste = listeCible()) {
      Chaine desig;
      brancheLocale("AJOUTER_EMAIL", {liste, &VREMPLACER, &VADR_MAIL, &desig});
    }
    afficherListes();
  });
}

void VNTEMAILSmail_for::cont__1__3(Evt* evt) {
  executerBranche(*this, "CONT__1__3", evt, [&] {
    Chaine V_IDENT("V_IDENT", this);
    EvtParamRef e{&V_IDENT, &VREMPLACER};
    if (appelerProcedure("*", "VNTCONTA", "INTERFACE", "CHOIX_CONTA", &e, -1) == 1) return;  // cancelled
    lireInterface("VNTCONTA");
    // V_IDENT now holds the chosen contact's address record, which gives the e-mail through
    // adresse().
    V_IDENT = Chaine(I_VNTCONTA.lire("VNTADR_IDENT").texte);
    Chaine email = adresse(V_IDENT);
    if (email.estVide()) {
      BoiteMessage("Vous n'avez pas défini d'adresse email pour ce contact", 0);
      return;
    }
    if (V_IDENT.estVide()) VREMPLACER = 1;
    if (Chaine* liste = listeCible()) {
      Chaine desig = Chaine(I_VNTCONTA.lire("PRENOM").texte) + " " + Chaine(I_VNTCONTA.lire("NOM").texte);
      brancheLocale("AJOUTER_EMAIL", {liste, &VREMPLACER, &email, &desig});
    }
    afficherListes();
  });
}

void VNTEMAILSmail_for::anim__1__3(Evt* evt) {
  executerBranche(*this, "ANIM__1__3", evt, [&] {
    Chaine VCOANI("VCOANI", this);
    Chaine V_RETOUR("V_RETOUR", this);
    EvtParamRef e{&VCOANI, &V_RETOUR, &VREMPLACER};
    appelerModule("DIDACTI1", "SAIBASE", "CHOISIR_ANIMA_PDF", &e);
    // V_RETOUR "1" means the chooser was cancelled.
    if (V_RETOUR == "1") return;  // cancelled
    if (!VCOANI.estVide()) {
      if (ANIMA.lireCle("COANI", VCOANI) != 0) {
        BoiteMessage("Animateur <" + VCOANI + "> inconnu");
        return;
      }
      if (Chaine(ANIMA.lire("EMAIL").texte).estVide()) {
        BoiteMessage("Vous n'avez pas défini d'adresse email pour cet animateur");
        return;
      }
    } else {
      // An empty choice clears ANIMA, so the e-mail read below is empty and the target list is
      // replaced with nothing.
      ANIMA.vider();
      VREMPLACER = 1;  // the target list is replaced by an empty address
    }
    if (Chaine* liste = listeCible()) {
      Chaine email(ANIMA.lire("EMAIL").texte);
      Chaine desig = Chaine(ANIMA.lire("PRNOM").texte) + " " + Chaine(ANIMA.lire("NOM").texte);
      brancheLocale("AJOUTER_EMAIL", {liste, &VREMPLACER, &email, &desig});
    }
    afficherListes();
  });
}

void VNTEMAILSmail_for::ajouter_email(Evt* evt) {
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
    PDESIG = "";  // addresses are added bare
    envoi::ajouterEmail(PLISTE, PREMPLACER, PEMAIL);
  });
}

void VNTEMAILSmail_for::badd_joint(Evt* evt) {
  executerBranche(*this, "BADD_JOINT", evt, [&] { envoi::joindreFichier(*this, VLISTEJOINT, VLISTEFICJOINT); });
}

void VNTEMAILSmail_for::binit_joint(Evt* evt) {
  executerBranche(*this, "BINIT_JOINT", evt, [&] {
    // Puts the attachment lists back to the PDF alone, using the same name and path as at opening.
    envoi::reinitialiserJoints(*this, VLISTEJOINT, VLISTEFICJOINT, PFICHIERJOINT, cheminPdf());
  });
}

void VNTEMAILSmail_for::bconsult(Evt* evt) {
  executerBranche(*this, "BCONSULT", evt, [&] { envoi::consulterPdf(*this, cheminPdf(), PFICHIERJOINT); });
}
