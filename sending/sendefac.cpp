// SENDEFAC: the recipient from the template and the document's parties, the
// hand-off to the invoice component, and the end of the PDF.
#include "sendefac.h"

#include <string>

namespace {

// The document's component names an interface table inside an expression: only a plain
// name may go there, so that a strange component code reads no client instead of
// evaluating something else.
bool nomSimple(const std::string& nom) {
  // Accepts only ASCII letters, digits, "_" and "$", and refuses an empty name. For example,
  // "VNTEFAC" passes and "A.B" fails on the dot.
  if (nom.empty()) return false;
  for (char c : nom) {
    bool lettre = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    bool chiffre = c >= '0' && c <= '9';
    if (!lettre && !chiffre && c != '_' && c != '$') return false;
  }
  return true;
}

}  // namespace

// Besides the four parameters, binds the tables read later: company (SAUVEPDF), mail template
// (DEST, EMAIL_DEST), client with its party links, address (EMAIL), and the contact,
// representative and agent records.
VNTEMAILSendefac::VNTEMAILSendefac(Evt* evt)
    : Traitecr(evt),
      PREPERTOIREPDF("PREPERTOIREPDF", this, ACCES_PROGRAMME),
      PFICHIERJOINT("PFICHIERJOINT", this, ACCES_PROGRAMME),
      PNOMCOMPOSANT("PNOMCOMPOSANT", this, ACCES_PROGRAMME),
      PIDENT_EDITION("PIDENT_EDITION", this, ACCES_PROGRAMME),
      VSAUVE("VSAUVE", this, ACCES_PROGRAMME),
      V_DESTINATAIRE("V_DESTINATAIRE", this, ACCES_PROGRAMME),
      V_LOGO("V_LOGO", this, ACCES_PROGRAMME),
      I_VNTSTE(this, "GESCOM", "I_VNTSTE", "", 0, 1),
      SAUVEPDF("SAUVEPDF", I_VNTSTE),
      I_VNTEMAIL(this, "GESCOM", "I_VNTEMAIL", "", 0, 1),
      DEST("DEST", I_VNTEMAIL),
      EMAIL_DEST("EMAIL_DEST", I_VNTEMAIL),
      I_VNTCLI(this, "GESCOM", "I_VNTCLI", "", 0, 1),
      VNTADRL_IDENT("VNTADRL_IDENT", I_VNTCLI),
      VNTADRF_IDENT("VNTADRF_IDENT", I_VNTCLI),
      VNTCONTA_IDENT("VNTCONTA_IDENT", I_VNTCLI),
      VNTREPR_IDENT("VNTREPR_IDENT", I_VNTCLI),
      VNTAPPOR_IDENT("VNTAPPOR_IDENT", I_VNTCLI),
      I_VNTADR(this, "GESCOM", "I_VNTADR", "", 0, 1),
      EMAIL("EMAIL", I_VNTADR),
      I_VNTCONTA(this, "GESCOM", "I_VNTCONTA", "", 0, 1),
      I_VNTREPR(this, "GESCOM", "I_VNTREPR", "", 0, 1),
      I_VNTAPPOR(this, "GESCOM", "I_VNTAPPOR", "", 0, 1) {
  nomBase("GESCOM");
  nomEcran("JAUEFAC");
  addBranch("INIT", &VNTEMAILSendefac::init);
  addBranch("DEBUT", &VNTEMAILSendefac::debut);
  addBranch("DEFAUT_VALEURS", &VNTEMAILSendefac::defaut_valeurs);
  addBranch("FAIRE", &VNTEMAILSendefac::faire);
  addBranch("REMPLIR_DEFAUT", &VNTEMAILSendefac::remplir_defaut);
  addBranch("CORR_ADMAIL", &VNTEMAILSendefac::corr_admail);
  addBranch("LECTURE_EN_LIEN", &VNTEMAILSendefac::lecture_en_lien);
  addBranch("DESTINATAIRE_DEFAUT", &VNTEMAILSendefac::destinataire_defaut);
  addBranch("LECTURE_EN_LIEN_DOCUMENT", &VNTEMAILSendefac::lecture_en_lien_document);
  // All four parameters are inputs, bound by position only when the event carries any.
  if (evt && evt->nbParams() != 0) {
    evt->param(0, PREPERTOIREPDF);
    evt->param(1, PFICHIERJOINT);
    evt->param(2, PNOMCOMPOSANT);
    evt->param(3, PIDENT_EDITION);
  }
}

