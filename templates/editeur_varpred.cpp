// The template editors' predefined variables: the list of a template's ten
// variables, inserting a variable's tag, adding and modifying a variable
// through the add-variable dialog, renaming its tag in the subject and the
// message, and deleting a variable no text uses any more.
#include <string>

#include "editeur_modele.h"

namespace {
// Number of entries of the variable fields. Lines count 1 to kVariables, entries 0 to
// kVariables-1.
constexpr int kVariables = ChampT::entrees;
}  // namespace

EditeurModele::Variable EditeurModele::variable(int e) {
  return Variable{Chaine(NOMTAG[e]), Chaine(LIBELTAG[e]), Chaine(CODECHAMPTAG[e])};
}

void EditeurModele::ecrireVariable(int e, const Chaine& code, const Chaine& libelle, const Chaine& champ) {
  NOMTAG[e] = code;
  LIBELTAG[e] = libelle;
  CODECHAMPTAG[e] = champ;
}

bool EditeurModele::estFormule(const Chaine& texte) {
  // Characters 1 to 8 in upper case, so "formule=..." counts as a formula too.
  const Chaine debut = texte.sousChaine(1, 8).majuscules();
  return debut == "FORMULE=" || debut == "FORMULE:";
}

Chaine EditeurModele::remplacer(const Chaine& texte, const Chaine& ancien, const Chaine& nouveau) {
  if (ancien.str().empty()) return texte;
  Chaine resultat;
  Chaine reste = texte;
  for (;;) {
    // Trace: "a [X] b [X]" with "[X]" to "[Y]": found at 3, result "a [Y]", rest " b [X]". Then
    // found at 4, result "a [Y] b [Y]", and the next start 7 passes the length 6, so the rest is
    // empty and the loop ends.
    const long p = reste.position(ancien);
    if (p == 0 || reste.str().empty()) {
      resultat += reste;
      return resultat;
    }
    if (p > 1) resultat += reste.sousChaine(1, p - 1);
    resultat += nouveau;
    const long suite = p + ancien.longueur();
    // The search restarts after the replaced text, so a new text containing the old one is not
    // replaced again.
    reste = suite > reste.longueur() ? Chaine() : reste.sousChaine(suite);
  }
}

void EditeurModele::remplis_chx_varpred(Evt* evt) {
  executerBranche(*this, "REMPLIS_CHX_VARPRED", evt, [&] {
    for (int i = 1; i <= kVariables; ++i) {
      const Variable v = variable(i - 1);
      const std::string n = std::to_string(i);
      // A variable with a code but no designation still gets its line, so it can be changed or deleted.
      if (!v.libelle.str().empty() || !v.code.str().empty()) {
        // A line reads like "Numéro [NUMERO_DOC]" on the insert, delete and modify menus, whose
        // items are named LIBEL<n>, SUPLIBEL<n> and MODLIBEL<n>.
        const Chaine ligne = v.libelle + " [" + v.code + "]";
        for (const char* c : {"LIBEL", "SUPLIBEL", "MODLIBEL"}) {
          ecran().libelle(c + n, ligne);
          ecran().rendreVisible(c + n);
        }
        // The first line decides whether the three menu heads show at all. A filled tenth line
        // hides adding, and any other filled line after the first shows it, so the last filled
        // line in order wins.
        if (i == 1) {
          for (const char* c : {"INSERE_VAR_PRED", "MODIF_VAR_PRED", "SUPP_VAR_PRED"}) ecran().rendreVisible(c);
        } else if (i == kVariables) {
          ecran().cacher("AJOUT_VAR_PRED");  // the list is full
        } else {
          ecran().rendreVisible("AJOUT_VAR_PRED");
        }
      } else {
        if (i == 1)
          for (const char* c : {"INSERE_VAR_PRED", "MODIF_VAR_PRED", "SUPP_VAR_PRED"}) ecran().cacher(c);
        for (const char* c : {"LIBEL", "SUPLIBEL", "MODLIBEL"}) ecran().cacher(c + n);
      }
    }
  });
}

