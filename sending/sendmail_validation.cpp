// SENDMAIL: confirmation, settings check, hand-off to dispatch, and the end
// of the PDF (deleted, filed, or left for the user).
#include "envoi_commun.h"
#include "sendmail.h"

int VNTEMAILSendmail::classerPdf() {
  Chaine composant(PNOMCOMPOSANT.str()), ident(PIDENT_EDITION.str()), chemin = cheminPdf();
  EvtParamRef e{&composant, &ident, &chemin};
  int code = appelerProcedure("*", "SYSGED", "INTERFACE", "AJOUTER", &e, -1);
  // The PDF is the only copy left: say where it stays rather than lose track of it.
  if (code != 0) {
    BoiteMessage(envoi::kPdfNonClasse + chemin);
    return code;
  }
  // The store holds a durable copy once AJOUTER has answered 0: the original is
  // consumed here, so that it is not left behind as a second, untracked copy.
  supprimerPdf();
  return 0;
}

int VNTEMAILSendmail::supprimerPdf() { return Munlink(cheminPdf().str()); }

void VNTEMAILSendmail::valider(Evt* evt) {
  executerBranche(*this, "VALIDER", evt, [&] {
    if (!envoi::confirmerEnvoi(*this)) {
      Message::nettoie();
      return;
    }
    Entier VERREUR("VERREUR", this);
    brancheLocale("VERIF_PAR", {&VERREUR});
    if (VERREUR != 0) {
      controler("");
      rejeter(evt);
      return;
    }
    EvtParamRef envoi{&VERREUR, &V_DESTINATAIRE, &V_COPIE, &V_COPIECACHEE, &V_OBJET, &V_MESSAGE,
                      &VACCUSE, &VCONFIRM,       &VPRIORITE, &VLISTEFICJOINT, &VMODIF, &VVIA};
    int code = appelerModule("", "VNTEMAIL", "ENVOI_MAIL", &envoi);
    // A dispatch that failed without writing its error must not count as sent:
    // the PDF would be deleted for a mail that never left.
    if (VERREUR == 0 && code != 0) VERREUR = code;
    if (VERREUR == 0) {
      if (VSAUVE == 0) {
        supprimerPdf();
      } else if (PNOMCOMPOSANT != "M_ATTFIS") {
        classerPdf();
      }
      sortir(nullptr, 0);
      return;
    }
    if (envoi::relancerEnvoi(*this, envoi::texteEchec(*this, VVIA, VERREUR), cheminPdf())) {
      controler("");
      rejeter(evt);
      return;
    }
    sortir(nullptr, 0);  // the PDF stays where it is, for the user to attach by hand
  });
}

void VNTEMAILSendmail::verif_par(Evt* evt) {
  executerBranche(*this, "VERIF_PAR", evt, [&] {
    Entier PERR("PERR", this);
    if (evt && evt->nbParams() != 0) evt->param(0, PERR, PARAM_ENTREE_SORTIE);
    bool modifies = false;
    PERR = envoi::verifierParametres(*this, VVIA, VSMTPADRESSE, VSMTPADREXP, modifies);
    if (modifies && lireParametres()) brancheLocale("DEFAUT_VALEURS");
  });
}

void VNTEMAILSendmail::abandon(Evt* evt) {
  executerBranche(*this, "ABANDON", evt, [&] {
    if (V_EFAC != 0) {
      // The invoice was not sent: its PDF may be the only copy, so it is never deleted here.
      if (VSAUVE == 1) {
        classerPdf();
      } else {
        BoiteMessage("La facture n'a pas été envoyée. Le fichier pdf a été conservé ici :@" + cheminPdf());
      }
      Fenetre_simple::abandon(evt);
      return;
    }
    if (VSAUVE == 1) {
      if (BoiteDialogue("Attention", envoi::kConfirmerSauvegarde, 0x402, {"1~Oui", "$0~Non", ""}) == 1) {
        if (PNOMCOMPOSANT != "M_ATTFIS") classerPdf();
        Fenetre_simple::abandon(evt);
      } else {
        Message::nettoie();
      }
      return;
    }
    if (BoiteDialogue("Attention", envoi::kConfirmerAbandon, 2, {"1~Oui", "$0~Non", ""}) == 1) {
      supprimerPdf();
      Fenetre_simple::abandon(evt);
    } else {
      Message::nettoie();
    }
  });
}