// An empty program and component with mode 0 run the branch named nom; the return is that branch's
// code.
int VNTEMAILSendefac::brancheLocale(std::string_view nom, std::initializer_list<Donnee*> params) {
  EvtParamRef e(params);
  return appelerProcedure("", "", "", nom, &e, 0);
}

// With folder "C:\pdf" and file "f.pdf" the path is "C:\pdf\f.pdf", which requires PREPERTOIREPDF
// to have no trailing separator.
Chaine VNTEMAILSendefac::cheminPdf() const { return PREPERTOIREPDF + "\\" + PFICHIERJOINT; }

void VNTEMAILSendefac::init(Evt* evt) {
  executerBranche(*this, "INIT", evt, [&] {
    // V_LOGO starts at 0, so it stays 0 when the preference HEB_FAC_LOGO is not read.
    V_LOGO = 0;
    Chaine vide, logo("HEB_FAC_LOGO");
    EvtParamRef e{&vide, &logo, &V_LOGO};
    appelerProcedure("*", "VNTUTIL", "INTERFACE", "LIT_PREF", &e, -1);
    Traitecr::init(evt);
  });
}

void VNTEMAILSendefac::debut(Evt* evt) {
  executerBranche(*this, "DEBUT", evt, [&] {
    EvtParamRef societe(std::vector<Donnee*>{});
    appelerProcedure("*1", "VNTSTE", "INTERFACE", "LECTURE", &societe, -1);
    // DEFAUT_VALEURS runs before the host's debut, using SAUVEPDF from the company just read.
    // REMPLIR_DEFAUT runs after the host's debut.
    brancheLocale("DEFAUT_VALEURS");
    Traitecr::debut(evt);
    brancheLocale("REMPLIR_DEFAUT");
  });
}

void VNTEMAILSendefac::defaut_valeurs(Evt* evt) {
  // A non-zero VSAUVE files the PDF after a good send; 0 deletes it.
  executerBranche(*this, "DEFAUT_VALEURS", evt, [&] { VSAUVE = SAUVEPDF; });
}

void VNTEMAILSendefac::remplir_defaut(Evt* evt) {
  executerBranche(*this, "REMPLIR_DEFAUT", evt, [&] {
    // The template is read by the document's component code, and the GENERAL template is tried
    // when that fails. If both fail, no recipient is set, V_DESTINATAIRE stays empty, and faire()
    // refuses to send.
    Chaine code(PNOMCOMPOSANT.str());
    EvtParamRef lecture{&code};
    if (appelerProcedure("*1", "VNTEMAIL", "INTERFACE", "LECTURE_CODE", &lecture, -1) != 0) {
      Chaine general("GENERAL");
      EvtParamRef secours{&general};
      if (appelerProcedure("*1", "VNTEMAIL", "INTERFACE", "LECTURE_CODE", &secours, -1) != 0) return;
    }
    brancheLocale("LECTURE_EN_LIEN");
    // DEST selects the parties to address and EMAIL_DEST is the template's fixed fallback; the
    // result is written into V_DESTINATAIRE.
    brancheLocale("DESTINATAIRE_DEFAUT", {&DEST, &V_DESTINATAIRE, &EMAIL_DEST});
    // The platform takes one address, so a ";" list or a "Name <addr>" form is reduced by
    // CORR_ADMAIL.
    if (V_DESTINATAIRE.contient(";") || V_DESTINATAIRE.contient("<")) brancheLocale("CORR_ADMAIL");
  });
}

void VNTEMAILSendefac::corr_admail(Evt* evt) {
  executerBranche(*this, "CORR_ADMAIL", evt, [&] {
    Chaine VADR_CORR("VADR_CORR", this);
    if (long pv = V_DESTINATAIRE.position(";"); pv != 0) VADR_CORR = V_DESTINATAIRE.sousChaine(1, pv - 1);
    long ouvre = V_DESTINATAIRE.position("<");
    long ferme = V_DESTINATAIRE.position(">");
    if (ouvre != 0 && ferme != 0) {
      // A ">" before the "<" encloses nothing.
      VADR_CORR = ferme > ouvre + 1 ? V_DESTINATAIRE.sousChaine(ouvre + 1, ferme - 1) : Chaine("");
    }
    V_DESTINATAIRE = VADR_CORR;
  });
}

