// The template editors' shared part: program data, registration, the mode
// starts, recipients and message between the record and the screen, validation.
#include "editeur_modele.h"

#include <array>

#include "message_tranches.h"

// The order of the lists is fixed: index 0 is To, 1 Cc and 2 Bcc, the same index that the
// VPREDEFINIE branches, drapeau and caseGenre use.
const EditeurModele::Genre EditeurModele::kGenres[3] = {
    {"DEST", "DEST", "EMAIL_DEST", "VPREDEFINIE_DEST"},
    {"COPIE", "DEST_COPIE", "EMAIL_DEST_COPIE", "VPREDEFINIE_COPIE"},
    {"CACHEE", "DEST_COPIE_CACHEE", "EMAIL_DEST_CACHEE", "VPREDEFINIE_CACHEE"},
};

EditeurModele::EditeurModele(Evt* evt, std::vector<std::string> parties, bool avecDesig)
    : Bsegestion(evt),
      VCODE_COMPO("VCODE_COMPO", this, ACCES_PROGRAMME),
      V_MESSMAIL("V_MESSMAIL", this, ACCES_PROGRAMME, {}, "message mail", "CX(765)"),
      PREQUETE_RECUE("PREQUETE_RECUE", this, ACCES_PROGRAMME),
      VNTEMAIL(this, "GESCOM", "VNTEMAIL", "", 0, 1),
      CODE("CODE", VNTEMAIL),
      DESIG("DESIG", VNTEMAIL),
      OBJET_EMAIL("OBJET_EMAIL", VNTEMAIL),
      MESSAGE_EMAIL("MESSAGE_EMAIL", VNTEMAIL),
      MESSAGE_EMAIL2("MESSAGE_EMAIL2", VNTEMAIL),
      MESSAGE_EMAIL3("MESSAGE_EMAIL3", VNTEMAIL),
      DEST("DEST", VNTEMAIL),
      DEST_COPIE("DEST_COPIE", VNTEMAIL),
      DEST_COPIE_CACHEE("DEST_COPIE_CACHEE", VNTEMAIL),
      NOMTAG("NOMTAG", VNTEMAIL, this),
      LIBELTAG("LIBELTAG", VNTEMAIL, this),
      CODECHAMPTAG("CODECHAMPTAG", VNTEMAIL, this),
      parties_(std::move(parties)) {
  // One flag variable per list and party, named VADR_<party>_<suffix>, for example
  // "VADR_SOCIETE_DEST" for party "SOCIETE" in the To list. The party order is also the order of
  // the stored flag characters, so reordering parties_ would misread stored records.
  for (int g = 0; g < 3; ++g) {
    for (const std::string& p : parties_)
      drapeaux_[g].push_back(
          std::make_unique<Entier>("VADR_" + p + "_" + kGenres[g].suffixe, this, ACCES_PROGRAMME));
    casesGenre_[g] = std::make_unique<Entier>(kGenres[g].caseGenre, this, ACCES_PROGRAMME);
  }
  nomBase("GESCOM");
  nomTable("VNTEMAIL");
  addBranch("INIT", &EditeurModele::init);
  addBranch("AVANT_DEBUT", &EditeurModele::avant_debut);
  addBranch("DEBUT_FICHE", &EditeurModele::debut_fiche);
  addBranch("ADRESSES_PREDEFINIES", &EditeurModele::adresses_predefinies);
  addBranch("CODE", &EditeurModele::code);
  if (avecDesig) addBranch("DESIG", &EditeurModele::desig);
  addBranch("DEBUT_MODIFICATION", &EditeurModele::debut_modification);
  addBranch("DEBUT_VISUALISATION", &EditeurModele::debut_visualisation);
  addBranch("DEBUT_CREATION", &EditeurModele::debut_creation);
  // Each list's checkbox branch calls the shared handler with its kGenres index.
  addBranch("VPREDEFINIE_DEST", [this](Evt* e) { vpredefinie(0, e); });
  addBranch("VPREDEFINIE_COPIE", [this](Evt* e) { vpredefinie(1, e); });
  addBranch("VPREDEFINIE_CACHEE", [this](Evt* e) { vpredefinie(2, e); });
  addBranch("RECUPERE_DESTINATAIRES", &EditeurModele::recupere_destinataires);
  addBranch("VALIDATION", &EditeurModele::validation);
  addBranch("SAUVE_DESTINATAIRES", &EditeurModele::sauve_destinataires);
  addBranch("SAUVE_MESS", &EditeurModele::sauve_mess);
  addBranch("AUTORISE_CHAMP_TABLE", &EditeurModele::autorise_champ_table);
  addBranch("REMPLIS_CHX_VARPRED", &EditeurModele::remplis_chx_varpred);
  // Registered as ten-entry branches; the handlers read which entry was used from indice(), 1 to
  // 10.
  addBranch("VAR_PRED(1,10)", &EditeurModele::var_pred__1__10);
  addBranch("SUPVAR_PRED(1,10)", &EditeurModele::supvar_pred__1__10);
  addBranch("BTN_VARPRED", &EditeurModele::btn_varpred);
  addBranch("AJOUT_VAR_PRED", &EditeurModele::ajout_var_pred);
  addBranch("MODVAR_PRED(1,10)", &EditeurModele::modvar_pred__1__10);
  addBranch("REMPLACE_UN_TAG", &EditeurModele::remplace_un_tag);
  // The base editor takes the identifier and the mode; the request is the program's.
  if (evt && evt->nbParams() != 0) evt->param(2, PREQUETE_RECUE);
}

