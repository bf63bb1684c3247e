/*
 * Exposes the INTERFACE program's procedures and forwards each call to a VNTEMAIL program. The
 * constructor binds VNTEMAIL_T to the GESCOM template table, with NOMTAG and CODECHAMPTAG as its
 * tag arrays, then registers every branch by the name callers use. Each branch runs inside
 * executerBranche under its own name. It copies the event's parameters into named variables only
 * when the event carries any, then hands them on through appelerModule or lancerModule. The
 * template-writing branches rely on ecrireModeles and the default template lists.
 */
#include "interface.h"

VNTEMAILInterface::VNTEMAILInterface(Evt* evt)
    : Bseinter(evt),
      VNTEMAIL_T(this, "GESCOM", "VNTEMAIL", "", 0, 1),
      NOMTAG("NOMTAG", VNTEMAIL_T, this),
      CODECHAMPTAG("CODECHAMPTAG", VNTEMAIL_T, this) {
  nomBase("GESCOM");
  // Callers reach a branch by the text given here, so that text, not the member's name, is what
  // must stay stable.
  addBranch("GES_FORM", &VNTEMAILInterface::ges_form);
  addBranch("INITIALISE_PARAMETRAGE", &VNTEMAILInterface::initialise_parametrage);
  addBranch("INIT_PAR_1001", &VNTEMAILInterface::init_par_1001);
  addBranch("INIT_PARAM_2806", &VNTEMAILInterface::init_param_2806);
  addBranch("INIT_PARAM_1038", &VNTEMAILInterface::init_param_1038);
  addBranch("ENVOYER_MAIL", &VNTEMAILInterface::envoyer_mail);
  addBranch("ENVOYER_MAIL_DIDACTIS", &VNTEMAILInterface::envoyer_mail_didactis);
  addBranch("INIT_PARAM_DIDACTIS", &VNTEMAILInterface::init_param_didactis);
  addBranch("INIT_PARAM_DIDACTIS_257", &VNTEMAILInterface::init_param_didactis_257);
  addBranch("INIT_PARAM_DIDACTIS_280", &VNTEMAILInterface::init_param_didactis_280);
  addBranch("INIT_PARAM_DIDACTIS_298", &VNTEMAILInterface::init_param_didactis_298);
  addBranch("ENVOI_MAIL", &VNTEMAILInterface::envoi_mail);
  addBranch("RETOURNE_TEXTE_INTERPRETABLE", &VNTEMAILInterface::retourne_texte_interpretable);
  addBranch("APERCU_MODELE", &VNTEMAILInterface::apercu_modele);
}

void VNTEMAILInterface::ges_form(Evt* evt) {
  executerBranche(*this, "GES_FORM", evt, [&] {
    Chaine PIDENT("PIDENT", this);
    Chaine P_MODE("P_MODE", this);
    Chaine PREQUETE_INITIALE("PREQUETE_INITIALE", this);
    // An event with no parameters leaves every variable at its initial value, and P_MODE then
    // falls back to "VMCAv" below.
    if (evt && evt->nbParams() != 0) {
      evt->param(0, PIDENT, PARAM_ENTREE_SORTIE);
      evt->param(1, P_MODE);
      evt->param(2, PREQUETE_INITIALE);
    }
    if (P_MODE.estVide()) P_MODE = "VMCAv";
    // With a nonzero call mode the editor gets an EvtParamVal, its own copy of the three values,
    // so PIDENT brings nothing back to this caller even though it is read in-out.
    if (evt && evt->modeAppel() != 0) {
      // Launched: the editor starts on its own, with its own copy of the parameters.
      lancerModule("", "VNTEMAIL", "GES_FORM",
                   hoteCreer<EvtParamVal>(std::initializer_list<const Donnee*>{&PIDENT, &P_MODE, &PREQUETE_INITIALE}));
      return;
    }
    // Otherwise the program runs on references, so a PIDENT it changes reaches the caller through
    // parameter 0.
    EvtParamRef e{&PIDENT, &P_MODE, &PREQUETE_INITIALE};
    appelerModule("", "VNTEMAIL", "GES_FORM", &e);
  });
}

