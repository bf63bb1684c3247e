// SENDMAIL: confirmation, settings check, hand-off to dispatch, and the end
// of the PDF (deleted, filed, or left for the user).
#include "sendmail.h"

int VNTEMAILSendmail::classerPdf() {
  Chaine composant(PNOMCOMPOSANT.str()), ident(PIDENT_EDITION.str()), chemin = cheminPdf();
  EvtParamRef e{&composant, &ident, &chemin};
  int code = appelerProcedure("*", "SYSGED", "INTERFACE", "AJOUTER", &e, -1);
  // The PDF is the only copy left: say where it stays rather than lose track of it.
  if (code != 0) {
    BoiteMessage("Le fichier pdf n'a pas pu être classé dans la gestion documentaire. Il a été conservé ici :@" +
                 chemin);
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
    if (BoiteDialogue("Attention", "Vous avez choisi de lancer l'envoi du mail.@Confirmez-vous l'opération ?", 2,
                      {"1~Oui", "$0~Non", ""}) == 0) {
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
    Chaine MSG("MSG", this);
    if (VVIA == 1) {
      MSG = "Nous n'avons pas réussi à envoyer le mail avec votre logiciel de messagerie. Ce logiciel de messagerie "
            "est-il compatible MAPI?@@Si ce n'est pas le cas, vous devez sélectionner l'option envoi SMTP";
    } else {
      EvtParamRef texte{&MSG, &VERREUR};
      appelerProcedure("*", "SYSMAIL", "INTERFACE", "TEXTE_ERREUR", &texte, -1);
    }
    Chaine question = "L'erreur ci-dessous a empêché l'envoi du message :@@" + MSG +
                      "@@Souhaitez vous relancer l'envoi ou préférez vous abandonner le traitement et faire l'envoi "
                      "directement avec votre logiciel de messagerie ?@@Vous pourrez joindre à votre mail le fichier "
                      "pdf généré ci-dessous:@" +
                      cheminPdf();
    if (BoiteDialogue("Attention", question, 2, {"$0~Relancer", "1~Abandonner", ""}) == 0) {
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
    PERR = 0;
    if (VVIA != 2) return;
    if (!VSMTPADRESSE.estVide() && !VSMTPADREXP.estVide()) return;
    Chaine VMESS("VMESS", this);
    if (VSMTPADRESSE.estVide() && VSMTPADREXP.estVide()) {
      VMESS = "il manque le nom du serveur SMTP et l'adresse de l'expéditeur.";
    } else if (VSMTPADRESSE.estVide()) {
      VMESS = "il manque le nom du serveur SMTP.";
    } else {
      VMESS = "il manque l'adresse de l'expéditeur.";
    }
    long reponse = BoiteDialogue("Attention",
                                 "Le paramétrage pour l'envoi via SMTP est incorrect, " + VMESS +
                                     "@Souhaitez vous effectuer ce paramétrage maintenant ?",
                                 2, {"1~Oui", "$0~Non", ""});
    PERR = 1;  // edited or not, this validation does not send
    if (reponse != 1) return;
    EvtParamRef aucun(std::vector<Donnee*>{});
    appelerProcedure("*", "VNTPARAM", "INTERFACE", "PARAMETRER_SMTP", &aucun, -1);
    if (lireParametres()) brancheLocale("DEFAUT_VALEURS");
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
      if (BoiteDialogue("Attention",
                        "Vous avez choisi de sauver votre fichier pdf mais de ne pas l'envoyer.@Confirmez-vous "
                        "l'opération ?",
                        0x402, {"1~Oui", "$0~Non", ""}) == 1) {
        if (PNOMCOMPOSANT != "M_ATTFIS") classerPdf();
        Fenetre_simple::abandon(evt);
      } else {
        Message::nettoie();
      }
      return;
    }
    if (BoiteDialogue("Attention",
                      "Vous avez choisi d'abandonner l'envoi du mail. Le fichier pdf sera supprimé.@Confirmez-vous "
                      "l'opération ?",
                      2, {"1~Oui", "$0~Non", ""}) == 1) {
      supprimerPdf();
      Fenetre_simple::abandon(evt);
    } else {
      Message::nettoie();
    }
  });
}