// Returns the procedure's result; callers treat 0 as success, as validation does with SAUVE_MESS.
int EditeurModele::brancheLocale(std::string_view nom) {
  EvtParamVal e{InfoCode{}};
  return appelerProcedure("", "", "", nom, &e, 0);
}

bool EditeurModele::ctrlDebutModif() { return brancheLocale("CTRL_DEBUT_MODIF") == 0; }

// Example: "VNTEFAC_RELANCE" has its "_" at 8 and gives "VNTEFAC"; "M_ATTFIS" and "GENERAL" come
// back whole.
Chaine EditeurModele::composantDuCode(const Chaine& code) {
  const long souligne = code.position("_");
  if (souligne != 0 && !(code == "M_ATTFIS")) return code.sousChaine(1, souligne - 1);
  return code;
}

// Here the add or modify flag is ignored: the component always comes from the record's code.
Chaine EditeurModele::composantDuDialogue(bool) { return composantDuCode(Chaine(CODE)); }

void EditeurModele::accesVariables(bool permis) {
  for (const char* c : {"BTN_VARPRED", "MENU_VAR_PRED"}) {
    if (permis)
      ecran().autorise(c);
    else
      ecran().interdit(c);
  }
}

void EditeurModele::desig(Evt*) {}

void EditeurModele::init(Evt* evt) {
  executerBranche(*this, "INIT", evt, [&] {
    // The request received from the list is handed to the base before its own init runs.
    requete(PREQUETE_RECUE);
    Bsegestion::init(evt);
    // The editor stays open after a validation, on the record written.
    fermetureApresValidation(0);
  });
}

void EditeurModele::avant_debut(Evt* evt) {
  executerBranche(*this, "AVANT_DEBUT", evt, [&] {
    // The three controls share the variables' context menu.
    for (const char* c : {"V_MESSMAIL", "OBJET_EMAIL", "BTN_VARPRED"}) ecran().attacheMenuC(c, "VARPRED.CTX");
    Bsegestion::avant_debut(evt);
  });
}

void EditeurModele::debut_fiche(Evt* evt) {
  executerBranche(*this, "DEBUT_FICHE", evt, [&] {
    // In viewing, variables can be neither inserted nor managed. Otherwise they need a code that
    // is not the general template's, so a new record without a code gets no variable access.
    if (mode() == 'V')
      accesVariables(false);
    else
      // The general template has no variables of its own.
      accesVariables(!Chaine(CODE).str().empty() && !(CODE == codeGeneral()));
    brancheLocale("REMPLIS_CHX_VARPRED");
  });
}

