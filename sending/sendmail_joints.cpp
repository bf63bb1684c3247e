// SENDMAIL: attachments and the document's PDF.
#include "sendmail.h"

void VNTEMAILSendmail::badd_joint(Evt* evt) {
  executerBranche(*this, "BADD_JOINT", evt, [&] {
    Chaine VFICHIERAJOINDRE("VFICHIERAJOINDRE", this);
    Chaine VREPFIC("VREPFIC", this);
    Entier VOK("VOK", this);
    VOK = BoiteOuvrirFichier("Sélectionnez le fichier à joindre au mail", VFICHIERAJOINDRE, VREPFIC,
                             {{"Tous les fichiers", "*.*"}});
    if (VOK != 1) return;
    // "|" separates the paths given to dispatch: such a path would come out as two wrong files.
    if (VFICHIERAJOINDRE.contient("|")) {
      BoiteMessage("Ce fichier ne peut pas être joint : son chemin contient le caractère \"|\".@" + VFICHIERAJOINDRE);
      return;
    }
    Chaine VNOMFICJOINT("VNOMFICJOINT", this);
    VNOMFICJOINT = VFICHIERAJOINDRE.sousChaine(VREPFIC.longueur() + 2);
    VLISTEJOINT = VLISTEJOINT + "\r\n" + VNOMFICJOINT;
    VLISTEFICJOINT = VLISTEFICJOINT + "|" + VFICHIERAJOINDRE;
    ecran().autorise("BINIT_JOINT");
    ecran().affiche("VLISTEJOINT");
  });
}

void VNTEMAILSendmail::binit_joint(Evt* evt) {
  executerBranche(*this, "BINIT_JOINT", evt, [&] {
    VLISTEJOINT = PFICHIERJOINT;
    VLISTEFICJOINT = cheminPdf();
    ecran().interdit("BINIT_JOINT");
    ecran().affiche("VLISTEJOINT");
  });
}

void VNTEMAILSendmail::bconsult(Evt* evt) {
  executerBranche(*this, "BCONSULT", evt, [&] {
    Double RESULTAT("RESULTAT", this);
    RESULTAT = static_cast<double>(ShellExecuteA(nullptr, "open", cheminPdf().str(), "", "", 5));
    if (RESULTAT <= 32) BoiteMessage("Aucun programme n'est associé au fichier :@" + PFICHIERJOINT);
  });
}
