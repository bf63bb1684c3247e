// ENVOI_MAIL: program data, registration, and the dispatch sequence.
#include "envoi_mail.h"

#include "host_services.h"

namespace sm = services::sysmail;

// Binds every parameter and variable to the program with program access. PREF and I_VNTSTE are
// GESCOM tables; INF1 supplies the sender address and RSOC the sender name. Positions 0 to 11 are
// bound only when the event carries parameters, and ERR at position 0 is in-out so the caller
// reads the result code back.
VNTEMAILEnvoi_mail::VNTEMAILEnvoi_mail(Evt* evt)
    : Traitmnt(evt),
      ERR("ERR", this, ACCES_PROGRAMME),
      PDESTINATAIRE("PDESTINATAIRE", this, ACCES_PROGRAMME),
      PDESTCOPIE("PDESTCOPIE", this, ACCES_PROGRAMME),
      PDESTCC("PDESTCC", this, ACCES_PROGRAMME),
      POBJET("POBJET", this, ACCES_PROGRAMME),
      PMESSAGE("PMESSAGE", this, ACCES_PROGRAMME),
      PACCUSE("PACCUSE", this, ACCES_PROGRAMME),
      PCONFIRM("PCONFIRM", this, ACCES_PROGRAMME),
      PPRIORITE("PPRIORITE", this, ACCES_PROGRAMME),
      PLISTEJOINT("PLISTEJOINT", this, ACCES_PROGRAMME),
      PMODIFMAPI("PMODIFMAPI", this, ACCES_PROGRAMME),
      PVIA("PVIA", this, ACCES_PROGRAMME),
      SESSION("SESSION", this, ACCES_PROGRAMME),
      MESSAGE("MESSAGE", this, ACCES_PROGRAMME),
      VSMTPADREXP("VSMTPADREXP", this, ACCES_PROGRAMME),
      PREF(this, "GESCOM", "PREF", "", 0, 1),
      PREF_CODE("CODE", PREF),
      INF1("INF1", PREF),
      I_VNTSTE(this, "GESCOM", "I_VNTSTE", "", 0, 1),
      RSOC("RSOC", I_VNTSTE) {
  nomBase("GESCOM");
  addBranch("INIT", &VNTEMAILEnvoi_mail::init);
  addBranch("DEBUT", &VNTEMAILEnvoi_mail::debut);
  addBranch("FAIRE", &VNTEMAILEnvoi_mail::faire);
  addBranch("FIN_ENVOI_MAIL", &VNTEMAILEnvoi_mail::fin_envoi_mail);
  if (evt && evt->nbParams() != 0) {
    evt->param(0, ERR, PARAM_ENTREE_SORTIE);
    evt->param(1, PDESTINATAIRE);
    evt->param(2, PDESTCOPIE);
    evt->param(3, PDESTCC);
    evt->param(4, POBJET);
    evt->param(5, PMESSAGE);
    evt->param(6, PACCUSE);
    evt->param(7, PCONFIRM);
    evt->param(8, PPRIORITE);
    evt->param(9, PLISTEJOINT);
    evt->param(10, PMODIFMAPI);
    evt->param(11, PVIA);
  }
}

// Wraps the pointers in a by-reference event so the mail component can write into SESSION and
// MESSAGE; the procedure's return code is passed through unchanged.
int VNTEMAILEnvoi_mail::sysmail(std::string_view procedure, std::initializer_list<Donnee*> params) {
  EvtParamRef e(params);
  return appelerProcedure("*", sm::COMPOSANT, "INTERFACE", procedure, &e, -1);
}

// The code is stored in ERR before it is tested, so the step that fails leaves its own code as the
// program's result.
bool VNTEMAILEnvoi_mail::etape(std::string_view procedure, std::initializer_list<Donnee*> params) {
  ERR = sysmail(procedure, params);
  return ERR == 0;
}

void VNTEMAILEnvoi_mail::init(Evt* evt) {
  executerBranche(*this, "INIT", evt, [&] {
    // PREF is switched to base "$$" before the host's init runs, while the other tables stay on
    // GESCOM.
    PREF.base("$$");
    Traitmnt::init(evt);
  });
}

