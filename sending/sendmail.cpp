// SENDMAIL: program data, registration, opening (INIT, DEBUT) and the route.
#include "sendmail.h"

#include "envoi_commun.h"

#include "host_services.h"

// VMAIL starts at 1 and VPRIORITE at 3. INF1 to INF9 of PREF hold the user's mail settings read by
// lireParametres(). Client, supplier, purchasing-party and M_ATTFIS tables are bound for the sales
// and purchasing recipients.
VNTEMAILSendmail::VNTEMAILSendmail(Evt* evt)
    : Fenetre_simple(evt),
      PREPERTOIREPDF("PREPERTOIREPDF", this, ACCES_PROGRAMME),
      PFICHIERJOINT("PFICHIERJOINT", this, ACCES_PROGRAMME),
      PNOMCOMPOSANT("PNOMCOMPOSANT", this, ACCES_PROGRAMME),
      PIDENT_EDITION("PIDENT_EDITION", this, ACCES_PROGRAMME),
      PUI("PUI", this, ACCES_PROGRAMME),
      VMAIL("VMAIL", this, ACCES_PROGRAMME, 1),
      VVIA("VVIA", this, ACCES_PROGRAMME),
      VSAUVE("VSAUVE", this, ACCES_PROGRAMME),
      VDOCUMENT("VDOCUMENT", this, ACCES_PROGRAMME),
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
      V_EFAC("V_EFAC", this, ACCES_PROGRAMME),
      V_LOGO("V_LOGO", this, ACCES_PROGRAMME),
      VDROIT_WEB("VDROIT_WEB", this, ACCES_PROGRAMME),
      V_COPEFA("V_COPEFA", this, ACCES_PROGRAMME),
      VANNEE("VANNEE", this, ACCES_PROGRAMME),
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
      I_VNTSTE(this, "GESCOM", "I_VNTSTE", "", 0, 1),
      MAPIMODIF("MAPIMODIF", I_VNTSTE),
      SAUVEPDF("SAUVEPDF", I_VNTSTE),
      I_SYSDROIT(this, "GESCOM", "I_SYSDROIT", "", 0, 1),
      DROITS("DROITS", I_SYSDROIT),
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
      I_VNTCLI(this, "GESCOM", "I_VNTCLI", "", 0, 1),
      CLI_VNTADRL_IDENT("VNTADRL_IDENT", I_VNTCLI),
      CLI_VNTADRF_IDENT("VNTADRF_IDENT", I_VNTCLI),
      CLI_VNTCONTA_IDENT("VNTCONTA_IDENT", I_VNTCLI),
      CLI_VNTREPR_IDENT("VNTREPR_IDENT", I_VNTCLI),
      CLI_VNTAPPOR_IDENT("VNTAPPOR_IDENT", I_VNTCLI),
      I_VNTFOUR(this, "GESCOM", "I_VNTFOUR", "", 0, 1),
      FOUR_VNTADR_IDENT("VNTADR_IDENT", I_VNTFOUR),
      FOUR_VNTADRR_IDENT("VNTADRR_IDENT", I_VNTFOUR),
      FOUR_QPRCONTA_IDENT("QPRCONTA_IDENT", I_VNTFOUR),
      FOUR_QPRREPR_IDENT("QPRREPR_IDENT", I_VNTFOUR),
      FOUR_QPRAPPOR_IDENT("QPRAPPOR_IDENT", I_VNTFOUR),
      I_VNTCONTA(this, "GESCOM", "I_VNTCONTA", "", 0, 1),
      I_VNTREPR(this, "GESCOM", "I_VNTREPR", "", 0, 1),
      I_VNTAPPOR(this, "GESCOM", "I_VNTAPPOR", "", 0, 1),
      I_QPRCONTA(this, "GESCOM", "I_QPRCONTA", "", 0, 1),
      I_QPRREPR(this, "GESCOM", "I_QPRREPR", "", 0, 1),
      I_QPRAPPOR(this, "GESCOM", "I_QPRAPPOR", "", 0, 1),
      I_VNTADR(this, "GESCOM", "I_VNTADR", "", 0, 1),
      EMAIL("EMAIL", I_VNTADR),
      M_ATTFIS(this, "GESCOM", "M_ATTFIS", "", 0, 1),
      ATT_VNTLFAC_IDENT("VNTLFAC_IDENT", M_ATTFIS),
      AAAA_MM("AAAA_MM", M_ATTFIS),
      ATT_VNTCLI_IDENT("VNTCLI_IDENT", M_ATTFIS) {
  nomBase("GESCOM");
  nomEcran("SENDMAIL");
  addBranch("INIT", &VNTEMAILSendmail::init);
  addBranch("DEBUT", &VNTEMAILSendmail::debut);
  addBranch("DEFAUT_VALEURS", &VNTEMAILSendmail::defaut_valeurs);
  addBranch("VERIF_PAR", &VNTEMAILSendmail::verif_par);
  addBranch("VVIA", &VNTEMAILSendmail::vvia);
  addBranch("BCONSULT", &VNTEMAILSendmail::bconsult);
  addBranch("VALIDER", &VNTEMAILSendmail::valider);
  addBranch("ABANDON", &VNTEMAILSendmail::abandon);
  addBranch("VALID_EFAC", &VNTEMAILSendmail::valid_efac);
  addBranch("EFAC_BOUT", &VNTEMAILSendmail::efac_bout);
  addBranch("CLIENT(1,3)", &VNTEMAILSendmail::client__1__3);
  addBranch("CONT(1,3)", &VNTEMAILSendmail::cont__1__3);
  addBranch("CONTF(1,3)", &VNTEMAILSendmail::contf__1__3);
  addBranch("FOUR(1,3)", &VNTEMAILSendmail::four__1__3);
  addBranch("REPR(1,3)", &VNTEMAILSendmail::repr__1__3);
  addBranch("APPOR(1,3)", &VNTEMAILSendmail::appor__1__3);
  addBranch("ACHETEUR(1,3)", &VNTEMAILSendmail::acheteur__1__3);
  addBranch("DEMANDEUR(1,3)", &VNTEMAILSendmail::demandeur__1__3);
  addBranch("AJOUTER_EMAIL", &VNTEMAILSendmail::ajouter_email);
  addBranch("BADD_JOINT", &VNTEMAILSendmail::badd_joint);
  addBranch("BINIT_JOINT", &VNTEMAILSendmail::binit_joint);
  addBranch("REMPLIR_DEFAUT", &VNTEMAILSendmail::remplir_defaut);
  addBranch("CORR_ADMAIL", &VNTEMAILSendmail::corr_admail);
  addBranch("LECTURE_EN_LIEN", &VNTEMAILSendmail::lecture_en_lien);
  addBranch("DOCUMENT_VENTE", &VNTEMAILSendmail::document_vente);
  addBranch("DOCUMENT_ACHAT", &VNTEMAILSendmail::document_achat);
  addBranch("DESTINATAIRE_DEFAUT", &VNTEMAILSendmail::destinataire_defaut);
  addBranch("LECTURE_ADRESSE_EN_LIEN", &VNTEMAILSendmail::lecture_adresse_en_lien);
  addBranch("LECTURE_EN_LIEN_DOCUMENT", &VNTEMAILSendmail::lecture_en_lien_document);
  addBranch("OBJET_DEFAUT", &VNTEMAILSendmail::objet_defaut);
  addBranch("MESSAGE_DEFAUT", &VNTEMAILSendmail::message_defaut);
  // The five parameters are inputs, bound by position only when the event carries any.
  if (evt && evt->nbParams() != 0) {
    evt->param(0, PREPERTOIREPDF);
    evt->param(1, PFICHIERJOINT);
    evt->param(2, PNOMCOMPOSANT);
    evt->param(3, PIDENT_EDITION);
    evt->param(4, PUI);
  }
}