void EditeurModele::var_pred__1__10(Evt* evt) {
  executerBranche(*this, "VAR_PRED__1__10", evt, [&] {
    const int e = indice() - 1;
    if (e < 0 || e >= kVariables) return;
    const Variable v = variable(e);
    if (v.code.str().empty()) return;  // an empty line inserts nothing
    const std::string focus = ecran().focus();
    // A tag goes only into the subject or the message, whichever has the focus.
    if (focus != "OBJET_EMAIL" && focus != "V_MESSMAIL") return;
    // Checked before the change, so that a form in viewing is left as it is.
    if (!ctrlDebutModif()) return;
    if (focus == "OBJET_EMAIL") {
      Chaine objet(OBJET_EMAIL);
      // A formula gets the field itself, for example "I_VNTEFAC.NUMERO_DOC"; plain text gets "
      // [NUMERO_DOC]" with its leading space.
      objet += estFormule(objet) ? v.champ : Chaine(" [" + v.code + "]");
      OBJET_EMAIL = objet;
    } else {
      V_MESSMAIL += estFormule(V_MESSMAIL) ? v.champ : Chaine(" [" + v.code + "]");
    }
    ecran().affiche(focus);
  });
}

bool EditeurModele::dialogueVariable(bool modification, Chaine& code, Chaine& libelle, Chaine& champ) {
  VCODE_COMPO = composantDuDialogue(modification);
  EvtParamRef e{&VCODE_COMPO, &code, &libelle, &champ};
  // The three values are passed by reference and receive the wizard's in-out values. A cancelled
  // wizard gives back what it got, so a cancelled add yields an empty code and false.
  appelerModule("", "VNTEMAIL", "AJOUT_VAR_PRED", &e);
  return !code.str().empty();
}

void EditeurModele::ajout_var_pred(Evt* evt) {
  executerBranche(*this, "AJOUT_VAR_PRED", evt, [&] {
    int libre = -1;
    // The first entry with an empty code is free: with entries 0 to 3 filled, the new variable
    // goes to entry 4.
    for (int e = 0; e < kVariables && libre < 0; ++e)
      if (Chaine(NOMTAG[e]).str().empty()) libre = e;
    if (libre < 0) {
      // Said before the dialog, so nothing typed in it is lost.
      BoiteMessage("Ce modèle a déjà dix variables prédéfinies : supprimez-en une avant d'en ajouter une autre.");
      return;
    }
    // Asked before the dialog, so that nothing typed in it is thrown away afterwards.
    if (!ctrlDebutModif()) return;
    Chaine code("VCODE", this), libelle("VLIBEL", this), champ("VCHAMP", this);
    if (!dialogueVariable(false, code, libelle, champ)) return;
    ecrireVariable(libre, code, libelle, champ);
    brancheLocale("REMPLIS_CHX_VARPRED");
  });
}

void EditeurModele::remplacerDans(Donnee& texte, std::string_view controle, const Chaine& ancien,
                                  const Chaine& nouveau) {
  Chaine a(ancien), n(nouveau);
  EvtParamRef e{&texte, &a, &n};
  // Passed by reference, so the branch's in-out parameter writes the result straight into the
  // field or variable.
  appelerProcedure("", "", "", "REMPLACE_UN_TAG", &e, 0);
  ecran().affiche(controle);
}