void VNTEMAILInterface::envoyer_mail(Evt* evt) {
  executerBranche(*this, "ENVOYER_MAIL", evt, [&] {
    Chaine PREPERTOIREPDF("PREPERTOIREPDF", this);
    Chaine PFICHIERJOINT("PFICHIERJOINT", this);
    Chaine PNOMCOMPOSANT("PNOMCOMPOSANT", this);
    Chaine PIDENTEDITION("PIDENTEDITION", this);
    Entier PUI("PUI", this);
    Entier PEFAC_UNI("PEFAC_UNI", this);
    if (evt && evt->nbParams() != 0) {
      evt->param(0, PREPERTOIREPDF);
      evt->param(1, PFICHIERJOINT);
      evt->param(2, PNOMCOMPOSANT);
      evt->param(3, PIDENTEDITION);
      evt->param(4, PUI);
      evt->param(5, PEFAC_UNI);
    }
    EvtParamRef e{&PREPERTOIREPDF, &PFICHIERJOINT, &PNOMCOMPOSANT, &PIDENTEDITION, &PUI};
    appelerModule("", "VNTEMAIL", "SENDMAIL", &e);
  });
}

void VNTEMAILInterface::envoyer_mail_didactis(Evt* evt) {
  executerBranche(*this, "ENVOYER_MAIL_DIDACTIS", evt, [&] {
    Chaine PREPERTOIREPDF("PREPERTOIREPDF", this);
    Chaine PFICHIERJOINT("PFICHIERJOINT", this);
    Chaine PNOMCOMPOSANT("PNOMCOMPOSANT", this);
    Chaine PIDENTEDITION("PIDENTEDITION", this);
    Chaine PCODEANI("PCODEANI", this);
    if (evt && evt->nbParams() != 0) {
      evt->param(0, PREPERTOIREPDF);
      evt->param(1, PFICHIERJOINT);
      evt->param(2, PNOMCOMPOSANT);
      evt->param(3, PIDENTEDITION);
      evt->param(4, PCODEANI);
    }
    EvtParamRef e{&PREPERTOIREPDF, &PFICHIERJOINT, &PNOMCOMPOSANT, &PIDENTEDITION, &PCODEANI};
    // The four values shared with ENVOYER_MAIL, plus PCODEANI, go to SMAIL_FOR in the order they
    // were read.
    appelerModule("", "VNTEMAIL", "SMAIL_FOR", &e);
  });
}

void VNTEMAILInterface::envoi_mail(Evt* evt) {
  executerBranche(*this, "ENVOI_MAIL", evt, [&] {
    Entier ERR("ERR", this);
    Chaine PDESTINATAIRE("PDESTINATAIRE", this);
    Chaine PDESTCOPIE("PDESTCOPIE", this);
    Chaine PDESTCC("PDESTCC", this);
    Chaine POBJET("POBJET", this);
    Chaine PMESSAGE("PMESSAGE", this);
    Entier PACCUSE("PACCUSE", this);
    Entier PCONFIRM("PCONFIRM", this);
    Entier PPRIORITE("PPRIORITE", this);
    Chaine PLISTEJOINT("PLISTEJOINT", this);
    Entier PMODIFMAPI("PMODIFMAPI", this);
    Entier PVIA("PVIA", this);
    if (evt && evt->nbParams() != 0) {
      evt->param(0, PDESTINATAIRE);
      evt->param(1, PDESTCOPIE);
      evt->param(2, PDESTCC);
      evt->param(3, POBJET);
      evt->param(4, PMESSAGE);
      evt->param(5, PACCUSE);
      evt->param(6, PCONFIRM);
      evt->param(7, PPRIORITE);
      evt->param(8, PLISTEJOINT);
      evt->param(9, PMODIFMAPI);
      evt->param(10, PVIA);
    }
    // ERR leads the list, so each of the eleven event values sits one position later for
    // ENVOI_MAIL than in this branch's own parameters.
    EvtParamRef e{&ERR,      &PDESTINATAIRE, &PDESTCOPIE,  &PDESTCC,    &POBJET, &PMESSAGE,
                  &PACCUSE,  &PCONFIRM,      &PPRIORITE,   &PLISTEJOINT, &PMODIFMAPI, &PVIA};
    int code = appelerModule("", "VNTEMAIL", "ENVOI_MAIL", &e);
    // A dispatch that failed without setting ERR must not read as "sent".
    if (ERR == 0 && code != 0) ERR = code;
    // Example: ERR left at 0 with a return of 3 reports 3, and ERR set to 5 by the program reports
    // 5 whatever the return. Only both at 0 reports success.
    erreurMethode(static_cast<int>(ERR.entier()), evt);
  });
}
