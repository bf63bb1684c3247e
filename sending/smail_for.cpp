// SMAIL_FOR: program data, registration, opening (INIT, DEBUT) and the route.
#include "smail_for.h"

#include "envoi_commun.h"

// Builds the send dialog for a training document's PDF. It declares each parameter and program
// variable under its screen name, and binds the settings, template and training tables with their
// fields. It maps every branch name the screen or brancheLocale can raise to its handler. INIT
// assigns the table bases and creates the component contexts before the host's own init. DEBUT
// then reads the company and the user's mail settings, applies the defaults, and fills the
// addresses, subject and message from the template. lireParametres is also called again by the
// settings check after the user changes settings, so the defaults can be reapplied.
VNTEMAILSmail_for::VNTEMAILSmail_for(Evt* evt)
    : Fenetre_simple(evt),
      PREPERTOIREPDF("PREPERTOIREPDF", this, ACCES_PROGRAMME),
      PFICHIERJOINT("PFICHIERJOINT", this, ACCES_PROGRAMME),
      PNOMCOMPOSANT("PNOMCOMPOSANT", this, ACCES_PROGRAMME),
      PIDENT_EDITION("PIDENT_EDITION", this, ACCES_PROGRAMME),
      PCODEANI("PCODEANI", this, ACCES_PROGRAMME),
      VMAIL("VMAIL", this, ACCES_PROGRAMME, 1),
      VVIA("VVIA", this, ACCES_PROGRAMME),
      VSAUVE("VSAUVE", this, ACCES_PROGRAMME),
      VDOCUMENT("VDOCUMENT", this, ACCES_PROGRAMME),
      VTABLE("VTABLE", this, ACCES_PROGRAMME),
      CPT_TENT("CPT_TENT", this, ACCES_PROGRAMME),
      V_DESTINATAIRE("V_DESTINATAIRE", this, ACCES_PROGRAMME),
      V_COPIE("V_COPIE", this, ACCES_PROGRAMME),
      V_COPIECACHEE("V_COPIECACHEE", this, ACCES_PROGRAMME),
      V_OBJET("V_OBJET", this, ACCES_PROGRAMME),
      V_MESSAGE("V_MESSAGE", this, ACCES_PROGRAMME),
      VMODIF("VMODIF", this, ACCES_PROGRAMME),
      VLISTEJOINT("VLISTEJOINT", this, ACCES_PROGRAMME),
      VLISTEFICJOINT("VLISTEFICJOINT", this, ACCES_PROGRAMME),
      VACCUSE("VACCUSE", this, ACCES_PROGRAMME),
      VCONFIRM("VCONFIRM", this, ACCES_PROGRAMME),
      VPRIORITE("VPRIORITE", this, ACCES_PROGRAMME, 3),
      VREMPLACER("VREMPLACER", this, ACCES_PROGRAMME),
      VSMTPADREXP("VSMTPADREXP", this, ACCES_PROGRAMME),
      VSMTPPROF("VSMTPPROF", this, ACCES_PROGRAMME),
      VSMTPMDP("VSMTPMDP", this, ACCES_PROGRAMME),
      VSMTPADRESSE("VSMTPADRESSE", this, ACCES_PROGRAMME),
      VSMTPPORT("VSMTPPORT", this, ACCES_PROGRAMME),
      VSMTPPRIORITE("VSMTPPRIORITE", this, ACCES_PROGRAMME),
      VMAPISMTP("VMAPISMTP", this, ACCES_PROGRAMME),
      VSMTPACCUSE("VSMTPACCUSE", this, ACCES_PROGRAMME),
      VSMTPCONFIRM("VSMTPCONFIRM", this, ACCES_PROGRAMME),
      PREF(this, "GESCOM", "PREF", "", 0, 1),
      PREF_CODE("CODE", PREF),
      INF1("INF1", PREF),
      INF2("INF2", PREF),
      INF3("INF3", PREF),
      INF4("INF4", PREF),
      INF5("INF5", PREF),
      INF6("INF6", PREF),
      INF7("INF7", PREF),
      INF8("INF8", PREF),
      INF9("INF9", PREF),
      I_VNTEMAIL(this, "GESCOM", "I_VNTEMAIL", "", 0, 1),
      CODE("CODE", I_VNTEMAIL),
      OBJET_EMAIL("OBJET_EMAIL", I_VNTEMAIL),
      MESSAGE_EMAIL("MESSAGE_EMAIL", I_VNTEMAIL),
      MESSAGE_EMAIL2("MESSAGE_EMAIL2", I_VNTEMAIL),
      MESSAGE_EMAIL3("MESSAGE_EMAIL3", I_VNTEMAIL),
      DEST("DEST", I_VNTEMAIL),
      EMAIL_DEST("EMAIL_DEST", I_VNTEMAIL),
      DEST_COPIE("DEST_COPIE", I_VNTEMAIL),
      EMAIL_DEST_COPIE("EMAIL_DEST_COPIE", I_VNTEMAIL),
      DEST_COPIE_CACHEE("DEST_COPIE_CACHEE", I_VNTEMAIL),
      EMAIL_DEST_CACHEE("EMAIL_DEST_CACHEE", I_VNTEMAIL),
      LPERS(this, "GESCOM", "LPERS", "", 0, 1),
      FORMA(this, "GESCOM", "FORMA", "", 0, 1),
      ANIMA(this, "GESCOM", "ANIMA", "", 0, 1),
      LIEU(this, "GESCOM", "LIEU", "", 0, 1),
      NATFOR(this, "GESCOM", "NATFOR", "", 0, 1),
      PARAMSOC(this, "GESCOM", "PARAMSOC", "", 0, 1),
      FORANI(this, "GESCOM", "FORANI", "", 0, 1),
      FORCLI(this, "GESCOM", "FORCLI", "", 0, 1),
      I_VNTSTE(this, "GESCOM", "I_VNTSTE", "", 0, 1),
      I_VNTCLI(this, "GESCOM", "I_VNTCLI", "", 0, 1),
      I_VNTCONTA(this, "GESCOM", "I_VNTCONTA", "", 0, 1),
      I_CONT_CLI(this, "GESCOM", "I_CONT_CLI", "", 0, 1),
      I_CLI_OPCA(this, "GESCOM", "I_CLI_OPCA", "", 0, 1),
      I_CONT_OPCA(this, "GESCOM", "I_CONT_OPCA", "", 0, 1),
      I_VNTADR(this, "GESCOM", "I_VNTADR", "", 0, 1),
      I_VNTARTIC(this, "GESCOM", "I_VNTARTIC", "", 0, 1),
      EMAIL("EMAIL", I_VNTADR) {
  nomBase("GESCOM");
  nomEcran("MAIL_FOR");
  addBranch("INIT", &VNTEMAILSmail_for::init);
  addBranch("DEBUT", &VNTEMAILSmail_for::debut);
  addBranch("DEFAUT_VALEURS", &VNTEMAILSmail_for::defaut_valeurs);
  addBranch("VVIA", &VNTEMAILSmail_for::vvia);
  addBranch("BCONSULT", &VNTEMAILSmail_for::bconsult);
  addBranch("VERIF_PAR", &VNTEMAILSmail_for::verif_par);
  addBranch("VALIDER", &VNTEMAILSmail_for::valider);
  addBranch("ABANDON", &VNTEMAILSmail_for::abandon);
  // The picker branches carry "(1,3)" in their names. listeCible maps the index 1, 2 or 3 of the
  // raising control to the To, Cc or Bcc list.
  addBranch("CLIENT(1,3)", &VNTEMAILSmail_for::client__1__3);
  addBranch("CONT(1,3)", &VNTEMAILSmail_for::cont__1__3);
  addBranch("ANIM(1,3)", &VNTEMAILSmail_for::anim__1__3);
  addBranch("AJOUTER_EMAIL", &VNTEMAILSmail_for::ajouter_email);
  addBranch("BADD_JOINT", &VNTEMAILSmail_for::badd_joint);
  addBranch("BINIT_JOINT", &VNTEMAILSmail_for::binit_joint);
  addBranch("REMPLIR_DEFAUT_ADR", &VNTEMAILSmail_for::remplir_defaut_adr);
  addBranch("DOCUMENT_FORM", &VNTEMAILSmail_for::document_form);
  addBranch("LECTURE_PRINC", &VNTEMAILSmail_for::lecture_princ);
  addBranch("LECTURE_EN_LIEN", &VNTEMAILSmail_for::lecture_en_lien);
  addBranch("DESTINATAIRE_DEFAUT", &VNTEMAILSmail_for::destinataire_defaut);
  addBranch("OBJET_DEFAUT", &VNTEMAILSmail_for::objet_defaut);
  addBranch("MESSAGE_DEFAUT", &VNTEMAILSmail_for::message_defaut);
  addBranch("MAJ_FLAG", &VNTEMAILSmail_for::maj_flag);
  // Parameters are positional: folder, file name, document kind, document key, trainer. They are
  // read only when the event carries some. Otherwise the five keep their initial values, and
  // document_form then matches no kind.
  if (evt && evt->nbParams() != 0) {
    evt->param(0, PREPERTOIREPDF);
    evt->param(1, PFICHIERJOINT);
    evt->param(2, PNOMCOMPOSANT);
    evt->param(3, PIDENT_EDITION);
    evt->param(4, PCODEANI);
  }
}