void VNTEMAILSendefac::lecture_en_lien(Evt* evt) {
  executerBranche(*this, "LECTURE_EN_LIEN", evt, [&] {
    // With no component there is no document to read. Otherwise the record is read by
    // PIDENT_EDITION, and a failure becomes this branch's method error.
    if (PNOMCOMPOSANT.estVide()) return;
    Chaine ident(PIDENT_EDITION.str());
    EvtParamRef e{&ident};
    erreurMethode(appelerProcedure("*1", PNOMCOMPOSANT.str(), "INTERFACE", "LECTURE", &e, -1), evt);
  });
}

void VNTEMAILSendefac::destinataire_defaut(Evt* evt) {
  executerBranche(*this, "DESTINATAIRE_DEFAUT", evt, [&] {
    // Branch parameters: the party flags, the address in-out, and the template's fixed address.
    Chaine PDESTINATAIRE("PDESTINATAIRE", this);
    Chaine PADR_DESTINATAIRE("PADR_DESTINATAIRE", this);
    Chaine PADR_DEST_DEFAUT("PADR_DEST_DEFAUT", this);
    if (evt && evt->nbParams() != 0) {
      evt->param(0, PDESTINATAIRE);
      evt->param(1, PADR_DESTINATAIRE, PARAM_ENTREE_SORTIE);
      evt->param(2, PADR_DEST_DEFAUT);
    }
    // DEST holds one flag per character: 1 the client's VNTADRL_IDENT address, 2 its
    // VNTADRF_IDENT, 3 the contact, 4 the representative, 5 the agent. Without any "1", the fixed
    // address is used as is.
    if (!PDESTINATAIRE.contient("1")) {
      PADR_DESTINATAIRE = PADR_DEST_DEFAUT;
      return;
    }
    // The document, client and parties are read once before the addresses, since positions 1 to 5
    // take their identifiers from those records.
    brancheLocale("LECTURE_EN_LIEN_DOCUMENT");
    for (int position = 1; position <= 5; ++position) {
      if (PDESTINATAIRE.sousChaine(position, position) != "1") continue;
      Chaine ident;
      switch (position) {
        case 1: ident = VNTADRL_IDENT.texte(); break;
        case 2: ident = VNTADRF_IDENT.texte(); break;
        case 3: ident = Chaine(I_VNTCONTA.lire("VNTADR_IDENT").texte); break;
        case 4: ident = Chaine(I_VNTREPR.lire("VNTADR_IDENT").texte); break;
        default: ident = Chaine(I_VNTAPPOR.lire("VNTADR_IDENT").texte); break;
      }
      EvtParamRef e{&ident};
      appelerProcedure("*1", "VNTADR", "INTERFACE", "LECTURE", &e, -1);
      Chaine adresse(EMAIL.texte());
      // Position 1 replaces whatever came in, and later positions append, with "; " only between
      // two non-empty parts. For DEST "10010" the result is the VNTADRL_IDENT address, then "; ",
      // then the representative's address.
      if (position == 1) {
        PADR_DESTINATAIRE = adresse;
      } else if (PADR_DESTINATAIRE.estVide() || adresse.estVide()) {
        PADR_DESTINATAIRE += adresse;
      } else {
        PADR_DESTINATAIRE += "; ";
        PADR_DESTINATAIRE += adresse;
      }
    }
  });
}

void VNTEMAILSendefac::lecture_en_lien_document(Evt* evt) {
  executerBranche(*this, "LECTURE_EN_LIEN_DOCUMENT", evt, [&] {
    auto lire = [&](std::string_view composant, const Chaine& ident) {
      Chaine valeur(ident.str());
      EvtParamRef e{&valeur};
      appelerProcedure("*1", composant, "INTERFACE", "LECTURE", &e, -1);
    };
    Chaine client;
    // The client identifier is evaluated from the document's interface table I_<component>. A
    // component failing nomSimple is not evaluated, so the client is read with an empty
    // identifier.
    if (nomSimple(PNOMCOMPOSANT.str()))
      client = Chaine(Execute::execute(this, ("I_" + PNOMCOMPOSANT + ".VNTCLI_IDENT").str()).texte());
    lire("VNTCLI", client);
    // The contact, representative and agent identifiers come from the client just read, so the
    // client must be read first.
    lire("VNTCONTA", Chaine(VNTCONTA_IDENT.texte()));
    lire("VNTREPR", Chaine(VNTREPR_IDENT.texte()));
    lire("VNTAPPOR", Chaine(VNTAPPOR_IDENT.texte()));
  });
}

