// INTERFACE "APERCU_MODELE": what the send dialog would fill for one document
// with one template, sent nowhere. The dialog's own branches compute it, on a
// dialog object that never opens its screen, so the preview cannot drift from
// what a real sending shows.
#include <memory>
#include <string>

#include "../sending/sendmail.h"
#include "host_services.h"
#include "interface.h"

namespace {

constexpr int kModeleInconnu = 1;    // no template has that code
constexpr int kDocumentInconnu = 2;  // the component has no such document

struct DetruireEnvoi {
  void operator()(VNTEMAILSendmail* p) const noexcept { hoteDetruire(p); }
};

// Runs a branch of the dialog on itself, as its own code would.
int brancheEnvoi(VNTEMAILSendmail& envoi, std::string_view nom, std::initializer_list<Donnee*> params = {}) {
  EvtParamRef e(params);
  return envoi.appelerProcedure("", "", "", nom, &e, 0);
}

// Text of a variable or field of the dialog.
Chaine valeurEnvoi(VNTEMAILSendmail& envoi, std::string_view nom) {
  Donnee resultat;
  std::string erreur;
  if (!Execute::execute(&envoi, nom, resultat, erreur)) return Chaine();
  return Chaine(resultat.texte());
}

}  // namespace

void VNTEMAILInterface::apercu_modele(Evt* evt) {
  executerBranche(*this, "APERCU_MODELE", evt, [&] {
    Chaine VCODE("VCODE", this);
    Chaine PNOMCOMPOSANT("PNOMCOMPOSANT", this);
    Chaine PIDENT("PIDENT", this);
    Chaine PA("PA", this);
    Chaine PCC("PCC", this);
    Chaine PCCI("PCCI", this);
    Chaine POBJET("POBJET", this);
    Chaine PMESSAGE("PMESSAGE", this);
    Chaine PBALISES("PBALISES", this);
    if (evt && evt->nbParams() != 0) {
      evt->param(0, VCODE);
      evt->param(1, PNOMCOMPOSANT);
      evt->param(2, PIDENT);
      evt->param(3, PA, PARAM_ENTREE_SORTIE);
      evt->param(4, PCC, PARAM_ENTREE_SORTIE);
      evt->param(5, PCCI, PARAM_ENTREE_SORTIE);
      evt->param(6, POBJET, PARAM_ENTREE_SORTIE);
      evt->param(7, PMESSAGE, PARAM_ENTREE_SORTIE);
      evt->param(8, PBALISES, PARAM_ENTREE_SORTIE);
    }
    PA = "";
    PCC = "";
    PCCI = "";
    POBJET = "";
    PMESSAGE = "";
    PBALISES = "";
    PNOMCOMPOSANT = PNOMCOMPOSANT.majuscules();
    if (VCODE.estVide()) VCODE = PNOMCOMPOSANT;

    // The template first, as the dialog reads it: into the interface table I_VNTEMAIL.
    Chaine code(VCODE.str());
    EvtParamRef lecture{&code};
    if (appelerProcedure("*1", "VNTEMAIL", "INTERFACE", "LECTURE_CODE", &lecture, -1) != 0) {
      erreurMethode(kModeleInconnu, evt);
      return;
    }
    Table I_VNTEMAIL(this, "GESCOM", "I_VNTEMAIL", "", 0, 1);
    Champ DEST("DEST", I_VNTEMAIL), EMAIL_DEST("EMAIL_DEST", I_VNTEMAIL);
    Champ DEST_COPIE("DEST_COPIE", I_VNTEMAIL), EMAIL_DEST_COPIE("EMAIL_DEST_COPIE", I_VNTEMAIL);
    Champ DEST_COPIE_CACHEE("DEST_COPIE_CACHEE", I_VNTEMAIL), EMAIL_DEST_CACHEE("EMAIL_DEST_CACHEE", I_VNTEMAIL);
    ChampT NOMTAG_I("NOMTAG", I_VNTEMAIL, this), CODECHAMPTAG_I("CODECHAMPTAG", I_VNTEMAIL, this);
    Chaine texte = Chaine(I_VNTEMAIL.lire("OBJET_EMAIL").texte) + "\n" + I_VNTEMAIL.lire("MESSAGE_EMAIL").texte +
                   I_VNTEMAIL.lire("MESSAGE_EMAIL2").texte + I_VNTEMAIL.lire("MESSAGE_EMAIL3").texte;

    // The document must exist: a preview of nothing would show the template's raw defaults.
    Chaine ident(PIDENT.str());
    EvtParamRef document{&ident};
    if (PNOMCOMPOSANT != "M_ATTFIS" &&
        appelerProcedure("*1", PNOMCOMPOSANT.str(), "INTERFACE", "LECTURE", &document, -1) != 0) {
      erreurMethode(kDocumentInconnu, evt);
      return;
    }

    // A dialog on this document that never shows its screen and never reaches its validation.
    Chaine dossier, fichier, composant(PNOMCOMPOSANT.str()), identEnvoi(PIDENT.str());
    Entier ui(0);
    EvtParamRef parametres{&dossier, &fichier, &composant, &identEnvoi, &ui};
    std::unique_ptr<VNTEMAILSendmail, DetruireEnvoi> envoi(hoteCreer<VNTEMAILSendmail>(&parametres));
    if (!envoi) leverException("programme", "Impossible de créer le programme VNTEMAIL-SENDMAIL", "out of memory");
    brancheEnvoi(*envoi, "DOCUMENT_VENTE");
    brancheEnvoi(*envoi, "DOCUMENT_ACHAT");
    if (brancheEnvoi(*envoi, "LECTURE_EN_LIEN") != 0) {
      erreurMethode(kDocumentInconnu, evt);
      return;
    }
    brancheEnvoi(*envoi, "DESTINATAIRE_DEFAUT", {&DEST, &PA, &EMAIL_DEST});
    brancheEnvoi(*envoi, "DESTINATAIRE_DEFAUT", {&DEST_COPIE, &PCC, &EMAIL_DEST_COPIE});
    brancheEnvoi(*envoi, "DESTINATAIRE_DEFAUT", {&DEST_COPIE_CACHEE, &PCCI, &EMAIL_DEST_CACHEE});
    brancheEnvoi(*envoi, "OBJET_DEFAUT");
    brancheEnvoi(*envoi, "MESSAGE_DEFAUT");
    POBJET = valeurEnvoi(*envoi, "V_OBJET");
    PMESSAGE = valeurEnvoi(*envoi, "V_MESSAGE");
    // A filled HTML model lives as long as its dialog: its text is read before the dialog goes.
    if (PMESSAGE.sousChaine(1, 2) == "f:") {
      Chaine chemin = PMESSAGE.sousChaine(3), contenu;
      EvtParamRef lire{&chemin, &contenu};
      if (appelerProcedure("*", "SYSASCII", "INTERFACE", "LIRE_FICHIER", &lire, -1) == 0) PMESSAGE = contenu;
    }

    // Every tag of the subject and message that gives no value for this document, and why.
    long debut = 1;
    while (long ouvre = texte.position("[", debut)) {
      long ferme = texte.position("]", ouvre + 1);
      if (ferme == 0) break;
      Chaine tag = texte.sousChaine(ouvre + 1, ferme - 1);
      debut = ferme + 1;
      if (tag.estVide() || PBALISES.contient("[" + tag + "]")) continue;
      Chaine champ;
      for (int i = 0; i < ChampT::entrees; ++i) {
        if (NOMTAG_I[i] == tag) {
          champ = CODECHAMPTAG_I[i].texte();
          break;
        }
      }
      Chaine raison;
      if (champ.estVide()) {
        raison = "balise absente du modèle, laissée telle quelle";
      } else {
        Donnee valeur;
        std::string erreur;
        if (Execute::execute(envoi.get(), champ.str(), valeur, erreur)) continue;
        raison = "le champ " + champ + " ne se résout pas : " + erreur;
      }
      if (!PBALISES.estVide()) PBALISES += "\n";
      PBALISES += "[" + tag + "] : " + raison;
    }
  });
}