void EditeurModele::modvar_pred__1__10(Evt* evt) {
  executerBranche(*this, "MODVAR_PRED__1__10", evt, [&] {
    const int e = indice() - 1;
    if (e < 0 || e >= kVariables) return;
    const Variable ancienne = variable(e);
    if (!ctrlDebutModif()) return;
    Chaine code("VCODE", this, ACCES_LOCAL, ancienne.code.str());
    Chaine libelle("VLIBEL", this, ACCES_LOCAL, ancienne.libelle.str());
    Chaine champ("VCHAMP", this, ACCES_LOCAL, ancienne.champ.str());
    // A cancelled modification gives back the old values; they are written back unchanged and stop
    // at the code test below.
    if (!dialogueVariable(true, code, libelle, champ)) return;
    ecrireVariable(e, code, libelle, champ);
    brancheLocale("REMPLIS_CHX_VARPRED");
    // Texts are renamed only when the code changed; a new field alone leaves the subject and
    // message as they are.
    if (code == ancienne.code) return;
    const Chaine ancienTag = "[" + ancienne.code + "]", nouveauTag = "[" + code + "]";
    // Example: code "NUM" renamed "NUMDOC" turns each "[NUM]" into "[NUMDOC]", and formulas
    // holding the old field get the new one.
    if (Chaine(OBJET_EMAIL).contient(ancienne.code)) remplacerDans(OBJET_EMAIL, "OBJET_EMAIL", ancienTag, nouveauTag);
    if (Chaine(OBJET_EMAIL).contient(ancienne.champ)) remplacerDans(OBJET_EMAIL, "OBJET_EMAIL", ancienne.champ, champ);
    if (V_MESSMAIL.contient(ancienne.code)) remplacerDans(V_MESSMAIL, "V_MESSMAIL", ancienTag, nouveauTag);
    if (V_MESSMAIL.contient(ancienne.champ)) remplacerDans(V_MESSMAIL, "V_MESSMAIL", ancienne.champ, champ);
  });
}

void EditeurModele::remplace_un_tag(Evt* evt) {
  executerBranche(*this, "REMPLACE_UN_TAG", evt, [&] {
    Chaine VTEXTE("VTEXTE", this), VANCIEN("VANCIEN", this), VNOUVEAU("VNOUVEAU", this);
    if (evt && evt->nbParams() != 0) {
      evt->param(0, VTEXTE, PARAM_ENTREE_SORTIE);
      evt->param(1, VANCIEN);
      evt->param(2, VNOUVEAU);
    }
    // Parameter 0 is in-out, so the replaced text goes back to the caller.
    VTEXTE = remplacer(VTEXTE, VANCIEN, VNOUVEAU);
  });
}

void EditeurModele::supvar_pred__1__10(Evt* evt) {
  executerBranche(*this, "SUPVAR_PRED__1__10", evt, [&] {
    const int i = indice();
    if (i < 1 || i > kVariables) return;
    const Variable v = variable(i - 1);
    const Chaine tag = "[" + v.code + "]";
    const Chaine objet(OBJET_EMAIL);
    // A variable still used in the subject or message, by tag or by field, cannot be deleted. This
    // is checked before any confirmation.
    if (objet.contient(v.champ) || objet.contient(tag)) {
      BoiteMessage("Impossible de supprimer cette variable car elle est utilisée dans l'objet.");
      return;
    }
    if (V_MESSMAIL.contient(v.champ) || V_MESSMAIL.contient(tag)) {
      BoiteMessage("Impossible de supprimer cette variable car elle est utilisée dans le message");
      return;
    }
    if (!ctrlDebutModif()) return;
    // Only answer 1 goes on.
    if (BoiteDialogue("Attention", "Confirmez vous la suppression de la variable prédéfinie : " + v.libelle.str(), 2,
                      {"1~Oui", "$0~Non"}) != 1)
      return;
    const Chaine vide;
    if (i == kVariables) {
      ecrireVariable(kVariables - 1, vide, vide, vide);
    } else {
      // Close the hole: the variables below move up one line.
      for (int I = i, J = i + 1; J <= kVariables; ++I, ++J) {
        const Variable suivante = variable(J - 1);
        if (suivante.code.str().empty()) {
          ecrireVariable(I - 1, vide, vide, vide);
          break;
        }
        ecrireVariable(I - 1, suivante.code, suivante.libelle, suivante.champ);
        ecrireVariable(J - 1, vide, vide, vide);
      }
    }
    brancheLocale("REMPLIS_CHX_VARPRED");
  });
}