void EditeurModele::debut_creation(Evt* evt) {
  executerBranche(*this, "DEBUT_CREATION", evt, [&] {
    // Creation reads no stored recipients. The message starts empty, and the editor's own set-up
    // runs before the recipients' controls are set.
    ecran().autorise("AUTORISE_CHAMP_TABLE");
    ecran().autorise("DESIG");
    Bsegestion::debut_creation(evt);
    V_MESSMAIL = "";
    apresDebutCreation();
    brancheLocale("ADRESSES_PREDEFINIES");
  });
}

void EditeurModele::debut_modification(Evt* evt) {
  executerBranche(*this, "DEBUT_MODIFICATION", evt, [&] {
    ecran().autorise("AUTORISE_CHAMP_TABLE");
    ecran().interdit("DESIG");  // the designation is only entered at creation
    Bsegestion::debut_modification(evt);
    // The edited message is the three stored fields joined. RECUPERE_DESTINATAIRES must run before
    // ADRESSES_PREDEFINIES, which derives each checkbox from the flags just read.
    V_MESSMAIL = joindreMessage(MESSAGE_EMAIL, MESSAGE_EMAIL2, MESSAGE_EMAIL3);
    brancheLocale("RECUPERE_DESTINATAIRES");
    brancheLocale("ADRESSES_PREDEFINIES");
  });
}

void EditeurModele::debut_visualisation(Evt* evt) {
  executerBranche(*this, "DEBUT_VISUALISATION", evt, [&] {
    // Same loading as modification, with the field cells forbidden instead.
    ecran().interdit("AUTORISE_CHAMP_TABLE");
    Bsegestion::debut_visualisation(evt);
    V_MESSMAIL = joindreMessage(MESSAGE_EMAIL, MESSAGE_EMAIL2, MESSAGE_EMAIL3);
    brancheLocale("RECUPERE_DESTINATAIRES");
    brancheLocale("ADRESSES_PREDEFINIES");
  });
}

void EditeurModele::adresses_predefinies(Evt* evt) {
  executerBranche(*this, "ADRESSES_PREDEFINIES", evt, [&] {
    // For each list, the checkbox is set when any party's flag is 1. With five parties and flags
    // 0,0,1,0,0 the box is ticked, the free-address field is forbidden and the five flag controls
    // are allowed; with all flags 0 it is the reverse.
    for (int g = 0; g < 3; ++g) {
      bool predefinie = false;
      for (std::size_t p = 0; p < nombreParties(); ++p) predefinie = predefinie || drapeau(g, p) == 1;
      caseGenre(g) = predefinie ? 1 : 0;
      if (predefinie)
        ecran().interdit(kGenres[g].champAdresses);
      else
        ecran().autorise(kGenres[g].champAdresses);
      for (std::size_t p = 0; p < nombreParties(); ++p) {
        if (predefinie)
          ecran().autorise(controleDrapeau(g, p));
        else
          ecran().interdit(controleDrapeau(g, p));
      }
    }
    for (const Genre& g : kGenres) ecran().affiche(g.caseGenre);
  });
}

void EditeurModele::vpredefinie(int g, Evt* evt) {
  executerBranche(*this, kGenres[g].caseGenre, evt, [&] {
    // Ticked: the flags become editable instead of the free addresses.
    if (caseGenre(g) == 1) {
      // The free addresses stay stored, but are no longer editable.
      ecran().interdit(kGenres[g].champAdresses);
      for (std::size_t p = 0; p < nombreParties(); ++p) ecran().autorise(controleDrapeau(g, p));
    } else {
      ecran().autorise(kGenres[g].champAdresses);
      // Unticking clears every flag of that list, so a saved record marks no party for it.
      for (std::size_t p = 0; p < nombreParties(); ++p) {
        ecran().interdit(controleDrapeau(g, p));
        drapeau(g, p) = 0;
        ecran().affiche(controleDrapeau(g, p));
      }
    }
  });
}

