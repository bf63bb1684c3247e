// SMAIL_FOR: confirmation, settings check, hand-off to dispatch, the end of the PDF
// (deleted, filed under the course, or left for the user) and the sent marks.
#include "envoi_commun.h"
#include "smail_for.h"

namespace {

// The mail has left: the user must not send it again because the mark is missing.
constexpr const char* kNonMarque =
    "Le document a bien été envoyé, mais il n'a pas pu être marqué comme envoyé dans le suivi de la formation."
    "@Ne le renvoyez pas : marquez-le comme envoyé vous-même.";

}  // namespace

int VNTEMAILSmail_for::classerPdf() {
  Chaine composant("FORMA"), cours(FORMA.lire("COFOR").texte), chemin = cheminPdf();
  EvtParamRef e{&composant, &cours, &chemin};
  int code = appelerProcedure("*", "SYSGED", "INTERFACE", "AJOUTER", &e, -1);
  // The PDF is the only copy left: say where it stays rather than lose track of it.
  if (code != 0) {
    BoiteMessage(envoi::kPdfNonClasse + chemin);
    return code;
  }
  // The store holds a durable copy: the original is consumed, not left as a second copy.
  supprimerPdf();
  return 0;
}

int VNTEMAILSmail_for::supprimerPdf() { return Munlink(cheminPdf().str()); }

void VNTEMAILSmail_for::verif_par(Evt* evt) {
  executerBranche(*this, "VERIF_PAR", evt, [&] {
    Entier PERR("PERR", this);
    if (evt && evt->nbParams() != 0) evt->param(0, PERR, PARAM_ENTREE_SORTIE);
    bool modifies = false;
    PERR = envoi::verifierParametres(*this, VVIA, VSMTPADRESSE, VSMTPADREXP, modifies);
    if (modifies && lireParametres()) brancheLocale("DEFAUT_VALEURS");
  });
}

void VNTEMAILSmail_for::valider(Evt* evt) {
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
    // A dispatch that failed without writing its error must not count as sent.
    if (VERREUR == 0 && code != 0) VERREUR = code;
    if (VERREUR == 0) {
      if (VSAUVE == 0) {
        supprimerPdf();
      } else {
        classerPdf();
      }
      if (brancheLocale("MAJ_FLAG") != 0) BoiteMessage(kNonMarque);
      sortir(nullptr, 0);
      return;
    }
    Chaine MSG = envoi::texteEchec(*this, VVIA, VERREUR);
    if (envoi::relancerEnvoi(*this, MSG, cheminPdf())) {
      controler("");
      rejeter(evt);
      return;
    }
    sortir(nullptr, 0);  // the PDF stays where it is, for the user to attach by hand
  });
}

void VNTEMAILSmail_for::abandon(Evt* evt) {
  executerBranche(*this, "ABANDON", evt, [&] {
    if (VSAUVE == 1) {
      if (BoiteDialogue("Attention", envoi::kConfirmerSauvegarde, 0x402, {"1~Oui", "$0~Non", ""}) == 1) {
        classerPdf();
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

int VNTEMAILSmail_for::marquer(Table& table, std::string_view champ, bool avecDate) {
  Chaine cle(table.lire("COFOR").texte);
  if (cle.estVide()) return 0;  // no document was read: nothing to mark
  // Read again just before writing, so that a change made meanwhile is not written over.
  int lu = table.lireCle("COFOR", cle);
  if (lu == 1) return 0;
  if (lu != 0) return lu;
  table.ecrire(champ, 0, Entier(1).valeur());
  if (avecDate) table.ecrire("DATE_ENV_QF1", 0, Date::dateCourante().valeur());
  return table.modifier();
}

int VNTEMAILSmail_for::marquerLien(Table& table, std::string_view champCode, const Chaine& cofor, const Chaine& code,
                                   std::string_view drapeau) {
  int lu = table.lireCle("INDEX1", cofor + "|" + code);
  if (lu == 0) {
    table.ecrire(drapeau, 0, Entier(1).valeur());
    return table.modifier();
  }
  if (lu != 1) return 0;  // neither found nor absent: left alone
  table.vider();
  table.ecrire("COFOR", 0, cofor.valeur());
  table.ecrire(champCode, 0, code.valeur());
  table.ecrire(drapeau, 0, Entier(1).valeur());
  table.preparer();
  return table.creer();  // the table derives INDEX1 from COFOR and the code
}

void VNTEMAILSmail_for::maj_flag(Evt* evt) {
  executerBranche(*this, "MAJ_FLAG", evt, [&] {
    erreurMethode(1, evt);  // stays so when a host failure stops the branch
    int code = 0;
    Chaine cours(FORMA.lire("COFOR").texte);
    if (PNOMCOMPOSANT == "CONVENTION") {
      code = marquerLien(FORCLI, "VNTCLI_CODE", cours, Chaine(I_VNTCLI.lire("CODE").texte), "FLAG_C");
    } else if (PNOMCOMPOSANT == "LETTRE") {
      code = marquerLien(FORANI, "COANI", PIDENT_EDITION, PCODEANI, "FLAG_L");
    } else if (PNOMCOMPOSANT == "QUESTANI") {
      code = marquerLien(FORANI, "COANI", PIDENT_EDITION, PCODEANI, "FLAG_Q");
    } else if (PNOMCOMPOSANT == "PRESENCE") {
      code = marquer(FORMA, "FLAG_F");
    } else if (PNOMCOMPOSANT == "SIGNALETIQUE") {
      code = marquer(FORMA, "FLAG_S");
    } else if (PNOMCOMPOSANT == "ATTESTATION") {
      code = marquer(LPERS, "FLAG_A");
    } else if (PNOMCOMPOSANT == "INVITATION") {
      code = marquer(LPERS, "FLAG_I");
    } else if (PNOMCOMPOSANT == "QUESTIONNAIRE") {
      code = marquer(LPERS, "FLAG_Q");
    } else if (PNOMCOMPOSANT == "QUESTIONNAIRE2") {
      code = marquer(LPERS, "FLAG_Q2", true);
    }
    erreurMethode(code, evt);
  });
}
