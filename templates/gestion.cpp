// GESTION: what differs from the training editor, the code checked against the
// component catalogue of the application GESCOM.
#include "gestion.h"

#include "host_services.h"

// Five parties, and the component and application tables of GESCOM, with the fields the code check
// reads from them.
VNTEMAILGestion::VNTEMAILGestion(Evt* evt)
    : EditeurModele(evt, {"SOCIETE", "FACT", "CONTA", "REPR", "APPOR"}, false),
      I_SYSCOMPO(this, "GESCOM", "I_SYSCOMPO", "", 0, 1),
      SYSAPPLI_IDENT("SYSAPPLI_IDENT", I_SYSCOMPO),
      COMPO_DESIG("DESIG", I_SYSCOMPO),
      I_SYSAPPLI(this, "GESCOM", "I_SYSAPPLI", "", 0, 1),
      APPLI_CODE("CODE", I_SYSAPPLI) {
  nomEcran("GESTION");
}

void VNTEMAILGestion::code(Evt* evt) {
  executerBranche(*this, "CODE", evt, [&] {
    const Chaine code(CODE);
    // An empty code is left alone, with no catalogue read and no message.
    if (code.str().empty()) return;
    if (code == "GENERAL") {
      if (!ctrlDebutModif()) return;
      DESIG = "Paramétrage général";
      accesVariables(false);
      return;
    }
    // The catalogue is looked up with the key composantDuCode derives from the typed code, not
    // with the code itself.
    VCODE_COMPO = composantDuCode(code);
    int indicateur = 0;
    {
      EvtParamRef e{&VCODE_COMPO};
      indicateur = appelerProcedure(services::BASE_LECTURE, services::syscompo::COMPOSANT, services::PROGRAMME,
                                    services::LECTURE_CODE, &e, services::DRAPEAU);
    }
    // The application is read only when the component was found; indicateur 0 means found at each
    // step.
    if (indicateur == 0) {
      EvtParamRef e{&SYSAPPLI_IDENT};
      indicateur = appelerProcedure(services::BASE_LECTURE, services::sysappli::COMPOSANT, services::PROGRAMME,
                                    services::LECTURE, &e, services::DRAPEAU);
      // A component found under another application counts as missing, so it gets the same message
      // as an unknown one.
      if (indicateur == 0 && !(APPLI_CODE == "GESCOM")) indicateur = 1;
    }
    // Checked after both reads but before CODE or DESIG is written; on refusal nothing changes.
    if (!ctrlDebutModif()) return;
    if (indicateur == 0) {
      // A variant (code with a suffix) keeps the designation the user typed.
      if (!code.contient("_")) DESIG = COMPO_DESIG;
      accesVariables(true);
    } else {
      CODE = "";
      BoiteMessage("Code de composant inexistant en GESCOM");
      accesVariables(false);
    }
  });
}