void EditeurModele::recupere_destinataires(Evt* evt) {
  executerBranche(*this, "RECUPERE_DESTINATAIRES", evt, [&] {
    Champ* champs[3] = {&DEST, &DEST_COPIE, &DEST_COPIE_CACHEE};
    for (int g = 0; g < 3; ++g) {
      // Character p+1 of the stored field is party p's flag: DEST "10100" with five parties gives
      // flags 1,0,1,0,0.
      const Chaine flags(*champs[g]);
      for (std::size_t p = 0; p < nombreParties(); ++p) {
        const long position = static_cast<long>(p) + 1;
        // A missing character gives an empty text, whose numeric value is 0.
        drapeau(g, p) = flags.sousChaine(position, position);
      }
    }
  });
}

void EditeurModele::sauve_destinataires(Evt* evt) {
  executerBranche(*this, "SAUVE_DESTINATAIRES", evt, [&] {
    Champ* champs[3] = {&DEST, &DEST_COPIE, &DEST_COPIE_CACHEE};
    for (int g = 0; g < 3; ++g) {
      const Chaine stored(*champs[g]);
      Chaine flags;
      // Rebuilt from the flags in party order, one character each.
      for (std::size_t p = 0; p < nombreParties(); ++p) flags += drapeau(g, p);
      // The roles this editor does not show (a training template opened from the sales
      // list) stay as stored: saving here must not drop the trainer's or the trainee's flag.
      const long shown = static_cast<long>(nombreParties());
      // Example: stored "10100110" with five parties shown gives the five flag characters plus
      // "110", the stored characters from position 6 on.
      if (stored.longueur() > shown) flags += stored.sousChaine(shown + 1, 0);
      *champs[g] = flags;
    }
  });
}

void EditeurModele::sauve_mess(Evt* evt) {
  executerBranche(*this, "SAUVE_MESS", evt, [&] {
    std::array<std::string, 3> tranches;
    std::string erreur;
    // The message is split over the three stored fields; on failure the branch ends in error 1
    // after showing why.
    if (!couperMessage(V_MESSMAIL, tranches, erreur)) {
      // Never cut a message silently: the stored fields stay as they were.
      BoiteMessage(erreur);
      erreurMethode(1, evt);
      return;
    }
    MESSAGE_EMAIL = std::string_view(tranches[0]);
    MESSAGE_EMAIL2 = std::string_view(tranches[1]);
    MESSAGE_EMAIL3 = std::string_view(tranches[2]);
  });
}

void EditeurModele::validation(Evt* evt) {
  executerBranche(*this, "VALIDATION", evt, [&] {
    // Recipients first, then the message, and the base's validation last, so it writes fields
    // already filled. A message that cannot be split stops here, after the flag fields were
    // already set in the record.
    brancheLocale("SAUVE_DESTINATAIRES");
    if (brancheLocale("SAUVE_MESS") != 0) {
      // The form stays open on the message, nothing written.
      controler("V_MESSMAIL");
      rejeter(evt);
      return;
    }
    Bsegestion::validation(evt);
  });
}

std::string EditeurModele::celluleChampTag(int i) {
  // The host's mask "##": two positions; the screen names the cells CODECHAMPTAG01..CODECHAMPTAG10.
  return std::string("CODECHAMPTAG") + (i < 10 ? "0" : "") + std::to_string(i);
}

void EditeurModele::autorise_champ_table(Evt* evt) {
  executerBranche(*this, "AUTORISE_CHAMP_TABLE", evt, [&] {
    // All ten field cells become editable; viewing forbids AUTORISE_CHAMP_TABLE instead.
    for (int i = 1; i <= 10; ++i) ecran().autorise(celluleChampTag(i));
  });
}

void EditeurModele::btn_varpred(Evt* evt) {
  executerBranche(*this, "BTN_VARPRED", evt, [&] { ecran().fonction("BTN_VARPRED", 38); });
}