// Any HTML message file recorded in messageHtml_ is removed when the program object is destroyed.
VNTEMAILSendmail::~VNTEMAILSendmail() { retirerMessageHtml(); }

void VNTEMAILSendmail::retirerMessageHtml() {
  // An empty path means nothing was recorded. Clearing after the unlink makes a second call do
  // nothing.
  if (messageHtml_.empty()) return;
  Munlink(messageHtml_);
  messageHtml_.clear();
}

// An empty program and component with mode 0 run the branch named nom; the return is that branch's
// code.
int VNTEMAILSendmail::brancheLocale(std::string_view nom, std::initializer_list<Donnee*> params) {
  EvtParamRef e(params);
  return appelerProcedure("", "", "", nom, &e, 0);
}

void VNTEMAILSendmail::init(Evt* evt) {
  executerBranche(*this, "INIT", evt, [&] {
    // PREF reads from base "$$" and is set before the host's init.
    PREF.base("$$");
    V_EFAC = 0;
    // For VNTEFAC the preference HEB_FAC picks the screen: 1 gives SENDEFAC and also reads
    // HEB_FAC_LOGO into V_LOGO, and any other value gives SENDMFAC. Other components keep the
    // SENDMAIL screen. The screen is named before Fenetre_simple::init.
    if (PNOMCOMPOSANT == "VNTEFAC") {
      Chaine vide, nom("HEB_FAC");
      EvtParamRef e{&vide, &nom, &V_EFAC};
      appelerProcedure("*", "VNTUTIL", "INTERFACE", "LIT_PREF", &e, -1);
      if (V_EFAC == 1) {
        nomEcran("SENDEFAC");
        V_LOGO = 0;
        Chaine logo("HEB_FAC_LOGO");
        EvtParamRef l{&vide, &logo, &V_LOGO};
        appelerProcedure("*", "VNTUTIL", "INTERFACE", "LIT_PREF", &l, -1);
      } else {
        nomEcran("SENDMFAC");
      }
    }
    Fenetre_simple::init(evt);
  });
}

