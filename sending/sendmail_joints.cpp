// SENDMAIL: attachments and the document's PDF.
#include "envoi_commun.h"
#include "sendmail.h"

void VNTEMAILSendmail::badd_joint(Evt* evt) {
  // The name and the path are added to the two lists together, keeping them in step.
  executerBranche(*this, "BADD_JOINT", evt, [&] { envoi::joindreFichier(*this, VLISTEJOINT, VLISTEFICJOINT); });
}

void VNTEMAILSendmail::binit_joint(Evt* evt) {
  executerBranche(*this, "BINIT_JOINT", evt, [&] {
    // Both lists go back to holding only the document's PDF.
    envoi::reinitialiserJoints(*this, VLISTEJOINT, VLISTEFICJOINT, PFICHIERJOINT, cheminPdf());
  });
}

void VNTEMAILSendmail::bconsult(Evt* evt) {
  executerBranche(*this, "BCONSULT", evt, [&] { envoi::consulterPdf(*this, cheminPdf(), PFICHIERJOINT); });
}