void VNTEMAILSendefac::classerPdf() {
  Chaine composant(PNOMCOMPOSANT.str()), ident(PIDENT_EDITION.str()), chemin = cheminPdf();
  // The store receives the component, the record identifier and the PDF's full path, all by
  // reference.
  EvtParamRef e{&composant, &ident, &chemin};
  // The invoice has left: its PDF is the copy the company keeps, so a refusal says where it is.
  if (appelerProcedure("*", "SYSGED", "INTERFACE", "AJOUTER", &e, -1) != 0) {
    BoiteMessage("Le fichier pdf n'a pas pu être classé dans la gestion documentaire. Il a été conservé ici :@" +
                 chemin);
    return;
  }
  Munlink(chemin.str());  // the store holds its own copy now
}

void VNTEMAILSendefac::faire(Evt* evt) {
  executerBranche(*this, "FAIRE", evt, [&] {
    // Without an address nothing is sent, the method error marks the invoice unsent, and the
    // program ends.
    if (V_DESTINATAIRE.estVide()) {
      BoiteMessage("l'adresse mail du destinataire est vide, envoi non effectué");
      erreurMethode(CODE_NON_ENVOYEE, evt);
      sortir(nullptr, 0);
      return;
    }
    Chaine MSG("MSG", this);
    // Only an explicit 1 from the component counts as sent: a result it never wrote stays 0.
    Double VRESULT("VRESULT", this, ACCES_LOCAL, 0);
    // The busy cursor and animation surround the hand-off, and both are undone below even when the
    // call throws.
    Ecran::curseur(1);
    Chaine libanim("LIBANIM"), progress("PROGRESS");
    brancheLocale("DEMARRE_ANIMATION", {&libanim, &progress});
    // Parameters are passed by reference: the component writes its result into VRESULT and its
    // text into MSG.
    EvtParamRef envoi{&PIDENT_EDITION, &PREPERTOIREPDF, &PFICHIERJOINT, &V_DESTINATAIRE, &VRESULT, &MSG, &V_LOGO};
    try {
      appelerProcedure("*", "VNTEFAC", "INTERFACE", "ENVOYER_EFACTURE", &envoi, -1);
    } catch (Exception* e) {
      // The animation is stopped and the failure shown below; the PDF stays.
      MSG = e->message();
      // A throw counts as not sent, whatever VRESULT held before it.
      VRESULT = 0;
      signalerEchec(*this, "FAIRE", evt, e);
    }
    brancheLocale("ARRETE_ANIMATION", {&libanim});
    Ecran::curseur(0);
    // Any result other than 1 shows MSG with the number, marks the invoice unsent and leaves the
    // PDF in place.
    if (VRESULT != 1) {
      BoiteMessage("L'erreur ci-dessous a empêché l'envoi à Brenlow e-facture :@@" + MSG + "  n° erreur " + VRESULT);
      erreurMethode(CODE_NON_ENVOYEE, evt);
      sortir(nullptr, 0);
      return;
    }
    // After a good send the PDF is deleted when VSAUVE is 0 and filed otherwise; a refused filing
    // keeps it.
    if (VSAUVE == 0) {
      Munlink(cheminPdf().str());
    } else {
      classerPdf();
    }
    // Only after a good send is "0" written back to HEB_FAC_LOGO, so the logo preference is reset
    // for the next invoice.
    Chaine vide, logo("HEB_FAC_LOGO"), zero("0");
    EvtParamRef pref{&vide, &logo, &zero};
    appelerProcedure("*", "VNTUTIL", "INTERFACE", "ECRIT_PREF", &pref, -1);
    sortir(nullptr, 0);
  });
}