bool VNTEMAILSendmail::lireParametres() {
  // When no "<user>|EMAIL" record exists, the function returns false and every setting keeps its
  // value.
  if (PREF.lireCle("CODE", Univers::utilisateur() + "|EMAIL") != 0) return false;
  VSMTPADREXP = INF1.texte();
  VMAPISMTP = 0;
  // INF2 names the route: "MAPI" gives 1, "SMTP" gives 2, and anything else leaves 0.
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

void VNTEMAILSendmail::debut(Evt* evt) {
  executerBranche(*this, "DEBUT", evt, [&] {
    EvtParamRef societe(std::vector<Donnee*>{});
    appelerProcedure("*1", "VNTSTE", "INTERFACE", "LECTURE", &societe, -1);
    // The result is ignored here: without a record, VMAPISMTP and the SMTP fields keep their
    // constructor values, and route 0 then falls back to SMTP.
    lireParametres();
    VMODIF = MAPIMODIF;
    VSAUVE = SAUVEPDF;
    VACCUSE = VSMTPACCUSE;
    VCONFIRM = VSMTPCONFIRM;
    VVIA = VMAPISMTP;
    if (VVIA == 0) VVIA = 2;
    // DEFAUT_VALEURS repeats the assignments above and also shows the route's controls through the
    // VVIA branch.
    brancheLocale("DEFAUT_VALEURS");
    ecran().interdit("BINIT_JOINT");  // nothing to reset yet
    Fenetre_simple::debut(evt);
    // REMPLIR_DEFAUT runs after the host's debut, once the screen is set up.
    brancheLocale("REMPLIR_DEFAUT");

    // VDROIT_WEB starts at 1, so a failed rights read leaves it at 1 with the web button open.
    VDROIT_WEB = 1;
    Chaine domaine("GENERALITES"), droit("ACCES_WEB");
    EvtParamRef d{&domaine, &droit};
    // Only rights actually read and lacking "V" close the web button.
    if (appelerProcedure("*1", "SYSDROIT", "INTERFACE", "LECTURE_DROITS_COURANTS_CODES", &d, -1) == 0 &&
        !Chaine(DROITS.texte()).contient("V")) {
      ecran().interdit("EFAC_BOUT");
      VDROIT_WEB = 0;
    }
  });
}

void VNTEMAILSendmail::defaut_valeurs(Evt* evt) {
  executerBranche(*this, "DEFAUT_VALEURS", evt, [&] {
    // Options are reset from the company record and the user's settings, so calling this branch
    // again discards any changes made on screen; route 0 falls back to SMTP (2).
    VMODIF = MAPIMODIF;
    VSAUVE = SAUVEPDF;
    VACCUSE = VSMTPACCUSE;
    VCONFIRM = VSMTPCONFIRM;
    VVIA = VMAPISMTP;
    if (VVIA == 0) VVIA = 2;
    brancheLocale("VVIA");
  });
}

void VNTEMAILSendmail::vvia(Evt* evt) {
  // VVIA is passed as a plain number: 2 shows the SMTP group and 1 the modify-before-sending box.
  executerBranche(*this, "VVIA", evt, [&] { envoi::afficherVoie(*this, VVIA.entier()); });
}

// Redisplays To, Cc and Bcc from the dialog's current values through the shared helper.
void VNTEMAILSendmail::afficherListes() { envoi::afficherListes(*this); }