// The parameters travel by reference in an EvtParamRef, so a branch that writes an in/out
// parameter writes straight into the caller's variable. DESTINATAIRE_DEFAUT fills V_DESTINATAIRE
// this way. Empty base, module and interface names aim the call at this dialog's own branch, and
// the branch's error code is returned.
int VNTEMAILSmail_for::brancheLocale(std::string_view nom, std::initializer_list<Donnee*> params) {
  EvtParamRef e(params);
  return appelerProcedure("", "", "", nom, &e, 0);
}

void VNTEMAILSmail_for::init(Evt* evt) {
  executerBranche(*this, "INIT", evt, [&] {
    // Bases are assigned before DEBUT reads PREF and the training tables. PREF lives in "$$", and
    // the eight training tables live in "BP".
    PREF.base("$$");
    for (Table* t : {&LPERS, &FORMA, &ANIMA, &LIEU, &NATFOR, &PARAMSOC, &FORANI, &FORCLI}) t->base("BP");
    // These contexts back the CLI_OPCA, CONT_OPCA and CONT_CLI components that lecture_en_lien
    // reads through lire(). The two contact contexts share the VNTCONTA module.
    creerContexteComposant("VNTCLI", "CLI_OPCA", "");
    creerContexteComposant("VNTCONTA", "CONT_OPCA", "");
    creerContexteComposant("VNTCONTA", "CONT_CLI", "");
    Fenetre_simple::init(evt);
  });
}

