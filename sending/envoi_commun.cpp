// What the two send dialogs do alike.
#include "envoi_commun.h"

namespace envoi {

// When remplacer is 1 the list becomes email. Otherwise a ";" is added before email only when the
// list is neither empty nor already ends with one. For example, "a@x" plus "b@y" gives "a@x;b@y",
// and so does "a@x;" plus "b@y". A result of exactly " <>" is emptied.
void ajouterEmail(Chaine& liste, long remplacer, const Chaine& email) {
  if (remplacer == 1) {
    liste = email;
  } else {
    if (!liste.estVide() && liste.droite(1) != ";") liste += ";";
    liste += email;
  }
  if (liste == " <>") liste = "";
}

void joindreFichier(Automate& dialogue, Chaine& noms, Chaine& chemins) {
  Chaine VFICHIERAJOINDRE("VFICHIERAJOINDRE", &dialogue);
  Chaine VREPFIC("VREPFIC", &dialogue);
  Entier VOK("VOK", &dialogue);
  VOK = dialogue.BoiteOuvrirFichier("Sélectionnez le fichier à joindre au mail", VFICHIERAJOINDRE, VREPFIC,
                                    {{"Tous les fichiers", "*.*"}});
  // Any answer but 1 from the file box leaves both lists untouched.
  if (VOK != 1) return;
  // "|" separates the paths given to dispatch: such a path would come out as two wrong files.
  if (VFICHIERAJOINDRE.contient("|")) {
    dialogue.BoiteMessage("Ce fichier ne peut pas être joint : son chemin contient le caractère \"|\".@" +
                          VFICHIERAJOINDRE);
    return;
  }
  Chaine VNOMFICJOINT("VNOMFICJOINT", &dialogue);
  // sousChaine counts from 1, so starting at the directory's length plus 2 skips the directory and
  // one separator. Directory "C:\docs" (7) with "C:\docs\a.pdf" gives "a.pdf".
  VNOMFICJOINT = VFICHIERAJOINDRE.sousChaine(VREPFIC.longueur() + 2);
  // Names are joined with line breaks for display and paths with "|" for dispatch, one entry each
  // per file.
  noms = noms + "\r\n" + VNOMFICJOINT;
  chemins = chemins + "|" + VFICHIERAJOINDRE;
  // Enables BINIT_JOINT, which reinitialiserJoints disables again.
  dialogue.ecran().autorise("BINIT_JOINT");
  dialogue.ecran().affiche("VLISTEJOINT");
}

// Both lists go back to the given values, not to empty, and are redisplayed.
void reinitialiserJoints(Automate& dialogue, Chaine& noms, Chaine& chemins, const Chaine& nom, const Chaine& chemin) {
  noms = nom;
  chemins = chemin;
  dialogue.ecran().interdit("BINIT_JOINT");
  dialogue.ecran().affiche("VLISTEJOINT");
}

void afficherVoie(Automate& dialogue, long via) {
  // via 1 disables G_SMTP and enables VMODIF; any other value reverses both.
  if (via == 1) {
    dialogue.ecran().interdit("G_SMTP");
    dialogue.ecran().autorise("VMODIF");
  } else {
    dialogue.ecran().autorise("G_SMTP");
    dialogue.ecran().interdit("VMODIF");
  }
  dialogue.ecran().affiche("G_PARENV");
  dialogue.ecran().affiche("G_SMTP");
}

void afficherListes(Automate& dialogue) {
  dialogue.ecran().affiche("V_DESTINATAIRE");
  dialogue.ecran().affiche("V_COPIE");
  dialogue.ecran().affiche("V_COPIECACHEE");
}

void consulterPdf(Automate& dialogue, const Chaine& chemin, const Chaine& nom) {
  Double RESULTAT("RESULTAT", &dialogue);
  // ShellExecuteA opens the file with its associated program; a result of 32 or less means it
  // failed.
  RESULTAT = static_cast<double>(ShellExecuteA(nullptr, "open", chemin.str(), "", "", 5));
  if (RESULTAT <= 32) dialogue.BoiteMessage("Aucun programme n'est associé au fichier :@" + nom);
}

bool confirmerEnvoi(Automate& dialogue) {
  // True for any answer but 0.
  return dialogue.BoiteDialogue("Attention", kConfirmerEnvoi, 2, {"1~Oui", "$0~Non", ""}) != 0;
}

Chaine texteEchec(Automate& dialogue, long via, Entier& code) {
  Chaine MSG("MSG", &dialogue);
  // For via 1 the text is the fixed kEchecMapi. Any other via asks SYSMAIL to turn code into MSG.
  if (via == 1) {
    MSG = kEchecMapi;
  } else {
    EvtParamRef texte{&MSG, &code};
    dialogue.appelerProcedure("*", "SYSMAIL", "INTERFACE", "TEXTE_ERREUR", &texte, -1);
  }
  return Chaine(MSG.str());
}

bool relancerEnvoi(Automate& dialogue, const Chaine& erreur, const Chaine& cheminPdf) {
  Chaine question = "L'erreur ci-dessous a empêché l'envoi du message :@@" + erreur +
                    "@@Souhaitez vous relancer l'envoi ou préférez vous abandonner le traitement et faire l'envoi "
                    "directement avec votre logiciel de messagerie ?@@Vous pourrez joindre à votre mail le fichier "
                    "pdf généré ci-dessous:@" +
                    cheminPdf;
  // True only when the answer is 0. The PDF path is shown so the file can be attached by hand.
  return dialogue.BoiteDialogue("Attention", question, 2, {"$0~Relancer", "1~Abandonner", ""}) == 0;
}

int verifierParametres(Automate& dialogue, long via, const Chaine& serveur, const Chaine& expediteur,
                       bool& modifies) {
  modifies = false;
  // Only via 2 is checked. Any other via, or via 2 with both server and sender set, returns 0 with
  // modifies false.
  if (via != 2) return 0;
  if (!serveur.estVide() && !expediteur.estVide()) return 0;
  Chaine VMESS("VMESS", &dialogue);
  if (serveur.estVide() && expediteur.estVide()) {
    VMESS = "il manque le nom du serveur SMTP et l'adresse de l'expéditeur.";
  } else if (serveur.estVide()) {
    VMESS = "il manque le nom du serveur SMTP.";
  } else {
    VMESS = "il manque l'adresse de l'expéditeur.";
  }
  long reponse = dialogue.BoiteDialogue("Attention",
                                        "Le paramétrage pour l'envoi via SMTP est incorrect, " + VMESS +
                                            "@Souhaitez vous effectuer ce paramétrage maintenant ?",
                                        2, {"1~Oui", "$0~Non", ""});
  // Example: via 2 with a server but no sender shows the missing-sender message. Any answer but 1
  // returns 1 with nothing edited; 1 opens PARAMETRER_SMTP, sets modifies and still returns 1.
  if (reponse != 1) return 1;
  EvtParamRef aucun(std::vector<Donnee*>{});
  dialogue.appelerProcedure("*", "VNTPARAM", "INTERFACE", "PARAMETRER_SMTP", &aucun, -1);
  modifies = true;
  return 1;  // edited or not, this validation does not send
}

}  // namespace envoi