void VNTEMAILEnvoi_mail::debut(Evt* evt) {
  executerBranche(*this, "DEBUT", evt, [&] {
    EvtParamRef societe(std::vector<Donnee*>{});
    // Reads the company through VNTSTE; RSOC of I_VNTSTE is later used as the SMTP sender's name.
    appelerProcedure("*1", "VNTSTE", "INTERFACE", "LECTURE", &societe, -1);
    // The preference record is keyed "<user>|EMAIL"; when it is missing (non-zero return),
    // VSMTPADREXP keeps its previous value.
    if (PREF.lireCle("CODE", Univers::utilisateur() + "|EMAIL") == 0) VSMTPADREXP = INF1.texte();
    Traitmnt::debut(evt);
  });
}

void VNTEMAILEnvoi_mail::faire(Evt* evt) {
  executerBranche(*this, "FAIRE", evt, [&] {
    // The result of this call is not kept in ERR, so it neither stops the sequence nor counts as a
    // failure.
    Entier muet(1);
    sysmail(sm::MUET, {&muet});
    // Without a session there is nothing to close.
    if (!etape(sm::NOUVELLE_SESSION, {&SESSION, &PMODIFMAPI})) return;
    // The immediately called lambda lets any failing step return out of the build and still reach
    // FIN_ENVOI_MAIL below, which clears the message and ends the session.
    [&] {
      if (!etape(sm::NOUVEAU_MESSAGE, {&MESSAGE, &POBJET})) return;
      // Only SMTP (2) adds an explicit From; other routes add no sender here.
      if (PVIA == 2) {
        Chaine genre("From"), nom(RSOC.texte());
        if (!etape(sm::AJOUTER_ADRESSE, {&MESSAGE, &genre, &VSMTPADREXP, &nom})) return;
      }
      Chaine a("To"), cc("Cc"), bcc("Bcc");
      if (!etape(sm::AJOUTER_ADRESSES, {&MESSAGE, &a, &PDESTINATAIRE})) return;
      if (!etape(sm::AJOUTER_ADRESSES, {&MESSAGE, &cc, &PDESTCOPIE})) return;
      if (!etape(sm::AJOUTER_ADRESSES, {&MESSAGE, &bcc, &PDESTCC})) return;
      // HTML is recognised, case ignored, by a leading "<html" or a trailing ".html", so
      // "f:x.HTML" counts. HTML text is passed with the extra flag 1, and plain text is passed
      // without it.
      const bool html = PMESSAGE.sousChaine(1, 5).minuscules() == "<html" || PMESSAGE.droite(5).minuscules() == ".html";
      Entier enHtml(1);
      if (html ? !etape(sm::MESSAGE_TEXTE, {&MESSAGE, &PMESSAGE, &enHtml})
               : !etape(sm::MESSAGE_TEXTE, {&MESSAGE, &PMESSAGE}))
        return;
      Chaine VLISTETMP("VLISTETMP", this);
      VLISTETMP = PLISTEJOINT;
      // Splits PLISTEJOINT on "|" one path at a time; positions are 1-based and 0 means no bar.
      // For "a.pdf|b.doc" the bar is at 6, so "a.pdf" is added and "b.doc" is then added whole. An
      // empty list adds nothing.
      while (VLISTETMP.longueur() != 0) {
        const long barre = VLISTETMP.position("|");
        if (barre == 0) {
          if (!etape(sm::AJOUTER_FICHIER, {&MESSAGE, &VLISTETMP})) return;
          VLISTETMP = "";
        } else {
          Chaine fichier = VLISTETMP.sousChaine(1, barre - 1);
          if (!etape(sm::AJOUTER_FICHIER, {&MESSAGE, &fichier})) return;
          VLISTETMP = VLISTETMP.sousChaine(barre + 1);
        }
      }
      // The send's code goes straight into ERR, so ERR is 0 only when every step and the send
      // succeeded.
      ERR = sysmail(sm::ENVOYER_MESSAGE, {&SESSION, &MESSAGE});
    }();
    EvtParamRef vide(std::vector<Donnee*>{});
    // Runs this program's own FIN_ENVOI_MAIL branch whenever a session was opened, whether the
    // build stopped early or the send ran.
    appelerProcedure("", "", "", "FIN_ENVOI_MAIL", &vide, 0);
  });
}

void VNTEMAILEnvoi_mail::fin_envoi_mail(Evt* evt) {
  executerBranche(*this, "FIN_ENVOI_MAIL", evt, [&] {
    // The cleanup codes are not stored, so ERR keeps the first failure or the send's result.
    sysmail(sm::EFFACER_MESSAGE, {&MESSAGE});
    sysmail(sm::TERMINER_SESSION, {&SESSION});
  });
}