bool VNTEMAILSmail_for::lireParametres() {
  // The settings key is the user name followed by "|EMAIL", so user ABC reads "ABC|EMAIL". A
  // nonzero read code returns false before anything is assigned, and the settings variables keep
  // what they held.
  if (PREF.lireCle("CODE", Univers::utilisateur() + "|EMAIL") != 0) return false;
  VSMTPADREXP = INF1.texte();
  // The route is reset first, so an INF2 other than "MAPI" or "SMTP" leaves it at 0 (unknown).
  // defaut_valeurs later turns 0 into SMTP.
  VMAPISMTP = 0;
  if (INF2 == "MAPI") VMAPISMTP = 1;
  if (INF2 == "SMTP") VMAPISMTP = 2;
  VSMTPPROF = INF3.texte();
  VSMTPMDP = INF4.texte();
  VSMTPADRESSE = INF5.texte();
  VSMTPPORT = INF6.texte();
  VSMTPPRIORITE = INF7.texte();
  VSMTPACCUSE = INF8;
  VSMTPCONFIRM = INF9;
  return true;
}

void VNTEMAILSmail_for::debut(Evt* evt) {
  executerBranche(*this, "DEBUT", evt, [&] {
    EvtParamRef societe(std::vector<Donnee*>{});
    // Reads the company through VNTSTE's LECTURE procedure with an empty parameter list.
    appelerProcedure("*1", "VNTSTE", "INTERFACE", "LECTURE", &societe, -1);
    // With criteria cleared, the first PARAMSOC record is taken as the parameter record. Its
    // MAPIMODIF and SAUVEPDF give VMODIF (edit before a MAPI dispatch) and VSAUVE (file the PDF
    // after sending).
    PARAMSOC.effacerCriteres();
    PARAMSOC.premier();
    VMODIF = Entier(PARAMSOC.lire("MAPIMODIF").entier);
    VSAUVE = Entier(PARAMSOC.lire("SAUVEPDF").entier);
    // The result is ignored. Without a settings record, the defaults below still run on whatever
    // the settings variables hold.
    lireParametres();
    brancheLocale("DEFAUT_VALEURS");
    ecran().interdit("BINIT_JOINT");  // nothing to reset yet
    Fenetre_simple::debut(evt);
    // Addresses, subject and message are filled after the host's debut, and the affiche that
    // follows shows them.
    brancheLocale("REMPLIR_DEFAUT_ADR");
    ecran().affiche();
  });
}

void VNTEMAILSmail_for::defaut_valeurs(Evt* evt) {
  executerBranche(*this, "DEFAUT_VALEURS", evt, [&] {
    // Copies the settings defaults into the editable fields. With INF2 set to "X", for example,
    // VMAPISMTP is 0, so VVIA becomes 2 (SMTP). The VVIA branch then shows the controls for that
    // route.
    VACCUSE = VSMTPACCUSE;
    VCONFIRM = VSMTPCONFIRM;
    VVIA = VMAPISMTP;
    VPRIORITE = VSMTPPRIORITE;
    if (VVIA == 0) VVIA = 2;
    brancheLocale("VVIA");
  });
}

void VNTEMAILSmail_for::vvia(Evt* evt) {
  executerBranche(*this, "VVIA", evt, [&] { envoi::afficherVoie(*this, VVIA.entier()); });
}

// List display is delegated to the shared envoi helpers, which work on this dialog's fields.
void VNTEMAILSmail_for::afficherListes() { envoi::afficherListes(*this); }
