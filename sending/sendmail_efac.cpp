// SENDMAIL on the e-invoice screen: the invoice handed to the invoice
// component instead of a mail, and the e-invoicing web page.
#include "sendmail.h"

void VNTEMAILSendmail::valid_efac(Evt* evt) {
  executerBranche(*this, "VALID_EFAC", evt, [&] {
    if (V_DESTINATAIRE.estVide()) {
      BoiteMessage("Vous devez indiquer une adresse mail destinataire");
      return;
    }
    if (V_DESTINATAIRE.contient(";")) {
      BoiteMessage("Vous devez indiquer une seule adresse mail destinataire");
      return;
    }
    Chaine MSG("MSG", this);
    // Only an explicit 1 counts as sent: a result the component never wrote stays 0,
    // and the PDF of an invoice that may not have left is never deleted.
    Double VRESULT("VRESULT", this, ACCES_LOCAL, 0);
    Ecran::curseur(1);
    Chaine libanim("LIBANIM"), progress("PROGRESS");
    brancheLocale("DEMARRE_ANIMATION", {&libanim, &progress});
    EvtParamRef envoi{&PIDENT_EDITION, &PREPERTOIREPDF, &PFICHIERJOINT, &V_DESTINATAIRE,
                      &VRESULT,        &MSG,            &V_LOGO,        &V_COPEFA};
    try {
      appelerProcedure("*", "VNTEFAC", "INTERFACE", "ENVOYER_EFACTURE", &envoi, -1);
    } catch (Exception* e) {
      // The animation is stopped and the failure shown below; the PDF stays.
      MSG = e->message();
      VRESULT = 0;
      signalerEchec(*this, "VALID_EFAC", evt, e);
    }
    brancheLocale("ARRETE_ANIMATION", {&libanim});
    Ecran::curseur(0);
    if (VRESULT != 1) {
      BoiteMessage("L'erreur ci-dessous a empêché l'envoi à Brenlow e-facture :@@" + MSG);
    } else if (VSAUVE == 0) {
      supprimerPdf();
    } else {
      classerPdf();
    }
    sortir(nullptr, 0);
  });
}

void VNTEMAILSendmail::efac_bout(Evt* evt) {
  executerBranche(*this, "EFAC_BOUT", evt, [&] {
    // The button is forbidden without the web-access right; a call by name is refused too.
    if (VDROIT_WEB == 0) return;
    Chaine base = Univers::memUrl();
    // Without a base address the page would be looked for as a file and silently not found.
    if (base.estVide()) {
      BoiteMessage("L'adresse web de l'hôte n'est pas réglée : la page de facturation électronique ne peut pas "
                   "être ouverte.");
      return;
    }
    Chaine VLIEN_WEB("VLIEN_WEB", this);
    VLIEN_WEB = base + "/kelvane/kelvane_v8/redirect.php?code=20080";
    Double VRESULTAT("VRESULTAT", this);
    VRESULTAT = static_cast<double>(ShellExecuteA(nullptr, "open", VLIEN_WEB.str(), "", "", 5));
  });
}
